// The YAML front matter of standalone markdown, gfm and commonmark_x output: the metadata
// rendered as Markdown by the writer itself, written as YAML that reads back as the same text.
#include <algorithm>

#include "base/budget.hpp"
#include "base/text/quote.hpp"
#include "writers/markdown/markdown.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;

namespace {

std::string indent_of(std::size_t level) { return std::string(2 * level, ' '); }

bool edge_blank(char c) { return c == ' ' || c == '\t'; }

// A plain scalar that a YAML reader would take for a number (integers, floats, hex, octal,
// sexagesimal, infinity, not-a-number) or for null.
bool looks_like_number_or_null(std::string_view t) {
  if (t == "~") return true;
  std::string lower;
  // Only ASCII capitals are folded, so the bytes of multi-byte UTF-8 characters pass through
  // untouched.
  for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (lower == ".inf" || lower == "-.inf" || lower == "+.inf" || lower == ".nan") return true;
  std::string_view s = t;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
  bool digit = false;
  for (char c : s) {
    // The scan accepts more than real numbers: "2024-01-05" and "3d" pass because all their
    // characters are in the set, while "3rd" fails at the "r". A needless match only costs a pair
    // of quotes.
    if (c >= '0' && c <= '9') digit = true;
    else if (std::string_view("abcdefABCDEFxXoO._+-:").find(c) == std::string_view::npos) return false;
  }
  // A digit is required, so a lone "." stays plain.
  return digit;
}

// True when the text, written plain, could read back as something else. The empty test has to stay
// first because the later ones call front() and back(), which need at least one character.
bool needs_quotes(std::string_view t) {
  if (t.empty()) return true;
  if (edge_blank(t.front()) || edge_blank(t.back())) return true;
  if (t.find(':') != std::string_view::npos) return true;
  // A "#" opens a comment only after a blank, so "a#b" stays plain and "a #b" is quoted; one at
  // the very start is caught by the next test.
  if (t.find(" #") != std::string_view::npos || t.find("\t#") != std::string_view::npos) return true;
  if (std::string_view("-?,[]{}#&*!|>'\"%@`").find(t.front()) != std::string_view::npos) return true;
  std::string lower;
  for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Words that YAML 1.1 readers resolve to a boolean or null; the comparison uses the lowered
  // copy, so "No" and "TRUE" are quoted too.
  for (std::string_view w : {"no", "on", "yes", "off", "true", "null", "false"})
    if (lower == w) return true;
  if (looks_like_number_or_null(t)) return true;
  // The cast keeps bytes of 0x80 and up, which can be negative as char, from passing for controls,
  // so accented letters stay plain.
  for (char c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

void push_quoted(std::string& out, std::string_view t) { brenk_base::quote::append_quoted(out, t, brenk_base::quote::kYaml); }

}  // namespace

std::string yaml_inline_scalar(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  std::string out;
  push_quoted(out, text);
  return out;
}

namespace {

// Keys are quoted like values when a plain key would not read back as itself.
std::string yaml_key(std::string_view key) {
  if (!key.empty() && !needs_quotes(key)) return std::string(key);
  std::string out;
  push_quoted(out, key);
  return out;
}

// The header of a literal block: an indentation indicator when the first line starts with a
// blank, which would otherwise be taken for the block's indentation.
std::string literal_header(std::string_view text) {
  // Leading empty lines are skipped because a reader detects the indentation from the first
  // non-empty line: "\n  a" gives "|2" and "\na" gives "|".
  std::size_t first = 0;
  while (first < text.size() && text[first] == '\n') ++first;
  return first < text.size() && edge_blank(text[first]) ? "|2" : "|";
}

// Appends the pieces of one line of the block, charged first: the indentation grows with the
// nesting, so a deeply nested map would otherwise build many times its document's size before
// the budget is looked at.
void put(std::string& out, std::initializer_list<std::string_view> pieces) {
  std::size_t n = 0;
  for (std::string_view p : pieces) n += p.size();
  brenk_base::budget::spend(n);
  for (std::string_view p : pieces) out += p;
}

// Writes the body of a literal block two blanks deeper than `indent`; the caller has already
// written the header line.
void push_yaml_literal(std::string& out, std::string_view indent, std::string_view text) {
  if (text.empty()) return;
  std::size_t start = 0;
  // The loop stops once start reaches the end, so a final line feed adds no empty line: "a\nb\n"
  // yields just the lines "a" and "b".
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Empty lines go out without indentation, which a literal block accepts and which avoids
    // trailing blanks.
    if (!line.empty()) put(out, {indent, "  ", line, "\n"});
    else put(out, {"\n"});
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

void push_yaml_scalar(std::string& out, std::string_view indent, std::string_view key, std::string_view text) {
  if (text.find('\n') != std::string_view::npos) {
    // The string returned by yaml_key lives until the end of this statement, long enough for put
    // to copy it; a list of pieces stored beforehand would hold dangling views.
    put(out, {indent, yaml_key(key), ": ", literal_header(text), "\n"});
    push_yaml_literal(out, indent, text);
  } else {
    put(out, {indent, yaml_key(key), ": ", yaml_inline_scalar(text), "\n"});
  }
}

void push_yaml_scalar_item(std::string& out, std::string_view indent, std::string_view text) {
  if (text.find('\n') != std::string_view::npos) {
    put(out, {indent, "- ", literal_header(text), "\n"});
    push_yaml_literal(out, std::string(indent) + "  ", text);
  } else {
    put(out, {indent, "- ", yaml_inline_scalar(text), "\n"});
  }
}

// Expects a string or inline value: whatever is not a string is taken to hold inlines and
// dereferenced unchecked. A string is wrapped in a single Str so that it takes the same rendering
// path as inlines.
std::string render_text(const brenk_core::Writer& w, const ast::MetaValue& v, const brenk_core::WriterOptions& o) {
  if (const std::string* s = v.string_value()) {
    ast::Inlines one;
    one.emplace_back(ast::Str{*s});
    return w.render_meta_inlines(one, o);
  }
  // Blanks at the edges do not survive as Markdown; the scalar keeps them.
  const ast::Inlines& ins = *v.inlines();
  std::string text = w.render_meta_inlines(ins, o);
  if (!ins.empty() && ins.front().is<ast::Space>()) text.insert(text.begin(), ' ');
  // The size test keeps a lone Space from counting twice: it adds one blank, while Space, Str,
  // Space adds one at each end. These edge blanks later make needs_quotes choose the quoted form.
  if (!ins.empty() && ins.back().is<ast::Space>() && ins.size() > 1) text.push_back(' ');
  return text;
}

// Declared ahead because yaml_field and yaml_seq_item call each other for nested maps and lists.
void yaml_seq_item(std::string& out, const brenk_core::Writer& w, const ast::MetaValue& item, std::size_t level,
                   const brenk_core::WriterOptions& o);

void yaml_field(std::string& out, const brenk_core::Writer& w, std::string_view key, const ast::MetaValue& value,
                std::size_t level, const brenk_core::WriterOptions& o) {
  std::string indent = indent_of(level);
  switch (value.kind()) {
    case ast::MetaValue::kMap:
      put(out, {indent, yaml_key(key), ":\n"});
      for (const auto& [k, v] : *value.map()) yaml_field(out, w, k, v, level + 1, o);
      break;
    case ast::MetaValue::kList:
      put(out, {indent, yaml_key(key), ":\n"});
      // The dashes stand at the key's own column, which YAML allows for a list inside a map, so
      // the level is not raised here.
      for (const auto& item : *value.list()) yaml_seq_item(out, w, item, level, o);
      break;
    case ast::MetaValue::kBool:
      // Written plain so that it reads as a boolean; a string "true" is told apart by the quotes
      // needs_quotes asks for.
      put(out, {indent, yaml_key(key), ": ", *value.boolean_value() ? "true" : "false", "\n"});
      break;
    case ast::MetaValue::kString:
    case ast::MetaValue::kInlines:
      push_yaml_scalar(out, indent, key, render_text(w, value, o));
      break;
    case ast::MetaValue::kBlocks: {
      std::string text = w.render_meta_blocks(*value.blocks(), o);
      put(out, {indent, yaml_key(key), ": ", literal_header(text), "\n"});
      push_yaml_literal(out, indent, text);
      break;
    }
  }
}

void yaml_seq_item(std::string& out, const brenk_core::Writer& w, const ast::MetaValue& item, std::size_t level,
                   const brenk_core::WriterOptions& o) {
  std::string indent = indent_of(level);
  switch (item.kind()) {
    case ast::MetaValue::kMap:
      put(out, {indent, "-\n"});
      for (const auto& [k, v] : *item.map()) yaml_field(out, w, k, v, level + 1, o);
      break;
    case ast::MetaValue::kList:
      put(out, {indent, "-\n"});
      // One level deeper, unlike a list under a key: at the same column the inner dashes would
      // read as further items of the outer list.
      for (const auto& inner : *item.list()) yaml_seq_item(out, w, inner, level + 1, o);
      break;
    case ast::MetaValue::kBool:
      put(out, {indent, "- ", *item.boolean_value() ? "true" : "false", "\n"});
      break;
    case ast::MetaValue::kString:
    case ast::MetaValue::kInlines:
      push_yaml_scalar_item(out, indent, render_text(w, item, o));
      break;
    case ast::MetaValue::kBlocks: {
      std::string text = w.render_meta_blocks(*item.blocks(), o);
      put(out, {indent, "- ", literal_header(text), "\n"});
      push_yaml_literal(out, indent + "  ", text);
      break;
    }
  }
}

}  // namespace

// Gives no block at all for empty metadata. Otherwise the fields follow in the map's iteration
// order, and the closing marker carries no line feed.
std::optional<std::string> yaml_metadata_block(const brenk_core::Writer& w, const ast::MetaMap& meta,
                                               const brenk_core::WriterOptions& o) {
  if (meta.empty()) return std::nullopt;
  std::string out = "---\n";
  for (const auto& [k, v] : meta) yaml_field(out, w, k, v, 0, o);
  put(out, {"---"});
  return out;
}

// The writer passes itself on, so metadata values are rendered by the same writer that produces
// the document; the other two dialects do likewise.
std::optional<std::string> MarkdownWriter::title_block(const ast::Document& doc,
                                                       const brenk_core::WriterOptions& options) const {
  return yaml_metadata_block(*this, doc.meta, options);
}
std::optional<std::string> GfmWriter::title_block(const ast::Document& doc,
                                                  const brenk_core::WriterOptions& options) const {
  return yaml_metadata_block(*this, doc.meta, options);
}
std::optional<std::string> CommonmarkXWriter::title_block(const ast::Document& doc,
                                                          const brenk_core::WriterOptions& options) const {
  return yaml_metadata_block(*this, doc.meta, options);
}

}  // namespace brenk_writers::markdown
