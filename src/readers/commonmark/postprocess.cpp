/*
 * Settles details of parsed blocks: what a fence's info string means, whether a marker may extend
 * an ordered list, which table a caption paragraph belongs to. The text helpers pass views into
 * the caller's buffer, so that buffer must outlive what they return, and the two trim functions
 * underlie the info-string and caption code. Caption work changes the block tree in place:
 * attach_table_captions descends into nested containers, then rebuilds a list if a caption stands
 * beside a table, with set_table_caption deciding whether a table accepts the text. No state is
 * kept between calls.
 */
#include "readers/commonmark/postprocess.hpp"

#include "readers/commonmark/attr.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark::postprocess {

using brenk_core::extensions::Extension;
using ast::ListNumberStyle;

namespace {

// Takes an unsigned char so that bytes from 0x80 up can't compare as negative. The range covers
// tab, line feed, vertical tab, form feed and carriage return.
bool ascii_white(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

// Walks back one character at a time and returns a shorter view of the same buffer; text that is
// all white space gives an empty view.
std::string_view trim_ws_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {  // ASCII is decided without decoding
      if (!ascii_white(last)) break;
      --end;
      continue;
    }
    // A byte from 0x80 up may be the tail of a longer character, so step back to its start before
    // decoding. The cut then falls at p, never inside a character.
    std::size_t p = brenk_base::utf8::prev_start(text, end);
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(text, p))) break;
    end = p;
  }
  return text.substr(0, end);
}

std::string_view trim_ws(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) {
      if (!ascii_white(first)) break;
      ++i;
      continue;
    }
    std::size_t n;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(text, i, &n))) break;
    i += n;
  }
  return trim_ws_end(text.substr(i));
}

// An attribute block counts only if it fills the whole info string. Otherwise the first word
// becomes the single class: "python numberLines" gives "python", and "{.c} x" gives "{.c}". A
// blank info string gives empty attributes, which also makes t[0] safe to read below.
ast::Attr fence_attr(std::string_view info, brenk_core::extensions::Extensions extensions) {
  std::string_view t = trim_ws(info);
  if (t.empty()) return {};
  if ((extensions.has(Extension::fenced_code_attributes) || extensions.has(Extension::attributes)) &&
      t[0] == '{') {
    if (auto parsed = attr::parse_attributes_bytes_with(t, 0, true)) {
      // parsed->second is the offset just past the attributes; anything but white space after it
      // sends us on to the first-word rule.
      if (trim_ws(t.substr(parsed->second)).empty()) return std::move(parsed->first);
    }
  }
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t n;
    if (brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(t, i, &n))) break;
    i += n;
  }
  ast::Attr a;
  a.classes.emplace_back(t.substr(0, i));
  return a;
}

// Compares without regard to ASCII case, so "HTML5" matches while "xhtml" doesn't.
bool is_raw_html_format(std::string_view format) {
  std::string lower(format);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower == "html" || lower == "html4" || lower == "html5";
}

// Accepts "{=html}" and "{ =html }", both giving "html". White space right after the '=' stays in
// fmt and fails the character check, so "{= html}" gives nullopt.
std::optional<std::string> raw_block_format(std::string_view info) {
  std::string_view t = trim_ws(info);
  // The size test comes first because front() and back() need a non-empty view.
  if (t.size() < 2 || t.front() != '{' || t.back() != '}') return std::nullopt;
  std::string_view inner = t.substr(1, t.size() - 2);
  std::size_t i = 0;
  while (i < inner.size()) {
    std::size_t n;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(inner, i, &n))) break;
    i += n;
  }
  if (i >= inner.size() || inner[i] != '=') return std::nullopt;
  std::string_view fmt = trim_ws_end(inner.substr(i + 1));
  if (fmt.empty()) return std::nullopt;
  for (char c : fmt) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return std::nullopt;
  }
  return std::string(fmt);
}

// For keyword "begin", the line "\begin {align*} x" gives "align*". Only spaces may stand between
// keyword and brace, so "\beginx{a}" gives nullopt. Empty braces give an empty name, not nullopt.
std::optional<std::string> raw_tex_env_name(std::string_view line, std::string_view keyword) {
  if (line.size() < 1 + keyword.size() || line[0] != '\\' || line.substr(1, keyword.size()) != keyword)
    return std::nullopt;
  std::size_t i = 1 + keyword.size();
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '{') return std::nullopt;
  std::size_t close = line.find('}', i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(i + 1, close - i - 1));
}

// A lone letter can be read as a roman digit or as an alphabetic number, so the list's own style
// settles which markers may extend it. An alphabetic list takes a roman marker such as "i" as long
// as it is a single letter.
bool continues_ordered(ListNumberStyle list_style, const cursor::ListMarker& marker) {
  ListNumberStyle m = marker.style;
  auto letter_in = [&](std::string_view letters) {
    if (!marker.single_letter) return false;
    // Turns the marker's number back into its letter: start 3 in lower case is 'a' + 3 - 1 = 'c',
    // which is in the roman set, while start 2 gives 'b', which isn't.
    char c = static_cast<char>((m == ListNumberStyle::UpperAlpha ? 'A' : 'a') + marker.start - 1);
    return letters.find(c) != std::string_view::npos;
  };
  switch (list_style) {
    case ListNumberStyle::DefaultStyle: return false;
    case ListNumberStyle::Example: return m == ListNumberStyle::Example;
    case ListNumberStyle::Decimal: return m == ListNumberStyle::Decimal;
    // a, e and j stand where the roman digits i, v and x would; we let them continue too.
    case ListNumberStyle::LowerRoman:
      return m == ListNumberStyle::LowerRoman ||
             (m == ListNumberStyle::LowerAlpha && letter_in("cdlmvxaej"));
    case ListNumberStyle::UpperRoman:
      return m == ListNumberStyle::UpperRoman ||
             (m == ListNumberStyle::UpperAlpha && letter_in("CDLMVXAEJ"));
    case ListNumberStyle::LowerAlpha:
      return (m == ListNumberStyle::LowerAlpha || m == ListNumberStyle::LowerRoman) &&
             marker.single_letter;
    case ListNumberStyle::UpperAlpha:
      return (m == ListNumberStyle::UpperAlpha || m == ListNumberStyle::UpperRoman) &&
             marker.single_letter;
  }
  return false;
}

namespace {

// Points into a table block, whichever of the three table kinds it is. Both pointers are null when
// the block isn't a table, so testing attr is enough.
struct TableCaptionSlot {
  ast::Attr* attr = nullptr;
  std::optional<std::string>* caption = nullptr;
};

TableCaptionSlot table_slot(IrBlock& b) {
  if (auto* t = std::get_if<Boxed<ir::PipeTable>>(&b.v)) return {&(*t)->attr, &(*t)->caption};
  if (auto* t = std::get_if<Boxed<ir::GridTableRef>>(&b.v)) return {&(*t)->attr, &(*t)->caption};
  if (auto* t = std::get_if<Boxed<ir::TextTableRef>>(&b.v)) return {&(*t)->attr, &(*t)->caption};
  return {};
}

}  // namespace

// Returns false and changes nothing if the index is out of range, the block isn't a table, or the
// table already has a caption; the caller then tries elsewhere or keeps the paragraph.
bool set_table_caption(IrBlocks& blocks, std::size_t index, std::string_view caption_text,
                       brenk_core::extensions::Extensions extensions) {
  if (index >= blocks.size()) return false;
  TableCaptionSlot slot = table_slot(blocks[index]);
  if (!slot.attr || slot.caption->has_value()) return false;
  std::string_view text = caption_text;
  if (extensions.has(Extension::table_attributes)) {
    std::string_view trimmed = trim_ws_end(caption_text);
    if (!trimmed.empty() && trimmed.back() == '}') {
      // Tries each '{' from the left and accepts the first whose attributes end exactly at the end
      // of the text. In "Sizes {#t}" the brace is at 6 and the parse must end at 10, leaving
      // "Sizes" as the caption.
      for (std::size_t p = trimmed.find('{'); p != std::string_view::npos; p = trimmed.find('{', p + 1)) {
        auto parsed = attr::parse_attributes_bytes_with(trimmed, p, true);
        if (parsed && parsed->second == trimmed.size()) {
          *slot.attr = std::move(parsed->first);
          text = trim_ws_end(trimmed.substr(0, p));
          break;
        }
      }
    }
  }
  *slot.caption = std::string(text);
  return true;
}

namespace {

// A paragraph whose first line starts "Table:", "table:" or ":".
bool caption_paragraph(const IrBlock& b) {
  const auto* para = std::get_if<ir::Paragraph>(&b.v);
  return para && starts_caption(para->text.view());
}

}  // namespace

void attach_table_captions(brenk_core::extensions::Extensions extensions, IrBlocks& blocks) {
  // Without table captions nothing changes at any depth.
  if (!extensions.has(Extension::table_captions)) return;
  // A caption paragraph can only go when a table stands right before or after it, so without
  // such a pair the list stays as it is.
  bool any_caption = false;
  bool prev_table = false;
  bool prev_caption = false;
  for (IrBlock& b : blocks) {
    const bool table = table_slot(b).attr != nullptr;
    const bool caption = caption_paragraph(b);
    if ((caption && prev_table) || (table && prev_caption)) any_caption = true;
    prev_table = table;
    prev_caption = caption;
    // Nested lists are visited before the early return below, since a quote or list item may hold
    // a caption and table even when this level has no such pair.
    std::visit(
        [&](auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, Boxed<ir::Div>>) {
            attach_table_captions(extensions, node->blocks);
          } else if constexpr (std::is_same_v<T, ir::BlockQuote>) {
            attach_table_captions(extensions, node.blocks);
          } else if constexpr (std::is_same_v<T, ir::DefinitionList>) {
            for (auto& item : node.items)
              for (auto& d : item.definitions) attach_table_captions(extensions, d);
          } else if constexpr (std::is_same_v<T, ir::BulletList> || std::is_same_v<T, ir::OrderedList>) {
            for (auto& item : node.items) attach_table_captions(extensions, item);
          }
        },
        b.v);
  }
  if (!any_caption) return;
  // Kept blocks move to a new list, so dropping many caption paragraphs stays linear.
  IrBlocks kept;
  kept.reserve(blocks.size());
  // The table before is tried first, then the one after. With table, caption, table, the first
  // table gets it if it has none yet. A table captioned from above refuses a second caption from
  // below.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto* para = std::get_if<ir::Paragraph>(&blocks[i].v);
    std::string_view text = para ? para->text.view() : std::string_view();
    std::size_t nl = text.find('\n');
    std::string_view first = text.substr(0, nl);
    bool caption_like = para != nullptr;
    if (first.starts_with("Table:") || first.starts_with("table:")) first.remove_prefix(6);
    else if (first.starts_with(":")) first.remove_prefix(1);
    else caption_like = false;
    if (!caption_like) {
      kept.push_back(std::move(blocks[i]));
      continue;
    }
    // Only white space after the marker on the first line is dropped; later lines are copied as
    // they are.
    std::size_t lead = 0;
    while (lead < first.size()) {
      std::size_t n;
      if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(first, lead, &n))) break;
      lead += n;
    }
    std::string caption(first.substr(lead));
    if (nl != std::string_view::npos) {
      caption.push_back('\n');
      caption.append(text.substr(nl + 1));
    }
    bool attached = (!kept.empty() && set_table_caption(kept, kept.size() - 1, caption, extensions)) ||
                    (i + 1 < blocks.size() && set_table_caption(blocks, i + 1, caption, extensions));
    // Only the view was shortened, so a caption that found no table goes back as the original
    // paragraph, marker included.
    if (!attached) kept.push_back(std::move(blocks[i]));
  }
  blocks = std::move(kept);
}

// One final newline doesn't count: "a\n" is a single line, "a\n\n" isn't, and empty text is.
bool single_line(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text.find('\n') == std::string_view::npos;
}

// Lines of only white space are passed over, but the line found is returned untrimmed: "a\n  \n"
// gives "a". With no such line the view is empty.
std::string_view last_nonempty_line(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  while (!text.empty()) {
    std::size_t nl = text.rfind('\n');
    std::string_view line = nl == std::string_view::npos ? text : text.substr(nl + 1);
    if (!trim_ws(line).empty()) return line;
    if (nl == std::string_view::npos) break;
    text = text.substr(0, nl);
  }
  return {};
}

void tighten_last_block(IrBlocks& blocks) {
  if (blocks.empty()) return;
  if (auto* p = std::get_if<ir::Paragraph>(&blocks.back().v)) {
    // The text is moved out first because the assignment below replaces the paragraph that p
    // points to.
    LeafText text = std::move(p->text);
    blocks.back().v = ir::Plain{std::move(text)};
  }
}

// Removes at most one newline, so "a\n\n" keeps its blank line as "a\n".
std::string strip_one_trailing_newline(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace brenk_readers::commonmark::postprocess
