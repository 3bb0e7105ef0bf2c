// Headings, lists, floats, verbatim environments and metadata commands.
#include <algorithm>

#include "readers/latex/parser.hpp"
#include "readers/latex/support.hpp"
#include "readers/latex/tables.hpp"
#include "base/text/ascii.hpp"

namespace brenk_readers::latex {

using brenk_core::extensions::Extension;

namespace {

bool is_label_span(const ast::Inline& x) {
  const auto* span = x.get_if<ast::Span>();
  // A span with content is never taken for a label, so removing label spans loses no text.
  if (!span || !span->content.empty()) return false;
  for (const auto& kv : span->attr->attrs)
    if (kv.first == "label") return true;
  return false;
}

// A paragraph of images only (with blanks between) stands in a figure as plain content.
ast::Block demote_image_para(ast::Block b) {
  auto* para = b.get_if<ast::Para>();
  // Anything but a paragraph is handed back unchanged, as is one with text or with blanks alone.
  if (!para) return b;
  bool image = false;
  for (const auto& x : para->content) {
    if (x.is<ast::Image>()) image = true;
    else if (!x.is<ast::Space>() && !x.is<ast::SoftBreak>() && !x.is<ast::LineBreak>()) return b;
  }
  if (!image) return b;
  return ast::Plain{std::move(para->content)};
}

}  // namespace

ast::Inlines Parser::parse_group_inlines_capturing_label(std::optional<std::string>& label) {
  ast::Inlines inlines = parse_group_inlines();
  ast::Inlines kept;
  for (auto& x : inlines) {
    if (is_label_span(x)) {
      // The span is removed so that it does not end up in the title or caption. When there are
      // several, the last label wins; when there are none, label keeps its value.
      label = x.as<ast::Span>().attr->id;
      continue;
    }
    kept.push_back(std::move(x));
  }
  return kept;
}

ast::Inlines Parser::parse_cell_inlines(std::string_view text) {
  // Parses a separate piece of text, not this parser's stream. in_figure is off, so images in it
  // get their alternative text.
  Parser sub(*this, text, false);
  ast::Inlines inlines = sub.parse_inlines(InlineMode::Paragraph);
  support::trim_inlines(inlines);
  return inlines;
}

std::string Parser::assign_id(std::string_view text) {
  std::string base;
  // The GitHub style wins when both extensions are on. With neither, the id is empty and nothing
  // is entered in ids.
  if (has(Extension::gfm_auto_identifiers)) base = ast::slug_gfm(text);
  else if (has(Extension::auto_identifiers)) base = ast::slug(text);
  else return std::string();
  return ids.assign_with_separator(std::move(base), '-');
}

ast::Block Parser::parse_heading(int intrinsic) {
  consume_control_word();
  bool starred = false;
  if (peek() == U'*') {
    bump();
    skip_blanks();
    starred = true;
  }
  // The short title is read only to get it out of the way of the group that follows.
  read_optional_raw();
  std::optional<std::string> label;
  ast::Inlines title = parse_group_inlines_capturing_label(label);
  skip_block_ws();
  // A label right after the heading, even on the next line, belongs to the heading and replaces
  // one found inside the title.
  if (at_control_word("label")) {
    consume_control_word();
    if (auto g = read_group_raw()) label = *g;
  }
  ast::Header h;
  // Clamped because a heading above top_level would fall below 1: with intrinsic 0 and top_level 1
  // the sum is 0, and the heading gets level 1.
  h.level = std::max(1, intrinsic - top_level + 1);
  ast::Attr attr;
  if (label) {
    // Reserving the label enters it in the same registry that assign_id draws generated
    // identifiers from.
    ids.reserve_native(*label);
    attr.id = *label;
  } else {
    // Must run before the title is moved into the header below.
    attr.id = assign_id(ast::to_plain_text(title));
  }
  if (starred) attr.classes.push_back("unnumbered");
  h.attr = std::move(attr);
  h.content = std::move(title);
  return h;
}

ast::Block Parser::parse_list(const std::string& env) {
  std::vector<ast::Blocks> items;
  for (;;) {
    skip_block_ws();
    if (at_end() || at_end_env(env)) break;
    if (at_control_word("item")) {
      consume_control_word();
      read_optional_raw();
      // The item ends before the next \item or the list's end, and this loop then reads that
      // marker.
      BlockStop stop{StopKind::EnvOrItem, env};
      items.push_back(guarded<ast::Blocks>([&] { return parse_blocks_bounded(stop); }));
      continue;
    }
    // Content before the first \item has no item to go to and is dropped one unit at a time.
    if (!advance_over_stray()) break;
  }
  consume_env_marker("\\end");
  if (env == "enumerate") return ast::OrderedList{ast::ListAttributes{}, std::move(items)};
  return ast::BulletList{std::move(items)};
}

ast::Block Parser::parse_description() {
  const std::string env = "description";
  ast::DefinitionList list;
  for (;;) {
    skip_block_ws();
    if (at_end() || at_end_env(env)) break;
    if (at_control_word("item")) {
      consume_control_word();
      ast::DefinitionItem item;
      // Without brackets the item keeps an empty term. The term is read from the stream itself,
      // and the closing bracket is left for the step below.
      if (peek() == U'[') {
        bump();
        item.term = parse_inlines(InlineMode::Bracket);
        if (peek() == U']') bump();
      }
      BlockStop stop{StopKind::EnvOrItem, env};
      item.definitions.push_back(guarded<ast::Blocks>([&] { return parse_blocks_bounded(stop); }));
      list.items.push_back(std::move(item));
      continue;
    }
    if (!advance_over_stray()) break;
  }
  consume_env_marker("\\end");
  return list;
}

FloatParts Parser::collect_float(const std::string& env) {
  // Put back after the body, so that the end of an inner float does not clear the flag for the
  // outer one.
  const bool saved = in_float;
  in_float = true;
  // Float bodies count in the nesting depth like every other environment, so floats nested in
  // floats stop at the same limit.
  FloatParts parts = guarded<FloatParts>([&] {
    FloatParts p;
    for (;;) {
      skip_block_ws();
      if (at_end() || at_end_env(env)) break;
      if (at_control_word("caption")) {
        consume_control_word();
        read_optional_raw();
        ast::Inlines caption = parse_group_inlines_capturing_label(p.label);
        // A later caption replaces an earlier one, while the label is overwritten only if the new
        // caption holds one.
        p.caption.clear();
        p.caption.push_back(ast::Plain{std::move(caption)});
        continue;
      }
      if (at_control_word("centering") || at_control_word("small") ||
          at_control_word("footnotesize")) {
        consume_control_word();
        continue;
      }
      if (at_control_word("label")) {
        consume_control_word();
        p.label = read_group_raw();
        continue;
      }
      if (auto blocks = parse_block_construct()) {
        for (auto& b : *blocks) p.body.push_back(std::move(b));
        continue;
      }
      // False means the input has ended, so an unclosed float still returns what it has collected.
      if (!read_paragraph(p.body)) break;
    }
    return p;
  });
  consume_env_marker("\\end");
  in_float = saved;
  return parts;
}

ast::Block Parser::parse_figure(const std::string& env) {
  read_optional_raw();
  if (env == "wrapfigure") {
    // The position and width groups of this environment are not part of the figure's content.
    read_group_raw();
    read_group_raw();
  }
  // Images read while the flag is set get no alternative text. The old value is restored because
  // figures can nest.
  const bool saved = in_figure;
  in_figure = true;
  FloatParts parts = collect_float(env);
  in_figure = saved;
  ast::Figure fig;
  ast::Attr attr;
  attr.id = parts.label.value_or(std::string());
  fig.attr = std::move(attr);
  ast::Caption caption;
  caption.long_caption = std::move(parts.caption);
  fig.caption = std::move(caption);
  for (auto& b : parts.body) fig.content.push_back(demote_image_para(std::move(b)));
  return fig;
}

ast::Blocks Parser::parse_table_float(const std::string& env) {
  read_optional_raw();
  FloatParts parts = collect_float(env);
  // The caption goes to the first table in the body. The loop stops there, since the caption has
  // been moved out and a second table would get an empty one.
  if (!parts.caption.empty()) {
    for (auto& b : parts.body) {
      if (auto* t = b.get_if<ast::TableBlock>()) {
        ast::Table& table = t->table.mut();
        table.caption.short_caption.reset();
        table.caption.long_caption = std::move(parts.caption);
        if (parts.label) table.attr.id = *parts.label;
        break;
      }
    }
  }
  // The move is spelled out because a member of a local object is not moved on return by itself.
  return std::move(parts.body);
}

ast::Blocks Parser::parse_verbatim_env(const std::string& env) {
  ast::Attr attr;
  // The arguments must be read before the body, or they would become its first line. Here the
  // language is a required group; the environments below give it among their options.
  if (env == "minted") {
    read_optional_raw();
    std::string language = read_group_raw().value_or(std::string());
    if (!language.empty()) attr.classes.push_back(brenk_base::ascii::lower(language));
  } else if (env == "Verbatim" || env == "lstlisting" || env == "lstinputlisting") {
    std::string options = read_optional_raw().value_or(std::string());
    for (auto& [key, value] : tables::parse_key_values(options)) {
      // With "language=Python" the block gets the class "python" and also keeps the option as an
      // attribute with its spelling unchanged.
      if (key == "language" && !value.empty()) attr.classes.push_back(brenk_base::ascii::lower(value));
      attr.attrs.emplace_back(key, value);
    }
  }
  std::string text = read_environment_source(env);
  consume_env_marker("\\end");
  // Only newlines are stripped at both ends, so the first line keeps its indentation. Text of
  // nothing but newlines leaves b equal to e and gives an empty block.
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == '\n') ++b;
  while (e > b && text[e - 1] == '\n') --e;
  ast::Blocks out;
  out.push_back(ast::CodeBlock{std::move(attr), text.substr(b, e - b)});
  return out;
}

void Parser::capture_meta(const std::string& key) {
  read_optional_raw();
  if (key == "author") {
    std::string text = read_group_raw().value_or(std::string());
    ast::MetaList authors;
    // Each name between \and commands is parsed on its own, and blank pieces are dropped, so a
    // trailing \and adds no author.
    for (const std::string& piece : support::split_on_command(text, "and")) {
      std::string name = support::trim(piece);
      if (name.empty()) continue;
      Parser sub(*this, name, false);
      ast::Inlines inlines = sub.parse_inlines(InlineMode::Paragraph);
      support::trim_inlines(inlines);
      authors.push_back(ast::MetaValue(std::move(inlines)));
    }
    meta[key] = ast::MetaValue(std::move(authors));
    return;
  }
  // Assigning to the key means that a repeated command replaces the earlier value.
  meta[key] = ast::MetaValue(parse_group_inlines());
}

}  // namespace brenk_readers::latex
