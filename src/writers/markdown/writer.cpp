// The seven dialect writers, the engine entry, the block sequencer and the attribute blocks.
#include "writers/markdown/markdown.hpp"

#include "base/budget.hpp"
#include "core/extensions.hpp"
#include "template/defaults.hpp"
#include "writers/common/notes.hpp"
#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace fill = common::fill;

namespace {

bool is_list(const ast::Block& b) { return b.is<ast::OrderedList>() || b.is<ast::BulletList>(); }

// Between two blocks: an empty comment keeps two lists apart and keeps a code block from
// continuing a list item.
std::string_view separator(const ast::Block& prev, std::string_view prev_text, const ast::Block& cur,
                           std::string_view cur_text, bool tight, bool commonmark) {
  bool same_list = (prev.is<ast::OrderedList>() && cur.is<ast::OrderedList>()) ||
                   (prev.is<ast::BulletList>() && cur.is<ast::BulletList>());
  bool code_after_list = is_list(prev) && cur.is<ast::CodeBlock>() && cur.as<ast::CodeBlock>().attr->empty();
  // Two indented code blocks in a row would read back as one.
  bool indented_pair = prev.is<ast::CodeBlock>() && cur.is<ast::CodeBlock>() && prev_text.starts_with("    ") &&
                       cur_text.starts_with("    ");
  // In a list item of CommonMark the comment ends the list above by itself, and without blank
  // lines around it the item stays tight.
  if (same_list && tight && commonmark) return "\n<!-- -->\n";
  if (same_list || code_after_list || indented_pair) return "\n\n<!-- -->\n\n";
  if (prev.is<ast::Plain>() && tight) return "\n";
  return "\n\n";
}

// A token of an attribute block reads back whole when it holds no blank, control character or
// brace.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '{' || c == '}') return false;
  }
  return true;
}

bool is_key(std::string_view s) {
  return is_token(s) && s.find('=') == std::string_view::npos && s[0] != '#' && s[0] != '.';
}

}  // namespace

std::string attr_body(const ast::Attr& attr) {
  std::string out;
  auto item = [&] { if (!out.empty()) out += ' '; };
  if (is_token(attr.id)) {
    item();
    out += '#';
    out += attr.id;
  }
  for (const auto& c : attr.classes) {
    if (!is_token(c)) continue;
    item();
    out += '.';
    out += c;
  }
  for (const auto& [k, v] : attr.attrs) {
    // A line end would end the line the block stands on (a heading, a fence).
    if (!is_key(k) || v.find_first_of("\n\r") != std::string::npos) continue;
    item();
    out += k;
    out += "=\"";
    for (char c : v) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string attr_braces(const ast::Attr& attr) { return "{" + attr_body(attr) + "}"; }

std::string pieces_to_string(const Pieces& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Text: out += p.content; break;
      case Piece::Kind::Space:
      case Piece::Kind::SoftBreak: out += ' '; break;
      case Piece::Kind::LineBreak: out += '\n'; break;
    }
  }
  return out;
}

void State::escape_char(std::string& out, char c) const {
  static constexpr std::string_view kMarkdownEscapable = "\\`*_{}[]()>#+-.!";
  if (all_escapable() || kMarkdownEscapable.find(c) != std::string_view::npos) {
    out += '\\';
    out += c;
    return;
  }
  out += "&#";
  out += std::to_string(static_cast<unsigned char>(c));
  out += ';';
}

void State::fill_into(std::string& out, Pieces& pieces, std::size_t width, std::string_view prefix) {
  fill::LineSink sink(out, prefix);
  std::size_t w = wrap == WrapMode::Auto ? std::max<std::size_t>(width, 1) : fill::kUnlimited;
  fill::fill_pieces(pieces, sink, w, 0, wrap == WrapMode::Preserve, false, {});
}

std::string State::fill(Pieces& pieces, std::size_t width) {
  std::string out;
  fill_into(out, pieces, width);
  return out;
}

std::string State::paragraph(const ast::Inlines& inlines, std::size_t width) {
  Pieces pieces;
  // Most inlines give one piece: room for them up front spares the regrowth that moves each.
  pieces.reserve(inlines.size() + 2);
  std::vector<fill::SpanRange> ranges;
  {
    RangesAside aside(protected_ranges);
    extend_pieces(inlines, pieces);
    guard_block_starts(pieces);
    ranges = std::move(protected_ranges);
  }
  std::string out;
  fill::LineSink sink(out, {});
  std::size_t w = wrap == WrapMode::Auto ? std::max<std::size_t>(width, 1) : fill::kUnlimited;
  fill::fill_pieces(pieces, sink, w, 0, wrap == WrapMode::Preserve, false, ranges);
  return out;
}

std::string State::blocks_to_string(std::span<const ast::Block> blocks, std::size_t width) {
  return guarded([&] { return blocks_unguarded(blocks, width); });
}

std::string State::blocks_unguarded(std::span<const ast::Block> blocks, std::size_t width) {
  std::string out;
  const ast::Block* prev = nullptr;
  std::size_t prev_start = 0;
  for (const ast::Block& b : blocks) {
    // Containers re-indent their content, so deep nesting multiplies output: stop once the
    // budget is spent (the render then fails with the budget error).
    if (brenk_base::budget::exhausted()) return {};
    std::string text;
    // In a list item a fenced code block follows a nested list on the next line, so the item
    // stays tight; an indented one would need a blank line and a comment.
    bool fenced = tight && prev && is_list(*prev) && b.is<ast::CodeBlock>() &&
                  !(text = fenced_code(b.as<ast::CodeBlock>())).empty();
    if (!fenced) text = block(b, width);
    if (text.empty()) continue;
    if (fenced)
      out += '\n';
    else if (prev)
      out += separator(*prev, std::string_view(out).substr(prev_start), b, text, tight, commonmark);
    prev_start = out.size();
    out += text;
    prev = &b;
  }
  brenk_base::budget::charge(out.size());
  if (brenk_base::budget::exhausted()) return {};
  return out;
}

std::string render_blocks(std::span<const ast::Block> blocks, Dialect dialect, std::size_t columns,
                          brenk_core::WrapMode wrap) {
  State state(dialect.first, dialect.second, columns, wrap);
  std::string body = state.blocks_to_string(blocks, columns);
  return common::notes::append_notes(body, state.notes);
}

std::string render_dialect(std::span<const ast::Block> blocks, const brenk_core::WriterOptions& options,
                           brenk_core::Extensions default_extensions, bool commonmark) {
  // A set written in a format spec holds even when it switched every extension off.
  brenk_core::Extensions set =
      options.extensions.is_empty() && !options.extensions_given ? default_extensions : options.extensions;
  return render_blocks(blocks, {set, commonmark}, options.columns_or_default(), options.wrap);
}

std::string DialectWriter::render_document(const ast::Document& doc,
                                           const brenk_core::WriterOptions& options) const {
  return render_dialect(doc.blocks, options, brenk_core::extensions::default_extensions(format_name()),
                        commonmark());
}

std::string CommonmarkWriter::render_document(const ast::Document& doc,
                                              const brenk_core::WriterOptions& options) const {
  // Fenced code is part of CommonMark itself: a code block's class needs no extension.
  brenk_core::Extensions set = options.extensions.is_empty() && !options.extensions_given
                                   ? brenk_core::extensions::default_extensions(format_name())
                                   : options.extensions;
  set.set(Extension::backtick_code_blocks);
  State state(set, true, options.columns_or_default(), options.wrap);
  state.html_blocks_whole = true;
  std::string body = state.blocks_to_string(doc.blocks, state.columns);
  return common::notes::append_notes(body, state.notes);
}

std::optional<std::string_view> DialectWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Markdown);
}

}  // namespace brenk_writers::markdown
