/*
 * Recognises raw HTML by scanning characters directly. One half sorts a line into one of seven
 * block kinds and tests whether a line holds the end of kinds 1 to 5; the other reads tags of the
 * elements in a fixed table and counts how deep one of them is nested. Both halves share that
 * table and the small ASCII tests, and keep no state between calls. A successful tag scan gives
 * the offset just past the tag, counted from the start of the view passed in, so a caller that cut
 * the text must add its own start back.
 */
#include "readers/commonmark/html_scan.hpp"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "base/text/utf8.hpp"
#include "base/text/ascii.hpp"

namespace brenk_readers::commonmark {

namespace html_detail {

// Lower case and in byte order, because is_block_tag searches by halves; "h6" comes before "head"
// since '6' is less than 'e'. The size must be changed with the list: a size too large leaves
// empty names at the end, which the sort check rejects.
constexpr std::array<std::string_view, 62> kBlockTags{{
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center",
    "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
    "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
    "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu",
    "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param", "search", "section",
    "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track", "ul",
}};

constexpr bool block_tags_sorted() {
  // The strict comparison turns down duplicates as well as names out of order.
  for (std::size_t i = 1; i < kBlockTags.size(); ++i)
    if (!(kBlockTags[i - 1] < kBlockTags[i])) return false;
  return true;
}
static_assert(block_tags_sorted(), "block tags must stay sorted");

// Plain ranges keep these tests free of the locale, and the bytes of non-ASCII characters fail
// them.
bool h_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool h_digit(char c) { return c >= '0' && c <= '9'; }
bool h_blank(char c) { return c == ' ' || c == '\t'; }
bool h_name_char(char c) { return h_alpha(c) || h_digit(c) || c == '-'; }
bool h_attr_start(char c) { return h_alpha(c) || c == '_' || c == ':'; }
bool h_attr_char(char c) { return h_alpha(c) || h_digit(c) || c == '_' || c == '.' || c == ':' || c == '-'; }
char h_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded, so prefix must be given in lower case: "<PRE" matches "<pre", but a prefix of
// "<PRE" would match nothing.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (h_lower(s[i]) != prefix[i]) return false;
  return true;
}

bool contains_ci(std::string_view s, std::string_view needle) {
  if (needle.size() > s.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= s.size(); ++i)
    if (starts_with_ci(s.substr(i), needle)) return true;
  return false;
}

// Returns i itself when no blank stands there; the tag scanners compare the two to learn whether a
// blank came before an attribute. Line breaks are not skipped.
std::size_t skip_h_blanks(std::string_view s, std::size_t i) {
  while (i < s.size() && h_blank(s[i])) ++i;
  return i;
}

}  // namespace html_detail

using namespace html_detail;

namespace html_block {

bool is_block_tag(std::string_view lower_name) {
  return std::binary_search(kBlockTags.begin(), kBlockTags.end(), lower_name);
}

// The line must begin with '<', so indentation has to be gone before the call. The tests run from
// the most specific to the loosest: "<div>" alone on a line would also pass as kind 7, and gives 6
// only because the name test comes first.
std::optional<int> classify(std::string_view line, bool allow_kind_7) {
  if (line.empty() || line[0] != '<') return std::nullopt;
  if (line.starts_with("<!--")) return 2;
  if (line.starts_with("<?")) return 3;
  if (line.starts_with("<![CDATA[")) return 5;
  if (line.size() > 2 && line[1] == '!' && h_alpha(line[2])) return 4;
  for (std::string_view t : {"<script", "<pre", "<style", "<textarea"}) {
    if (starts_with_ci(line, t)) {
      std::size_t i = t.size();
      // The name must end here, so "<pre>" and a bare "<pre" are kind 1 while "<prefix>" is not.
      if (i >= line.size() || h_blank(line[i]) || line[i] == '>') return 1;
    }
  }
  {
    std::size_t i = 1;
    if (i < line.size() && line[i] == '/') ++i;
    std::size_t start = i;
    while (i < line.size() && (h_alpha(line[i]) || h_digit(line[i]))) ++i;
    if (i > start) {
      std::string name;
      for (std::size_t k = start; k < i; ++k) name.push_back(h_lower(line[k]));
      if (is_block_tag(name)) {
        // Since the name stops at the first character that is no letter or digit, this check keeps
        // "<p-x>" from passing as "p". A slash counts only directly before '>'.
        if (i >= line.size() || h_blank(line[i]) || line[i] == '>' ||
            line.substr(i).starts_with("/>"))
          return 6;
      }
    }
  }
  if (allow_kind_7) {
    auto [complete, end] = scan_complete_tag(line);
    // Kind 7 needs the tag to fill the line apart from trailing blanks: "<a>" gives 7, "<a>text"
    // gives nothing.
    if (complete && skip_h_blanks(line, end) >= line.size()) return 7;
  }
  return std::nullopt;
}

bool closes(int kind, std::string_view line) {
  switch (kind) {
    // Any of the four end tags ends a kind 1 block, whichever one opened it.
    case 1:
      return contains_ci(line, "</script>") || contains_ci(line, "</pre>") ||
             contains_ci(line, "</style>") || contains_ci(line, "</textarea>");
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    // Kinds 6 and 7 have no end marker within a line, so the caller has to end them by another
    // test.
    default: return false;
  }
}

std::pair<bool, std::size_t> scan_optional_attribute_value(std::string_view line,
                                                           std::size_t position) {
  std::size_t i = skip_h_blanks(line, position);
  // Without '=' the attribute has no value, which is valid. The old position is returned, not the
  // one past the blanks, so that the caller still finds the blank it demands before the next
  // attribute.
  if (i >= line.size() || line[i] != '=') return {true, position};
  i = skip_h_blanks(line, i + 1);
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
    std::size_t close = line.find(line[i], i + 1);
    if (close == std::string_view::npos) return {false, i};
    return {true, close + 1};
  }
  std::size_t start = i;
  // A slash does not stop an unquoted value: in "<a href=x/>" the value is "x/".
  while (i < line.size() && !h_blank(line[i]) && std::string_view("\"'<=>`").find(line[i]) == std::string_view::npos)
    ++i;
  if (i == start) return {false, i};
  return {true, i};
}

// Accepts an open or closing tag with any name. For "<a b=c>" the name ends at 2, the value at 6,
// and the result is {true, 7}.
std::pair<bool, std::size_t> scan_complete_tag(std::string_view line) {
  if (line.size() < 2 || line[0] != '<') return {false, 0};
  if (line[1] == '/') {
    std::size_t i = 2;
    if (i >= line.size() || !h_alpha(line[i])) return {false, 0};
    while (i < line.size() && h_name_char(line[i])) ++i;
    i = skip_h_blanks(line, i);
    if (i < line.size() && line[i] == '>') return {true, i + 1};
    return {false, 0};
  }
  std::size_t i = 1;
  if (!h_alpha(line[i])) return {false, 0};
  while (i < line.size() && h_name_char(line[i])) ++i;
  for (;;) {
    std::size_t j = skip_h_blanks(line, i);
    // No blank before the next character (j == i) ends the attributes, so "<a b="c"d>" fails
    // below, where 'd' is neither '/' nor '>'.
    if (j == i || j >= line.size() || !h_attr_start(line[j])) {
      i = j;
      break;
    }
    while (j < line.size() && h_attr_char(line[j])) ++j;
    auto [ok, end] = scan_optional_attribute_value(line, j);
    if (!ok) return {false, 0};
    i = end;
  }
  if (i < line.size() && line[i] == '/') ++i;
  if (i < line.size() && line[i] == '>') return {true, i + 1};
  return {false, 0};
}

}  // namespace html_block

namespace html_element {

namespace {

// Splits by decoded character, so white space outside ASCII separates classes too; runs of it make
// no empty class.
void split_classes(std::string_view value, std::vector<std::string>& out) {
  std::size_t i = 0;
  std::string piece;
  while (i < value.size()) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(value, i, &n);
    if (brenk_base::utf8::is_white_space(c)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has unspecified content, so it is cleared before reuse.
      piece.clear();
    } else {
      piece.append(value.substr(i, n));
    }
    i += n;
  }
  if (!piece.empty()) out.push_back(std::move(piece));
}

}  // namespace

// Stricter on names than scan_complete_tag, as only those in the block table pass, and it keeps
// the attributes. Names are lowered; values stay as written.
std::optional<OpenTag> parse_open_tag(std::string_view text) {
  if (text.size() < 2 || text[0] != '<' || !h_alpha(text[1])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && h_name_char(text[i])) ++i;
  OpenTag tag;
  tag.name = brenk_base::ascii::lower(text.substr(1, i - 1));
  if (!html_block::is_block_tag(tag.name)) return std::nullopt;
  for (;;) {
    std::size_t j = skip_h_blanks(text, i);
    bool slash = j < text.size() && text[j] == '/';
    std::size_t k = slash ? j + 1 : j;
    // Tested before the attributes, so a slash is accepted only right before '>'; "<div / >" is
    // refused.
    if (k < text.size() && text[k] == '>') {
      tag.end = k + 1;
      tag.self_closing = slash;
      return tag;
    }
    if (j == i || j >= text.size() || !h_attr_start(text[j])) return std::nullopt;
    std::size_t name_start = j;
    while (j < text.size() && h_attr_char(text[j])) ++j;
    std::string name = brenk_base::ascii::lower(text.substr(name_start, j - name_start));
    std::string value;
    std::size_t v = skip_h_blanks(text, j);
    if (v < text.size() && text[v] == '=') {
      v = skip_h_blanks(text, v + 1);
      if (v < text.size() && (text[v] == '"' || text[v] == '\'')) {
        std::size_t close = text.find(text[v], v + 1);
        if (close == std::string_view::npos) return std::nullopt;
        value = std::string(text.substr(v + 1, close - v - 1));
        // With no '=' j stays at the end of the name and value stays empty, so the blanks after it
        // are still there for the next round.
        j = close + 1;
      } else {
        std::size_t start = v;
        while (v < text.size() && !h_blank(text[v]) &&
               std::string_view("\"'<=>`").find(text[v]) == std::string_view::npos)
          ++v;
        if (v == start) return std::nullopt;
        value = std::string(text.substr(start, v - start));
        j = v;
      }
    }
    i = j;
    // A later id replaces an earlier one, while a class attribute is read only as long as no class
    // has been found. Other attributes are kept in order, repeats included.
    if (name == "id") {
      tag.attributes.id = std::move(value);
    } else if (name == "class") {
      if (tag.attributes.classes.empty()) split_classes(value, tag.attributes.classes);
    } else {
      tag.attributes.attrs.emplace_back(std::move(name), std::move(value));
    }
  }
}

std::pair<bool, std::size_t> parse_close_tag(std::string_view text) {
  if (!text.starts_with("</")) return {false, 0};
  std::size_t i = 2;
  while (i < text.size() && h_name_char(text[i])) ++i;
  // "</>" yields an empty name, which the table does not hold, so it fails here.
  if (!html_block::is_block_tag(brenk_base::ascii::lower(text.substr(2, i - 2)))) return {false, 0};
  i = skip_h_blanks(text, i);
  if (i < text.size() && text[i] == '>') return {true, i + 1};
  return {false, 0};
}

// The name must be in lower case, as only the text is folded. Comparing sizes first keeps
// "</divs>" from closing "div".
std::pair<bool, std::size_t> close_tag_at(std::string_view text, std::size_t position,
                                          std::string_view name) {
  if (position + 2 > text.size() || text[position] != '<' || text[position + 1] != '/')
    return {false, 0};
  std::size_t i = position + 2;
  while (i < text.size() && h_name_char(text[i])) ++i;
  if (i >= text.size()) return {false, 0};
  std::string_view got = text.substr(position + 2, i - position - 2);
  if (got.size() != name.size()) return {false, 0};
  for (std::size_t k = 0; k < got.size(); ++k)
    if (h_lower(got[k]) != name[k]) return {false, 0};
  i = skip_h_blanks(text, i);
  if (i < text.size() && text[i] == '>') return {true, i + 1};
  return {false, 0};
}

// The depth passed in counts the elements of this name already open. With "div", depth 1 and
// "<div></div></div>x", the depth goes to 2, back to 1, and the last tag closes at end 17.
DepthScan scan_depth(std::string_view text, std::string_view name, std::size_t depth) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) break;
    if (auto tag = parse_open_tag(text.substr(lt))) {
      if (tag->name == name && !tag->self_closing) ++depth;
      // Jumping past the whole tag keeps a '<' inside a quoted attribute value from being read as
      // a tag.
      i = lt + tag->end;
      continue;
    }
    auto [found, end] = close_tag_at(text, lt, name);
    if (found) {
      if (depth > 1) {
        --depth;
        i = end;
        continue;
      }
      return DepthScan{0, true, end};
    }
    i = lt + 1;
  }
  // Still open: the depth returned can be passed in with the text that follows.
  return DepthScan{depth, false, text.size()};
}

}  // namespace html_element

}  // namespace brenk_readers::commonmark
