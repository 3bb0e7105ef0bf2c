/*
 * Constant tables say which elements and attributes each XML dialect accepts, and small lookup
 * functions read them. An element name goes to find_rule(), whose row tells the dialects that keep
 * it and those that rename it; names without a row are sorted out by is_dropped(), is_other_html()
 * and is_custom_name(). An attribute goes through find_attr() to its rule, and checked_value()
 * then turns the raw value into an accepted one or refuses it. Neither of these two compares the
 * rule's dialect mask with the dialect, so that test is left to the caller. Names are compared
 * byte for byte and have to be lower-case.
 */
#include "writers/html/raw_xml/vocabulary.hpp"

#include <algorithm>
#include <array>

#include "base/text/xml_escape.hpp"
#include "writers/common/xml_name.hpp"

namespace brenk_writers::html::raw_xml::detail {

std::uint8_t bit(Dialect d) {
  switch (d) {
    case Dialect::Xhtml10: return k10;
    case Dialect::Xhtml11: return k11;
    case Dialect::Xhtml5: return k5;
    // Without a bit, this dialect matches no kept, renamed or dialects mask in the tables.
    case Dialect::Text: return 0;
  }
  return 0;
}

// An empty string counts as blank too, since all_of holds for an empty range.
bool is_blank(std::string_view s) { return std::all_of(s.begin(), s.end(), is_blank_char); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Text for XML: "&", "<", ">" (and in attributes '"') escaped, characters XML 1.0 forbids left out.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  using namespace brenk_base::xml_escape;
  // The flags are template arguments, so the run-time choice has to pick between two
  // instantiations.
  if (attribute) escape_into<kDropForbidden | kQuotes>(out, text);
  else escape_into<kDropForbidden>(out, text);
}

constexpr Cat I = Cat::Inline, B = Cat::Block, P = Cat::Part;
using C = Content;

// Elements written into XML outputs; sorted by name. An element of HTML missing here gives up
// its tags (its content stays), unless kDropped names it.
constexpr std::array<Rule, 75> kRules{{
    {"a", I, C::Phrasing, kAll, 0},
    {"abbr", I, C::Phrasing, kAll, 0},
    {"acronym", I, C::Phrasing, k10 | k11, k5, "abbr"},
    {"address", B, C::Phrasing, kAll, 0},
    {"article", B, C::Flow, k5, k10 | k11, "div", "article"},
    {"aside", B, C::Flow, k5, k10 | k11, "div", "aside"},
    {"b", I, C::Phrasing, kAll, 0},
    {"bdo", I, C::Phrasing, kAll, 0},
    {"big", I, C::Phrasing, k10 | k11, 0},
    {"blockquote", B, C::Flow, kAll, 0},
    {"br", I, C::Void, kAll, 0},
    {"caption", P, C::Phrasing, kAll, 0},
    {"center", B, C::Flow, k10, k11 | k5, "div", "center"},
    {"cite", I, C::Phrasing, kAll, 0},
    {"code", I, C::Phrasing, kAll, 0},
    {"col", P, C::Void, kAll, 0},
    {"colgroup", P, C::Cols, kAll, 0},
    {"dd", P, C::Flow, kAll, 0},
    {"del", I, C::Phrasing, kAll, 0},
    {"details", B, C::Details, k5, k10 | k11, "div", "details"},
    {"dfn", I, C::Phrasing, kAll, 0},
    {"div", B, C::Flow, kAll, 0},
    {"dl", B, C::Defs, kAll, 0},
    {"dt", P, C::Phrasing, kAll, 0},
    {"em", I, C::Phrasing, kAll, 0},
    {"figcaption", P, C::Flow, k5, k10 | k11, "div", "figcaption"},
    {"figure", B, C::Figure, k5, k10 | k11, "div", "figure"},
    {"font", I, C::Phrasing, k10, 0},
    {"footer", B, C::Flow, k5, k10 | k11, "div", "footer"},
    {"h1", B, C::Phrasing, kAll, 0},
    {"h2", B, C::Phrasing, kAll, 0},
    {"h3", B, C::Phrasing, kAll, 0},
    {"h4", B, C::Phrasing, kAll, 0},
    {"h5", B, C::Phrasing, kAll, 0},
    {"h6", B, C::Phrasing, kAll, 0},
    {"header", B, C::Flow, k5, k10 | k11, "div", "header"},
    {"hr", B, C::Void, kAll, 0},
    {"i", I, C::Phrasing, kAll, 0},
    {"img", I, C::Void, kAll, 0},
    {"ins", I, C::Phrasing, kAll, 0},
    {"kbd", I, C::Phrasing, kAll, 0},
    {"li", P, C::Flow, kAll, 0},
    {"main", B, C::Flow, k5, k10 | k11, "div", "main"},
    {"mark", I, C::Phrasing, k5, k10 | k11, "span", "mark"},
    {"math", I, C::Math, 0, 0},
    {"nav", B, C::Flow, k5, k10 | k11, "div", "nav"},
    {"ol", B, C::List, kAll, 0},
    {"p", B, C::Phrasing, kAll, 0},
    {"pre", B, C::Phrasing, kAll, 0},
    {"q", I, C::Phrasing, kAll, 0},
    {"s", I, C::Phrasing, k10 | k5, k11, "del"},
    {"samp", I, C::Phrasing, kAll, 0},
    {"section", B, C::Flow, k5, k10 | k11, "div", "section"},
    {"small", I, C::Phrasing, kAll, 0},
    {"span", I, C::Phrasing, kAll, 0},
    {"strike", I, C::Phrasing, k10, k11 | k5, "del"},
    {"strong", I, C::Phrasing, kAll, 0},
    {"sub", I, C::Phrasing, kAll, 0},
    {"summary", P, C::Phrasing, k5, k10 | k11, "div", "summary"},
    {"sup", I, C::Phrasing, kAll, 0},
    {"svg", I, C::Svg, 0, 0},
    {"table", B, C::Table, kAll, 0},
    {"tbody", P, C::Rows, kAll, 0},
    {"td", P, C::Flow, kAll, 0},
    {"tfoot", P, C::Rows, kAll, 0},
    {"th", P, C::Flow, kAll, 0},
    {"thead", P, C::Rows, kAll, 0},
    {"time", I, C::Phrasing, k5, k10 | k11, "span", "time"},
    {"tr", P, C::Cells, kAll, 0},
    {"tt", I, C::Phrasing, k10 | k11, k5, "code"},
    {"u", I, C::Phrasing, k10 | k5, k11, "span", "underline"},
    {"ul", B, C::List, kAll, 0},
    {"var", I, C::Phrasing, kAll, 0},
    {"wbr", I, C::Void, k5, 0},
    {"xmp", B, C::Phrasing, 0, kAll, "pre"},
}};

// None of these names has a row in kRules, so find_rule() returns nullptr for them and gives no
// hint that their content goes as well; only is_dropped() tells. The order matters to the binary
// search.
constexpr std::array<std::string_view, 24> kDropped{{
    "applet", "area", "base", "embed", "frame", "frameset", "head", "iframe", "input", "link", "meta",
    "noembed", "noframes", "noscript", "object", "optgroup", "option", "param", "script", "select",
    "source", "style", "template", "textarea",
}};

// The other element names of HTML: their tags go, their content stays. A name in none of the
// three lists is no HTML at all, and its tags are written as text.
constexpr std::array<std::string_view, 41> kOtherHtml{{
    "audio", "basefont", "bdi", "blink", "body", "button", "canvas", "content", "data", "datalist",
    "dialog", "dir", "fieldset", "form", "hgroup", "html", "image", "isindex", "keygen", "label", "legend",
    "listing", "map", "marquee", "menu", "menuitem", "meter", "multicol", "nobr", "output", "picture",
    "plaintext", "progress", "rb", "rp", "rt", "rtc", "ruby", "search", "slot", "spacer",
}};

// True when each name is strictly greater than the one before, so a duplicate fails as well. The
// order is by bytes: "h6" comes before "header" because "6" is less than "e".
template <std::size_t N>
constexpr bool sorted_names(const std::array<std::string_view, N>& t) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(t[i - 1] < t[i])) return false;
  return true;
}
// The same check on the name member of the rules, which find_rule() needs for its binary search.
constexpr bool sorted_rules() {
  for (std::size_t i = 1; i < kRules.size(); ++i)
    if (!(kRules[i - 1].name < kRules[i].name)) return false;
  return true;
}
// A misplaced entry stops the build here; otherwise the binary search could miss names without any
// sign. It also catches an array size set larger than its list: the spare entries would have empty
// names, which sort before the last real one.
static_assert(sorted_rules() && sorted_names(kDropped) && sorted_names(kOtherHtml));

// Returns a pointer into the constant table, so it stays valid for the whole run and nobody frees
// it.
const Rule* find_rule(std::string_view name) {
  auto it = std::lower_bound(kRules.begin(), kRules.end(), name,
                             [](const Rule& r, std::string_view n) { return r.name < n; });
  // lower_bound gives the first name not less than the one sought, which need not be equal: "h7"
  // lands on "header" and has to yield nullptr.
  return it != kRules.end() && it->name == name ? &*it : nullptr;
}
// The array has to be sorted by bytes, as sorted_names() checks.
template <std::size_t N>
bool in(const std::array<std::string_view, N>& t, std::string_view name) {
  return std::binary_search(t.begin(), t.end(), name);
}
// The elements with Content::Void in kRules (br, col, hr, img and wbr) are all in this list too.
// The other names are void in HTML but have no row there.
bool is_void_name(std::string_view n) {
  static constexpr std::array<std::string_view, 15> kVoid{{
      "area", "base", "basefont", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta", "param",
      "source", "wbr",
  }};
  static_assert(sorted_names(kVoid));
  return in(kVoid, n) || n == "track";
}
bool is_custom_name(std::string_view n) { return n.find('-') != std::string_view::npos; }

// Masks for pairs of dialects: k105 joins k10 and k5, k1011 joins k10 and k11.
constexpr std::uint8_t k105 = k10 | k5, k1011 = k10 | k11;

// The element column holds a tag name, "*" or a group name from attr_group(): "h" for h1 to h6,
// "tcell" for cells, rows and row groups. find_attr() scans the table from the top and takes the
// first match, so no sorting is needed, but a "*" row wins over a later row of the same name. Each
// list of values must end with a blank, because enum_has() accepts a word only when one follows
// it.
constexpr std::array<AttrRule, 79> kAttrs{{
    {"*", "class", kAll, Kind::Text},
    {"*", "dir", kAll, Kind::Enum, "ltr rtl "},
    {"*", "epub:type", k5, Kind::Text},
    {"*", "hidden", k5, Kind::Boolean},
    {"*", "id", kAll, Kind::Id},
    {"*", "lang", k105, Kind::Text},
    {"*", "style", kAll, Kind::Text},
    {"*", "title", kAll, Kind::Text},
    {"*", "xml:lang", kAll, Kind::Text},
    {"a", "charset", k1011, Kind::Text},
    {"a", "href", kAll, Kind::Url},
    {"a", "hreflang", kAll, Kind::Text},
    {"a", "rel", kAll, Kind::Text},
    {"a", "rev", k1011, Kind::Text},
    {"a", "target", k105, Kind::Text},
    {"a", "type", kAll, Kind::Text},
    {"blockquote", "cite", kAll, Kind::Url},
    {"br", "clear", k10, Kind::Enum, "left all right none "},
    {"caption", "align", k10, Kind::Enum, "top bottom left right "},
    {"col", "align", k1011, Kind::Enum, "left center right justify char "},
    {"col", "span", kAll, Kind::Positive},
    {"col", "valign", k1011, Kind::Enum, "top middle bottom baseline "},
    {"col", "width", k1011, Kind::MultiLength},
    {"colgroup", "align", k1011, Kind::Enum, "left center right justify char "},
    {"colgroup", "span", kAll, Kind::Positive},
    {"colgroup", "valign", k1011, Kind::Enum, "top middle bottom baseline "},
    {"colgroup", "width", k1011, Kind::MultiLength},
    {"del", "cite", kAll, Kind::Url},
    {"del", "datetime", kAll, Kind::Text},
    {"details", "open", k5, Kind::Boolean},
    {"div", "align", k10, Kind::Enum, "left center right justify "},
    {"dl", "compact", k10, Kind::Boolean},
    {"font", "color", k10, Kind::Text},
    {"font", "face", k10, Kind::Text},
    {"font", "size", k10, Kind::Text},
    {"h", "align", k10, Kind::Enum, "left center right justify "},
    {"hr", "align", k10, Kind::Enum, "left center right "},
    {"hr", "noshade", k10, Kind::Boolean},
    {"hr", "size", k10, Kind::Integer},
    {"hr", "width", k10, Kind::Length},
    {"img", "align", k10, Kind::Enum, "top middle bottom left right "},
    {"img", "alt", kAll, Kind::Text},
    {"img", "border", k10, Kind::Length},
    {"img", "height", kAll, Kind::Length},
    {"img", "hspace", k10, Kind::Integer},
    {"img", "longdesc", k1011, Kind::Url},
    {"img", "src", kAll, Kind::Url},
    {"img", "vspace", k10, Kind::Integer},
    {"img", "width", kAll, Kind::Length},
    {"ins", "cite", kAll, Kind::Url},
    {"ins", "datetime", kAll, Kind::Text},
    {"li", "type", k10, Kind::Text},
    {"li", "value", k105, Kind::Integer},
    {"ol", "compact", k10, Kind::Boolean},
    {"ol", "reversed", k5, Kind::Boolean},
    {"ol", "start", k105, Kind::Integer},
    {"ol", "type", k105, Kind::EnumCase, "1 a A i I "},
    {"p", "align", k10, Kind::Enum, "left center right justify "},
    {"pre", "width", k10, Kind::Integer},
    {"q", "cite", kAll, Kind::Url},
    {"table", "align", k10, Kind::Enum, "left center right "},
    {"table", "bgcolor", k10, Kind::Text},
    {"table", "border", k1011, Kind::Integer},
    {"table", "cellpadding", k1011, Kind::Length},
    {"table", "cellspacing", k1011, Kind::Length},
    {"table", "frame", k1011, Kind::Enum, "void above below hsides lhs rhs vsides box border "},
    {"table", "rules", k1011, Kind::Enum, "none groups rows cols all "},
    {"table", "summary", k1011, Kind::Text},
    {"table", "width", k1011, Kind::Length},
    {"tcell", "abbr", k1011, Kind::Text},
    {"tcell", "align", k1011, Kind::Enum, "left center right justify char "},
    {"tcell", "bgcolor", k10, Kind::Text},
    {"tcell", "colspan", kAll, Kind::Positive},
    {"tcell", "height", k10, Kind::Length},
    {"tcell", "nowrap", k10, Kind::Boolean},
    {"tcell", "rowspan", kAll, Kind::Positive},
    {"tcell", "valign", k1011, Kind::Enum, "top middle bottom baseline "},
    {"tcell", "width", k10, Kind::Length},
    {"time", "datetime", k5, Kind::Text},
}};

// Attributes some elements share, looked up under one name.
std::string_view attr_group(std::string_view element) {
  // The digit test keeps "hr" out of the heading group; it has rows of its own.
  if (element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6') return "h";
  // Rows and row groups share the name with the cells, although they take fewer attributes;
  // find_attr() narrows the result for them.
  if (element == "td" || element == "th" || element == "tr" || element == "thead" || element == "tbody" ||
      element == "tfoot")
    return "tcell";
  if (element == "ul") return "ul";
  return element;
}

// The few attributes the lookup table leaves out: scope on cells, type on lists.
const AttrRule* find_attr(std::string_view element, std::string_view name) {
  // These rules cannot sit under the shared name "tcell", because th and td differ: scope and abbr
  // are open to th in every dialect, but to td only in k10 and k11.
  static constexpr AttrRule kScopeTh{"th", "scope", kAll, Kind::Enum, "row col rowgroup colgroup "};
  static constexpr AttrRule kScopeTd{"td", "scope", k1011, Kind::Enum, "row col rowgroup colgroup "};
  static constexpr AttrRule kAbbrTh{"th", "abbr", kAll, Kind::Text};
  static constexpr AttrRule kUlType{"ul", "type", k10, Kind::Enum, "disc square circle "};
  static constexpr AttrRule kUlCompact{"ul", "compact", k10, Kind::Boolean};
  // A line break carries the core attributes only: no language, no direction.
  if (element == "br" && (name == "lang" || name == "xml:lang" || name == "dir")) return nullptr;
  if (name == "scope") return element == "th" ? &kScopeTh : element == "td" ? &kScopeTd : nullptr;
  if (element == "ul") return name == "type" ? &kUlType : name == "compact" ? &kUlCompact : nullptr;
  // This has to come before the table scan, which would find the "tcell" row for abbr and with it
  // the narrower k1011 mask.
  if (element == "th" && name == "abbr") return &kAbbrTh;
  std::string_view group = attr_group(element);
  // Row groups and rows take only the alignments of the cell group.
  bool row = element == "tr" || element == "thead" || element == "tbody" || element == "tfoot";
  for (const AttrRule& r : kAttrs) {
    if (r.name != name) continue;
    // Common attributes are returned before the limits on rows below, so class or id on a tr is
    // found.
    if (r.element == "*") return &r;
    if (r.element != group) continue;
    // Of the "tcell" rows, a tr gets align, valign and bgcolor, and a row group only the first
    // two. So colspan on a tr gives nullptr although the group has a row for it.
    if (row && name != "align" && name != "valign" && !(element == "tr" && name == "bgcolor")) return nullptr;
    return &r;
  }
  return nullptr;
}

// Looks for v as a whole word in a list whose words are each followed by a blank. In "row col
// rowgroup colgroup ", "col" is found with a blank on either side. "group" is met inside
// "rowgroup" and again inside "colgroup", fails the start test both times, and is refused.
bool enum_has(std::string_view values, std::string_view v) {
  if (v.empty()) return false;
  for (std::size_t p = values.find(v); p != std::string_view::npos; p = values.find(v, p + 1)) {
    bool starts = p == 0 || values[p - 1] == ' ';
    bool ends = p + v.size() < values.size() && values[p + v.size()] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// False for an empty string, which checked_value() relies on: a lone "-" or "%" has nothing left
// once the sign is cut off and is refused.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Each kind has its own test, and nullopt means that the value does not fit. Of the dialect, only
// identifiers and lengths make use here; rule.dialects is not consulted.
std::optional<std::string> checked_value(const AttrRule& rule, std::string_view name, std::string_view value,
                                         Dialect d, bool encode_urls) {
  std::string_view v = trim(value);
  switch (rule.kind) {
    // Free text is returned with its outer blanks, from value and not from the trimmed v.
    case Kind::Text: return std::string(value);
    case Kind::Id:
      if (v.empty()) return std::nullopt;
      return id_for(v, d);
    case Kind::Url: return encode_urls ? common::xml_name::encode_uri(v, false) : std::string(v);
    case Kind::Integer: {
      // A minus is accepted just for the numbering of lists: "-3" passes for start and value but
      // not for size or border. A plus sign is refused for all of them.
      bool negative = v.starts_with('-') && (name == "start" || name == "value");
      if (all_digits(negative ? v.substr(1) : v)) return std::string(v);
      return std::nullopt;
    }
    case Kind::Positive:
      // At least one digit other than 0 is needed: "0" and "00" are refused, while "007" passes
      // and is returned as written. No upper limit is checked.
      if (all_digits(v) && v.find_first_not_of('0') != std::string_view::npos) return std::string(v);
      return std::nullopt;
    case Kind::Length: {
      // A percentage passes except in Xhtml5: "50%" leaves the digits "50" in Xhtml10, but there
      // the "%" stays and fails the digit test. A unit, as in "50px", is refused in every dialect.
      std::string_view digits = d != Dialect::Xhtml5 && !v.empty() && v.back() == '%' ? v.substr(0, v.size() - 1) : v;
      if (all_digits(digits)) return std::string(v);
      return std::nullopt;
    }
    case Kind::MultiLength: {
      std::string_view digits = !v.empty() && (v.back() == '%' || v.back() == '*') ? v.substr(0, v.size() - 1) : v;
      // "2*" and "30%" pass by their digits. A lone "*" leaves no digits once its last character
      // is cut, so it needs a test of its own.
      if (all_digits(digits) || v == "*") return std::string(v);
      return std::nullopt;
    }
    // XML has no attributes without a value, so the name serves as the value whatever was written:
    // compact="" becomes "compact".
    case Kind::Boolean: return std::string(name);
    case Kind::Enum: {
      // The lower-cased form is both tested and returned, so "LEFT" comes out as "left".
      std::string lv = lower(v);
      if (enum_has(rule.values, lv)) return lv;
      return std::nullopt;
    }
    case Kind::EnumCase:
      // Case carries meaning here: type "a" and type "A" number a list differently, so the value
      // is neither lower-cased for the test nor changed.
      if (enum_has(rule.values, v)) return std::string(v);
      return std::nullopt;
  }
  return std::nullopt;
}

bool is_dropped(std::string_view name) { return in(kDropped, name); }
bool is_other_html(std::string_view name) { return in(kOtherHtml, name); }

// An exact match against a short list: "onload" is not in it, and neither is "onClick" unless the
// caller lower-cases it first.
bool is_event_attribute(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kEvents{{
      "onclick", "ondblclick", "onkeydown", "onkeypress", "onkeyup", "onmousedown", "onmousemove", "onmouseout",
      "onmouseover", "onmouseup",
  }};
  static_assert(sorted_names(kEvents));
  return in(kEvents, name);
}

}  // namespace brenk_writers::html::raw_xml::detail
