#include "writers/html/raw_xml.hpp"

#include <algorithm>
#include <array>

#include "core/stack/segment.hpp"
#include "core/unicode/utf8.hpp"
#include "readers/html/tokenize.hpp"
#include "writers/common/xml_name.hpp"

namespace brenk_writers::html::raw_xml {

namespace {

// Elements nested deeper than this in one piece of raw HTML lose their tags: it bounds the
// recursion over the markup.
constexpr std::size_t kMaxDepth = 128;

constexpr std::string_view kMathNamespace = "http://www.w3.org/1998/Math/MathML";
constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Dialect bits of the tables below.
constexpr std::uint8_t k10 = 1, k11 = 2, k5 = 4, kAll = k10 | k11 | k5;

std::uint8_t bit(Dialect d) {
  switch (d) {
    case Dialect::Xhtml10: return k10;
    case Dialect::Xhtml11: return k11;
    case Dialect::Xhtml5: return k5;
    case Dialect::Text: return 0;
  }
  return 0;
}

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_blank(std::string_view s) { return std::all_of(s.begin(), s.end(), is_blank_char); }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
  return s;
}

// Text for XML: "&", "<", ">" (and in attributes '"') escaped, characters XML 1.0 forbids left out.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      switch (b) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
          if (attribute) out += "&quot;";
          else out.push_back('"');
          break;
        default:
          if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') out.push_back(static_cast<char>(b));
      }
      continue;
    }
    std::size_t start = i;
    char32_t c = brenk_core::utf8::decode(text, i);
    if (c == 0xFFFE || c == 0xFFFF) continue;
    out.append(text, start, i - start);
  }
}

// ---- vocabulary ---------------------------------------------------------------------------

enum class Cat : std::uint8_t { Inline, Block, Part };
enum class Content : std::uint8_t {
  Void, Phrasing, Flow, List, Defs, Table, Rows, Cells, Cols, Details, Figure, Drop, Math, Svg,
};

struct Rule {
  std::string_view name;
  Cat cat;
  Content content;
  std::uint8_t kept;     // dialects that write the element as it is
  std::uint8_t renamed;  // dialects that write it as `as`, with the class `cls`
  std::string_view as = {};
  std::string_view cls = {};
};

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

// Elements whose content is never shown as text (scripts, styles, form controls, embedded
// documents): dropped with their content.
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

template <std::size_t N>
constexpr bool sorted_names(const std::array<std::string_view, N>& t) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(t[i - 1] < t[i])) return false;
  return true;
}
constexpr bool sorted_rules() {
  for (std::size_t i = 1; i < kRules.size(); ++i)
    if (!(kRules[i - 1].name < kRules[i].name)) return false;
  return true;
}
static_assert(sorted_rules() && sorted_names(kDropped) && sorted_names(kOtherHtml));

const Rule* find_rule(std::string_view name) {
  auto it = std::lower_bound(kRules.begin(), kRules.end(), name,
                             [](const Rule& r, std::string_view n) { return r.name < n; });
  return it != kRules.end() && it->name == name ? &*it : nullptr;
}
template <std::size_t N>
bool in(const std::array<std::string_view, N>& t, std::string_view name) {
  return std::binary_search(t.begin(), t.end(), name);
}
bool is_void_name(std::string_view n) {
  static constexpr std::array<std::string_view, 15> kVoid{{
      "area", "base", "basefont", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta", "param",
      "source", "wbr",
  }};
  static_assert(sorted_names(kVoid));
  return in(kVoid, n) || n == "track";
}
// A custom element: a name with a hyphen (its tags go like those of HTML).
bool is_custom_name(std::string_view n) { return n.find('-') != std::string_view::npos; }

enum class Kind : std::uint8_t { Text, Id, Url, Integer, Positive, Length, MultiLength, Boolean, Enum, EnumCase };

struct AttrRule {
  std::string_view element;  // "*" for every element
  std::string_view name;
  std::uint8_t dialects;
  Kind kind;
  std::string_view values = {};  // for Enum: the allowed values, each followed by a blank
};

constexpr std::uint8_t k105 = k10 | k5, k1011 = k10 | k11;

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
  if (element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6') return "h";
  if (element == "td" || element == "th" || element == "tr" || element == "thead" || element == "tbody" ||
      element == "tfoot")
    return "tcell";
  if (element == "ul") return "ul";
  return element;
}

// The few attributes the lookup table leaves out: scope on cells, type on lists.
const AttrRule* find_attr(std::string_view element, std::string_view name) {
  static constexpr AttrRule kScopeTh{"th", "scope", kAll, Kind::Enum, "row col rowgroup colgroup "};
  static constexpr AttrRule kScopeTd{"td", "scope", k1011, Kind::Enum, "row col rowgroup colgroup "};
  static constexpr AttrRule kAbbrTh{"th", "abbr", kAll, Kind::Text};
  static constexpr AttrRule kUlType{"ul", "type", k10, Kind::Enum, "disc square circle "};
  static constexpr AttrRule kUlCompact{"ul", "compact", k10, Kind::Boolean};
  if (name == "scope") return element == "th" ? &kScopeTh : element == "td" ? &kScopeTd : nullptr;
  if (element == "ul") return name == "type" ? &kUlType : name == "compact" ? &kUlCompact : nullptr;
  if (element == "th" && name == "abbr") return &kAbbrTh;
  std::string_view group = attr_group(element);
  // Row groups and rows take only the alignments of the cell group.
  bool row = element == "tr" || element == "thead" || element == "tbody" || element == "tfoot";
  for (const AttrRule& r : kAttrs) {
    if (r.name != name) continue;
    if (r.element == "*") return &r;
    if (r.element != group) continue;
    if (row && name != "align" && name != "valign" && !(element == "tr" && name == "bgcolor")) return nullptr;
    return &r;
  }
  return nullptr;
}

bool enum_has(std::string_view values, std::string_view v) {
  if (v.empty()) return false;
  for (std::size_t p = values.find(v); p != std::string_view::npos; p = values.find(v, p + 1)) {
    bool starts = p == 0 || values[p - 1] == ' ';
    bool ends = p + v.size() < values.size() && values[p + v.size()] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value as the attribute rule takes it (trimmed, lower-cased where the values are a fixed
// set), or nullopt when the rule refuses it.
std::optional<std::string> checked_value(const AttrRule& rule, std::string_view name, std::string_view value,
                                         Dialect d, bool encode_urls) {
  std::string_view v = trim(value);
  switch (rule.kind) {
    case Kind::Text: return std::string(value);
    case Kind::Id:
      if (v.empty()) return std::nullopt;
      return id_for(v, d);
    case Kind::Url: return encode_urls ? common::xml_name::encode_uri(v, false) : std::string(v);
    case Kind::Integer: {
      bool negative = v.starts_with('-') && (name == "start" || name == "value");
      if (all_digits(negative ? v.substr(1) : v)) return std::string(v);
      return std::nullopt;
    }
    case Kind::Positive:
      if (all_digits(v) && v.find_first_not_of('0') != std::string_view::npos) return std::string(v);
      return std::nullopt;
    case Kind::Length: {
      std::string_view digits = d != Dialect::Xhtml5 && !v.empty() && v.back() == '%' ? v.substr(0, v.size() - 1) : v;
      if (all_digits(digits)) return std::string(v);
      return std::nullopt;
    }
    case Kind::MultiLength: {
      std::string_view digits = !v.empty() && (v.back() == '%' || v.back() == '*') ? v.substr(0, v.size() - 1) : v;
      if (all_digits(digits) || v == "*") return std::string(v);
      return std::nullopt;
    }
    case Kind::Boolean: return std::string(name);
    case Kind::Enum: {
      std::string lv = lower(v);
      if (enum_has(rule.values, lv)) return lv;
      return std::nullopt;
    }
    case Kind::EnumCase:
      if (enum_has(rule.values, v)) return std::string(v);
      return std::nullopt;
  }
  return std::nullopt;
}

// ---- tokens -------------------------------------------------------------------------------

enum class Tok : std::uint8_t { Start, End, Text, Comment, Opaque };

struct Attribute {
  std::string name;  // as written
  std::string value;  // character references decoded
};

struct Token {
  Tok kind = Tok::Text;
  bool self_closing = false;
  bool comment_ok = false;
  std::uint32_t piece = 0;
  std::string_view source;  // the markup as written
  std::string name;          // as written
  std::string lname;         // lower-cased
  std::vector<Attribute> attrs;
  std::string text;          // Text: decoded; Comment: the content between "<!--" and "-->"
  std::int64_t match = -1;   // the partner of a start or end tag
};

class Tokenizer {
 public:
  Tokenizer(std::vector<Token>& out, std::uint32_t piece) : out_(out), piece_(piece) {}

  void run(std::string_view s) {
    s_ = s;
    last_gt_ = s_.rfind('>');
    std::size_t i = 0;
    std::size_t text_start = 0;
    auto flush_text = [&](std::size_t upto) {
      if (upto > text_start) {
        Token t;
        t.kind = Tok::Text;
        t.piece = piece_;
        t.source = s_.substr(text_start, upto - text_start);
        t.text = brenk_readers::html::tokenize::decode_entities(t.source, false);
        out_.push_back(std::move(t));
      }
    };
    while (i < s_.size()) {
      std::size_t lt = s_.find('<', i);
      if (lt == std::string_view::npos) break;
      std::size_t next = markup(lt);
      if (next == lt) {
        i = lt + 1;
        continue;
      }
      // markup() appended its token; the text before it goes first.
      Token tok = std::move(out_.back());
      out_.pop_back();
      flush_text(lt);
      bool has_token = tok.kind != Tok::Opaque;  // Opaque marks markup that is left out
      if (has_token) out_.push_back(std::move(tok));
      if (raw_text_) {
        raw_text_ = false;
        next = raw_text_content(next, out_.back().lname);
      }
      i = text_start = next;
    }
    flush_text(s_.size());
  }

 private:
  std::vector<Token>& out_;
  std::uint32_t piece_;
  std::string_view s_;
  bool raw_text_ = false;
  // No tag can start after a failed one that ran to the end of the text, nor after the last
  // ">": each "<" is then text at once, and no scan is repeated over the rest.
  std::size_t last_gt_ = std::string_view::npos;
  bool no_more_tags_ = false;

  bool tag_possible(std::size_t lt) const {
    return !no_more_tags_ && last_gt_ != std::string_view::npos && lt < last_gt_;
  }

  Token& push(Tok kind, std::size_t from, std::size_t to) {
    Token t;
    t.kind = kind;
    t.piece = piece_;
    t.source = s_.substr(from, to - from);
    out_.push_back(std::move(t));
    return out_.back();
  }

  // The markup starting at the "<" at lt: appends its token and returns where it ends, or
  // returns lt when the "<" starts no markup.
  std::size_t markup(std::size_t lt) {
    if (lt + 1 >= s_.size()) return lt;
    char n = s_[lt + 1];
    if (n == '!') {
      if (s_.compare(lt, 4, "<!--") == 0) {
        std::size_t close = s_.find("-->", lt + 4);
        Token& t = push(Tok::Comment, lt, close == std::string_view::npos ? s_.size() : close + 3);
        if (close == std::string_view::npos) {
          t.comment_ok = false;
          return s_.size();
        }
        t.text = std::string(s_.substr(lt + 4, close - lt - 4));
        t.comment_ok = t.text.find("--") == std::string::npos && (t.text.empty() || t.text.back() != '-') &&
                       !t.text.starts_with(">") && !t.text.starts_with("->");
        return close + 3;
      }
      if (s_.compare(lt, 9, "<![CDATA[") == 0) {
        std::size_t close = s_.find("]]>", lt + 9);
        std::size_t end = close == std::string_view::npos ? s_.size() : close;
        Token& t = push(Tok::Text, lt, close == std::string_view::npos ? s_.size() : close + 3);
        t.text = std::string(s_.substr(lt + 9, end - lt - 9));
        return close == std::string_view::npos ? s_.size() : close + 3;
      }
      std::size_t gt = s_.find('>', lt + 2);
      push(Tok::Opaque, lt, gt == std::string_view::npos ? s_.size() : gt + 1);  // a declaration: left out
      return gt == std::string_view::npos ? s_.size() : gt + 1;
    }
    if (n == '?') {
      std::size_t gt = s_.find('>', lt + 2);
      push(Tok::Opaque, lt, gt == std::string_view::npos ? s_.size() : gt + 1);
      return gt == std::string_view::npos ? s_.size() : gt + 1;
    }
    if (n == '/') {
      if (lt + 2 >= s_.size() || !is_ascii_letter(s_[lt + 2]) || !tag_possible(lt)) return lt;
      std::size_t gt = s_.find('>', lt + 2);
      if (gt == std::string_view::npos) return lt;
      std::size_t j = lt + 2;
      while (j < gt && !is_blank_char(s_[j]) && s_[j] != '/') ++j;
      Token& t = push(Tok::End, lt, gt + 1);
      t.name = std::string(s_.substr(lt + 2, j - lt - 2));
      t.lname = lower(t.name);
      return gt + 1;
    }
    if (!is_ascii_letter(n) || !tag_possible(lt)) return lt;
    return start_tag(lt);
  }

  std::size_t start_tag(std::size_t lt) {
    std::size_t j = lt + 1;
    while (j < s_.size() && !is_blank_char(s_[j]) && s_[j] != '/' && s_[j] != '>') ++j;
    Token t;
    t.kind = Tok::Start;
    t.piece = piece_;
    t.name = std::string(s_.substr(lt + 1, j - lt - 1));
    t.lname = lower(t.name);
    for (;;) {
      if (j >= s_.size()) {  // no ">": not a tag, nor any "<" after it
        no_more_tags_ = true;
        return lt;
      }
      char c = s_[j];
      if (is_blank_char(c)) {
        ++j;
      } else if (c == '>') {
        ++j;
        break;
      } else if (c == '/') {
        if (j + 1 < s_.size() && s_[j + 1] == '>') {
          t.self_closing = true;
          j += 2;
          break;
        }
        ++j;
      } else {
        std::size_t k = j;
        while (k < s_.size() && !is_blank_char(s_[k]) && s_[k] != '/' && s_[k] != '=' && s_[k] != '>') ++k;
        if (k == j) ++k;  // a lone "=": skipped
        Attribute a;
        a.name = std::string(s_.substr(j, k - j));
        j = k;
        std::size_t after = j;
        while (after < s_.size() && is_blank_char(s_[after])) ++after;
        if (after < s_.size() && s_[after] == '=') {
          j = after + 1;
          while (j < s_.size() && is_blank_char(s_[j])) ++j;
          if (j < s_.size() && (s_[j] == '"' || s_[j] == '\'')) {
            std::size_t close = s_.find(s_[j], j + 1);
            if (close == std::string_view::npos) {  // an open quotation: not a tag, nor any after it
              no_more_tags_ = true;
              return lt;
            }
            a.value = brenk_readers::html::tokenize::decode_entities(s_.substr(j + 1, close - j - 1), true);
            j = close + 1;
          } else {
            std::size_t v = j;
            while (j < s_.size() && !is_blank_char(s_[j]) && s_[j] != '>') ++j;
            a.value = brenk_readers::html::tokenize::decode_entities(s_.substr(v, j - v), true);
          }
        }
        if (!a.name.empty() && a.name != "=") t.attrs.push_back(std::move(a));
      }
    }
    t.source = s_.substr(lt, j - lt);
    bool raw = !t.self_closing && (t.lname == "script" || t.lname == "style" || t.lname == "textarea" ||
                                   t.lname == "title" || t.lname == "xmp");
    out_.push_back(std::move(t));
    raw_text_ = raw;
    return j;
  }

  // The content of a raw-text element up to its end tag (pushed too when found).
  std::size_t raw_text_content(std::size_t from, const std::string& name) {
    for (std::size_t p = from;;) {
      std::size_t lt = s_.find("</", p);
      if (lt == std::string_view::npos) break;
      std::size_t k = lt + 2;
      bool same = s_.size() - k >= name.size();
      for (std::size_t m = 0; same && m < name.size(); ++m) {
        char c = s_[k + m];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        same = c == name[m];
      }
      std::size_t gt = same ? s_.find('>', k + name.size()) : std::string_view::npos;
      if (same && gt != std::string_view::npos &&
          (k + name.size() == gt || is_blank_char(s_[k + name.size()]))) {
        if (lt > from) {
          Token& t = push(Tok::Text, from, lt);
          t.text = name == "script" || name == "style"
                       ? std::string(t.source)
                       : brenk_readers::html::tokenize::decode_entities(t.source, false);
        }
        Token& e = push(Tok::End, lt, gt + 1);
        e.name = std::string(s_.substr(k, name.size()));
        e.lname = name;
        return gt + 1;
      }
      p = lt + 2;
    }
    if (from < s_.size()) {
      Token& t = push(Tok::Text, from, s_.size());
      t.text = std::string(t.source);
    }
    return s_.size();
  }
};

// ---- the tree -----------------------------------------------------------------------------

struct Node {
  std::size_t token;
  std::int64_t end = -1;  // the end tag's token
  std::vector<std::size_t> children;
};

// Where content lands: what the parent element holds, and what may not open inside it.
struct Ctx {
  Content content = Content::Flow;
  bool in_link = false;
  bool in_pre = false;
  bool blocks_only = false;  // a flow that holds no bare text (XHTML 1.1 quotations)
};

class Sanitizer {
 public:
  Sanitizer(const Options& options, std::size_t pieces)
      : o_(options), d_(options.dialect), bit_(bit(options.dialect)), out_(pieces), link_open_(pieces, 0),
        hidden_(pieces, 0) {}

  std::vector<Token> tokens;

  void build() {
    pair_tags();
    nodes_.push_back(Node{static_cast<std::size_t>(-1), -1, {}});
    std::vector<std::size_t> open{0};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      Token& t = tokens[i];
      if (t.kind == Tok::End && t.match >= 0) {
        nodes_[open.back()].end = static_cast<std::int64_t>(i);
        open.pop_back();
        continue;
      }
      nodes_.push_back(Node{i, -1, {}});
      std::size_t id = nodes_.size() - 1;
      nodes_[open.back()].children.push_back(id);
      if (t.kind == Tok::Start && t.match >= 0) open.push_back(id);
    }
    ok_.assign(nodes_.size(), -1);
  }

  // Writes the markup at the top level of the given context; whether bare text or inline
  // markup reached that level.
  bool emit_top(const Ctx& ctx) {
    top_inline_ = false;
    top_ = true;
    for (std::size_t c : nodes_[0].children) emit(c, ctx);
    return top_inline_;
  }

  std::vector<std::string>& out() { return out_; }
  std::vector<char>& link_open() { return link_open_; }
  std::vector<char>& hidden() { return hidden_; }

 private:
  const Options& o_;
  Dialect d_;
  std::uint8_t bit_;
  std::vector<Node> nodes_;
  std::vector<signed char> ok_;  // structure_ok per node, once computed
  std::vector<std::string> out_;
  std::vector<char> link_open_;
  std::vector<char> hidden_;
  bool top_ = true;
  bool top_inline_ = false;

  void pair_tags() {
    std::vector<std::size_t> stack;
    std::size_t foreign_depth = 0;  // open math or svg elements
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      Token& t = tokens[i];
      if (t.kind == Tok::Start) {
        bool foreign = foreign_depth > 0;
        if (t.self_closing || (!foreign && is_void_name(t.lname))) {
          t.match = static_cast<std::int64_t>(i);  // complete in itself
          continue;
        }
        if (stack.size() >= kMaxDepth) continue;
        stack.push_back(i);
        if (t.lname == "math" || t.lname == "svg") ++foreign_depth;
      } else if (t.kind == Tok::End) {
        std::size_t k = stack.size();
        while (k > 0 && tokens[stack[k - 1]].lname != t.lname) --k;
        if (k == 0) continue;
        for (std::size_t j = stack.size(); j-- > k;)
          if (tokens[stack[j]].lname == "math" || tokens[stack[j]].lname == "svg") --foreign_depth;
        stack.resize(k);
        std::size_t start = stack.back();
        stack.pop_back();
        if (t.lname == "math" || t.lname == "svg") --foreign_depth;
        tokens[start].match = static_cast<std::int64_t>(i);
        t.match = static_cast<std::int64_t>(start);
      }
    }
    // A self-closed or void start tag matches itself; the tree builder must not open it.
    for (std::size_t i = 0; i < tokens.size(); ++i)
      if (tokens[i].kind == Tok::Start && tokens[i].match == static_cast<std::int64_t>(i)) tokens[i].match = -2;
  }

  const Token& tok(std::size_t node) const { return tokens[nodes_[node].token]; }
  bool is_element(std::size_t node) const {
    const Token& t = tok(node);
    return t.kind == Tok::Start && t.match != -1;
  }
  bool is_leaf_element(std::size_t node) const { return tok(node).kind == Tok::Start && tok(node).match == -2; }

  void put(std::uint32_t piece, std::string_view text) { out_[piece].append(text); }
  void put_text(std::uint32_t piece, std::string_view text) { append_escaped(out_[piece], text, false); }

  static bool text_allowed(const Ctx& ctx) {
    switch (ctx.content) {
      case Content::Flow: return !ctx.blocks_only;
      case Content::Phrasing: case Content::Details: case Content::Figure: case Content::Math:
      case Content::Svg:
        return true;
      default: return false;
    }
  }

  // What a rule becomes in this dialect: the name to write and a class to add, or nothing when
  // the element is not written.
  struct Form {
    std::string_view name;
    std::string_view cls;
    Cat cat;
    Content content;
  };
  std::optional<Form> form(const Rule& r) const {
    if (r.kept & bit_) return Form{r.name, {}, r.cat, r.content};
    if (r.renamed & bit_) {
      if (r.as == "div") return Form{r.as, r.cls, Cat::Block, Content::Flow};
      if (r.as == "span") return Form{r.as, r.cls, Cat::Inline, Content::Phrasing};
      if (const Rule* target = find_rule(r.as)) return Form{r.as, r.cls, target->cat, target->content};
    }
    return std::nullopt;
  }

  // Whether an element of this form may stand in the context.
  bool allowed_in(const Form& f, std::string_view name, const Ctx& ctx) const {
    if (name == "a" && ctx.in_link) return false;
    if (ctx.in_pre && d_ != Dialect::Xhtml5 &&
        (name == "img" || name == "big" || name == "small" || name == "sub" || name == "sup"))
      return false;
    switch (ctx.content) {
      case Content::Flow: return f.cat == Cat::Block || (f.cat == Cat::Inline && !ctx.blocks_only);
      case Content::Phrasing: return f.cat == Cat::Inline;
      case Content::Details: return f.cat != Cat::Part || name == "summary";
      case Content::Figure: return f.cat != Cat::Part || name == "figcaption";
      case Content::List: return name == "li";
      case Content::Defs: return name == "dt" || name == "dd";
      case Content::Table:
        return name == "caption" || name == "colgroup" || name == "col" || name == "thead" || name == "tbody" ||
               name == "tfoot" || name == "tr";
      case Content::Rows: return name == "tr";
      case Content::Cells: return name == "td" || name == "th";
      case Content::Cols: return name == "col";
      default: return false;
    }
  }

  // The node as a child of a structured element: the element name it is written as (empty
  // for blank text and comments), or nullopt when it would put text or markup the structure
  // does not take.
  std::optional<std::string_view> structural_child(std::size_t node, const Ctx& inner) {
    const Token& t = tok(node);
    switch (t.kind) {
      case Tok::Text: return is_blank(t.text) ? std::optional<std::string_view>("") : std::nullopt;
      case Tok::Comment: return "";
      case Tok::Opaque: return std::nullopt;
      case Tok::End: return writes_stray(t) ? std::nullopt : std::optional<std::string_view>("");
      case Tok::Start: break;
    }
    if (!is_element(node)) return writes_stray(t) ? std::nullopt : std::optional<std::string_view>("");
    const Rule* r = find_rule(t.lname);
    if (!r) return std::nullopt;
    auto f = form(*r);
    if (!f || !allowed_in(*f, t.lname, inner) || !keeps(node)) return std::nullopt;
    return t.lname;
  }

  // Whether an element whose form is known keeps its tags: its own requirements and those of
  // its structure (the rows of a table, the items of a list), computed once per node.
  bool keeps(std::size_t node) {
    if (ok_[node] >= 0) return ok_[node] != 0;
    ok_[node] = 1;
    const Token& t = tok(node);
    const Rule* r = find_rule(t.lname);
    auto f = r ? form(*r) : std::nullopt;
    bool ok = f.has_value();
    if (ok && t.lname == "bdo") ok = has_attr(t, "dir");
    if (ok && t.lname == "img") ok = picture_src(t).has_value();
    if (ok && t.lname == "a") ok = link_href(t).has_value();
    if (ok) ok = structure_ok(node, *f);
    ok_[node] = ok ? 1 : 0;
    return ok;
  }

  bool structure_ok(std::size_t node, const Form& f) {
    const Node& n = nodes_[node];
    Ctx inner;
    inner.content = f.content;
    bool xhtml1 = d_ != Dialect::Xhtml5;
    bool block_quote = f.name == "blockquote" && d_ == Dialect::Xhtml11;
    switch (f.content) {
      case Content::List: case Content::Defs: case Content::Table: case Content::Rows: case Content::Cells:
      case Content::Cols: break;
      case Content::Details: case Content::Figure: {
        // The summary or caption comes first (a caption may also come last).
        std::size_t index = 0, count = 0;
        std::string_view part = f.content == Content::Details ? "summary" : "figcaption";
        std::vector<std::size_t> elements;
        for (std::size_t c : n.children)
          if (is_element(c)) elements.push_back(c);
        for (std::size_t c : elements) {
          if (tok(c).lname == part && !(index == 0 || (f.content == Content::Figure && index + 1 == elements.size())))
            return false;
          ++index;
          count += tok(c).lname == part;
        }
        return count <= 1;
      }
      default:
        if (!block_quote) return true;
        inner.content = Content::Flow;
        inner.blocks_only = true;
        for (std::size_t c : n.children) {
          const Token& ct = tok(c);
          if (ct.kind == Tok::Opaque) return false;
          if (ct.kind == Tok::Text && !is_blank(ct.text)) return false;
          if ((ct.kind == Tok::Start && !is_element(c)) || ct.kind == Tok::End) {
            if (writes_stray(ct)) return false;
            continue;
          }
          if (ct.kind != Tok::Start) continue;
          const Rule* r = find_rule(ct.lname);
          auto cf = r ? form(*r) : std::nullopt;
          if (!cf || cf->cat != Cat::Block || !keeps(c)) return false;
        }
        return true;
    }
    std::vector<std::string_view> names;
    for (std::size_t c : n.children) {
      auto name = structural_child(c, inner);
      if (!name) return false;
      if (!name->empty()) names.push_back(*name);
    }
    switch (f.content) {
      case Content::List: return !xhtml1 || !names.empty();
      case Content::Defs:
        if (names.empty()) return !xhtml1;
        return xhtml1 || (names.front() == "dt" && names.back() == "dd");
      case Content::Rows: case Content::Cells: return !names.empty() || !xhtml1;
      case Content::Cols: return true;
      case Content::Table: {
        // caption? (col* | colgroup*) thead? tfoot? (tbody+ | tr+) and, in EPUB 3, tfoot last.
        int stage = 0;  // 0 caption, 1 columns, 2 head, 3 foot, 4 bodies, 5 foot after bodies
        bool rows = false, bodies = false, foot = false;
        for (std::string_view name : names) {
          int s = name == "caption" ? 0 : (name == "col" || name == "colgroup") ? 1 : name == "thead" ? 2
                  : name == "tfoot" ? (stage >= 4 ? 5 : 3) : 4;
          if (s < stage || (s == stage && (s == 0 || s == 2 || s == 3 || s == 5))) return false;
          if (s == 5 && xhtml1) return false;
          if (name == "tfoot") {
            if (foot) return false;
            foot = true;
          }
          if (name == "tr") rows = true;
          if (name == "tbody") bodies = true;
          stage = s;
        }
        if (rows && bodies) return false;
        return !xhtml1 || rows || bodies;
      }
      default: return true;
    }
  }

  static bool has_attr(const Token& t, std::string_view name) {
    for (const auto& a : t.attrs)
      if (lower(a.name) == name && !trim(a.value).empty()) return true;
    return false;
  }
  static const std::string* attr_value(const Token& t, std::string_view name) {
    for (const auto& a : t.attrs)
      if (lower(a.name) == name) return &a.value;
    return nullptr;
  }

  // The address a picture keeps, or nullopt when it is written as its description.
  std::optional<std::string> picture_src(const Token& t) const {
    const std::string* src = attr_value(t, "src");
    if (!src || trim(*src).empty()) return std::nullopt;
    if (o_.addresses && o_.addresses->picture) return o_.addresses->picture(*src);
    return *src;
  }
  // The address a link keeps (the empty text for an anchor without one), or nullopt when only
  // its content is written.
  std::optional<std::string> link_href(const Token& t) const {
    const std::string* href = attr_value(t, "href");
    if (!href) return std::string();
    if (o_.addresses && o_.addresses->link) return o_.addresses->link(*href);
    if (d_ != Dialect::Xhtml5 && href->starts_with("#"))
      return "#" + common::xml_name::to_name(std::string_view(*href).substr(1));
    return *href;
  }

  // Whether a tag without partner is written as text: one that names no HTML element.
  bool writes_stray(const Token& t) const {
    if (t.lname.empty()) return false;
    return !find_rule(t.lname) && !in(kDropped, t.lname) && !in(kOtherHtml, t.lname) && !is_custom_name(t.lname) &&
           !is_void_name(t.lname);
  }

  void emit_children(std::size_t node, const Ctx& ctx) {
    bool top = top_;
    top_ = false;
    for (std::size_t c : nodes_[node].children) emit(c, ctx);
    top_ = top;
  }
  // Children written in the parent's context: the tags are gone, the level stays.
  void unwrap(std::size_t node, const Ctx& ctx) {
    for (std::size_t c : nodes_[node].children) emit(c, ctx);
  }

  // An element left out with its content: the other inlines it encloses go too.
  void hide(std::size_t node) {
    if (!is_leaf_element(node) && nodes_[node].end >= 0) {
      const std::uint32_t first = tok(node).piece, last = tokens[static_cast<std::size_t>(nodes_[node].end)].piece;
      for (std::uint32_t p = first; p < last; ++p) hidden_[p] = 1;
    }
  }

  void mark_inline() {
    if (top_) top_inline_ = true;
  }

  void emit(std::size_t node, const Ctx& ctx) {
    const Token& t = tok(node);
    switch (t.kind) {
      case Tok::Opaque: mark_inline(); return;
      case Tok::Comment:
        if (t.comment_ok && d_ != Dialect::Text) {
          put(t.piece, "<!--");
          put(t.piece, t.text);
          put(t.piece, "-->");
        }
        return;
      case Tok::Text:
        if (text_allowed(ctx) || ctx.blocks_only || d_ == Dialect::Text) {
          if (!is_blank(t.text)) mark_inline();
          put_text(t.piece, t.text);
        } else if (is_blank(t.text)) {
          put(t.piece, t.text);
        }
        return;
      case Tok::End:
        stray(t, ctx);
        return;
      case Tok::Start: break;
    }
    if (!is_element(node)) {
      stray(t, ctx);
      return;
    }
    if (ctx.content == Content::Math || ctx.content == Content::Svg) {
      foreign(node, ctx);
      return;
    }
    if (in(kDropped, t.lname)) {
      hide(node);
      return;
    }
    const Rule* r = find_rule(t.lname);
    if (!r) {
      if (is_custom_name(t.lname) || in(kOtherHtml, t.lname) || is_void_name(t.lname)) {
        unwrap(node, ctx);
        return;
      }
      // Not HTML: the tags are the author's text.
      stray(t, ctx);
      unwrap(node, ctx);
      if (nodes_[node].end >= 0) stray(tokens[static_cast<std::size_t>(nodes_[node].end)], ctx);
      return;
    }
    if (r->content == Content::Math || r->content == Content::Svg) {
      math_or_svg(node, *r, ctx);
      return;
    }
    auto f = form(*r);
    if (!f || d_ == Dialect::Text || !allowed_in(*f, t.lname, ctx) || !keeps(node)) {
      if (t.lname == "img") {
        picture_text(node, ctx);
        return;
      }
      if (t.lname == "br" && d_ != Dialect::Text && text_allowed(ctx)) {
        put(t.piece, " ");  // a line break where none may stand: the words stay apart
        return;
      }
      unwrap(node, ctx);
      return;
    }
    element(node, *f, ctx);
  }

  void stray(const Token& t, const Ctx& ctx) {
    if (!writes_stray(t) || ctx.content == Content::Math || ctx.content == Content::Svg) return;
    if (!text_allowed(ctx) && !ctx.blocks_only && d_ != Dialect::Text) return;
    mark_inline();
    put_text(t.piece, t.source);
  }

  // A picture that is not written: its description, as a link to it where the address may be
  // linked and no link is open.
  void picture_text(std::size_t node, const Ctx& ctx) {
    const Token& t = tok(node);
    if (!text_allowed(ctx) && d_ != Dialect::Text) return;
    const std::string* alt = attr_value(t, "alt");
    const std::string* src = attr_value(t, "src");
    std::string text = alt ? std::string(trim(*alt)) : std::string();
    std::optional<std::string> href;
    if (src && d_ != Dialect::Text && !ctx.in_link && o_.addresses && o_.addresses->link &&
        o_.addresses->picture)
      href = o_.addresses->link(*src);
    if (href && !href->empty()) {
      mark_inline();
      put(t.piece, "<a href=\"");
      append_escaped(out_[t.piece], *href, true);
      put(t.piece, "\">");
      put_text(t.piece, text.empty() ? *src : text);
      put(t.piece, "</a>");
      return;
    }
    if (text.empty()) return;
    mark_inline();
    put_text(t.piece, text);
  }

  void element(std::size_t node, const Form& f, const Ctx& ctx) {
    const Token& t = tok(node);
    const Node& n = nodes_[node];
    if (f.cat == Cat::Inline) mark_inline();
    std::string& o = out_[t.piece];
    o.push_back('<');
    o.append(f.name);
    write_attributes(o, t, f);
    if (f.content == Content::Void) {
      o.append(" />");
      return;
    }
    o.push_back('>');
    Ctx inner;
    inner.content = f.content;
    inner.in_link = ctx.in_link || t.lname == "a";
    inner.in_pre = ctx.in_pre || f.name == "pre";
    if (f.name == "blockquote" && d_ == Dialect::Xhtml11) inner.blocks_only = true;
    emit_children(node, inner);
    const Token& end = tokens[static_cast<std::size_t>(n.end)];
    if (t.lname == "a")
      for (std::uint32_t p = t.piece; p < end.piece; ++p) link_open_[p] = 1;
    std::string& e = out_[end.piece];
    e.append("</");
    e.append(f.name);
    e.push_back('>');
  }

  void write_attributes(std::string& o, const Token& t, const Form& f) {
    std::vector<std::string> seen;
    auto write = [&](std::string_view name, std::string_view value) {
      for (const auto& s : seen)
        if (s == name) return;
      seen.emplace_back(name);
      o.push_back(' ');
      o.append(name);
      o.append("=\"");
      append_escaped(o, value, true);
      o.push_back('"');
    };
    const bool has_id = has_attr(t, "id");
    std::string cls(f.cls);
    for (const auto& a : t.attrs) {
      std::string name = lower(a.name);
      if (name == "class" && !cls.empty()) {
        std::string_view v = trim(a.value);
        if (!v.empty()) {
          cls.push_back(' ');
          cls.append(v);
        }
        continue;
      }
      if (name == "name" && t.lname == "a" && !has_id) name = "id";  // an anchor's name is its id in XML
      if (name == "href" && t.lname == "a") {
        if (auto href = link_href(t); href && !href->empty()) write("href", *href);
        continue;
      }
      if (name == "src" && t.lname == "img") {
        if (auto src = picture_src(t)) write("src", *src);
        continue;
      }
      const AttrRule* rule = find_attr(f.name, name);
      if (!rule && name.starts_with("data-") && d_ == Dialect::Xhtml5 && common::xml_name::is_name(name))
        rule = find_attr("*", "class");  // free text
      if (!rule || !(rule->dialects & bit_)) {
        if (name == "lang" && d_ == Dialect::Xhtml11 && !trim(a.value).empty()) write("xml:lang", trim(a.value));
        continue;
      }
      if (auto v = checked_value(*rule, name, a.value, d_, o_.addresses != nullptr)) write(name, *v);
    }
    if (!cls.empty()) write("class", cls);
    if (t.lname == "img" && !has_attr_named(t, "alt")) write("alt", "");
  }

  static bool has_attr_named(const Token& t, std::string_view name) {
    for (const auto& a : t.attrs)
      if (lower(a.name) == name) return true;
    return false;
  }

  // MathML and SVG: in their own namespaces where the pages take them; elsewhere the formula's
  // text, and no picture.
  void math_or_svg(std::size_t node, const Rule& r, const Ctx& ctx) {
    const Token& t = tok(node);
    const bool math = r.content == Content::Math;
    // EPUB 2 takes SVG pictures in its pages too; XHTML 1.0 neither SVG nor MathML.
    const bool kept = d_ == Dialect::Xhtml5 || (!math && d_ == Dialect::Xhtml11);
    if (!kept || !allowed_in(Form{t.lname, {}, Cat::Inline, r.content}, t.lname, ctx) || !text_allowed(ctx)) {
      if (math) formula_text(node, ctx);
      else hide(node);
      return;
    }
    mark_inline();
    std::string& o = out_[t.piece];
    o.push_back('<');
    o.append(t.lname);
    o.append(" xmlns=\"");
    o.append(math ? kMathNamespace : kSvgNamespace);
    o.push_back('"');
    if (!math) {
      o.append(" xmlns:xlink=\"");
      o.append(kXlinkNamespace);
      o.push_back('"');
    }
    foreign_attributes(o, t);
    if (is_leaf_element(node)) {
      o.append(" />");
      return;
    }
    o.push_back('>');
    Ctx inner;
    inner.content = r.content;
    emit_children(node, inner);
    std::string& e = out_[tokens[static_cast<std::size_t>(nodes_[node].end)].piece];
    e.append("</");
    e.append(t.lname);
    e.push_back('>');
  }

  // The text of a formula, without its annotations (a TeX source would repeat it).
  void formula_text(std::size_t node, const Ctx& ctx) {
    for (std::size_t c : nodes_[node].children) {
      const Token& ct = tok(c);
      if (is_element(c)) {
        if (ct.lname == "annotation" || ct.lname == "annotation-xml") {
          hide(c);
          continue;
        }
        formula_text(c, ctx);
      } else if (ct.kind == Tok::Text || ct.kind == Tok::Opaque) {
        emit(c, ctx);
      }
    }
  }

  void foreign(std::size_t node, const Ctx& ctx) {
    const Token& t = tok(node);
    if (!common::xml_name::is_name(t.name) || t.lname == "script" || t.lname == "style" ||
        t.lname == "foreignobject") {
      hide(node);
      return;
    }
    std::string& o = out_[t.piece];
    o.push_back('<');
    o.append(t.name);
    foreign_attributes(o, t);
    if (is_leaf_element(node)) {
      o.append(" />");
      return;
    }
    o.push_back('>');
    emit_children(node, ctx);
    std::string& e = out_[tokens[static_cast<std::size_t>(nodes_[node].end)].piece];
    e.append("</");
    e.append(t.name);
    e.push_back('>');
  }

  void foreign_attributes(std::string& o, const Token& t) {
    std::vector<std::string_view> seen;
    for (const auto& a : t.attrs) {
      std::string_view name = a.name;
      std::string lname = lower(name);
      if (lname.starts_with("on") || lname == "xmlns" || lname.starts_with("xmlns:")) continue;
      std::size_t colon = name.find(':');
      if (colon != std::string_view::npos) {
        std::string_view prefix = name.substr(0, colon);
        if (!(prefix == "xlink" || prefix == "xml") || !common::xml_name::is_name(name.substr(colon + 1))) continue;
      } else if (!common::xml_name::is_name(name)) {
        continue;
      }
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      o.push_back(' ');
      o.append(name);
      o.append("=\"");
      std::string_view v = a.value;
      if (lname == "href" || lname == "xlink:href") {
        // Only fragments and pictures packaged beside the page: no script, no remote fetch.
        if (!v.starts_with("#")) v = {};
      }
      append_escaped(o, v, true);
      o.push_back('"');
    }
  }
};

void tokenize_into(std::vector<Token>& tokens, std::string_view html, std::uint32_t piece) {
  Tokenizer(tokens, piece).run(html);
}

// The work of block() and inlines(), on a stack with room for the nesting kMaxDepth allows.
std::string block_on_stack(std::string_view html, const Options& options) {
  Sanitizer s(options, 1);
  tokenize_into(s.tokens, html, 0);
  s.build();
  Ctx ctx;
  ctx.content = Content::Flow;
  ctx.in_link = options.in_link;
  bool bare = s.emit_top(ctx);
  std::string out = std::move(s.out()[0]);
  if (bare && options.blocks_only && options.dialect != Dialect::Text) out = "<div>" + out + "</div>";
  return out;
}

InlineRun inlines_on_stack(const std::vector<Piece>& pieces, const Options& options) {
  Sanitizer s(options, pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].content_before) {
      Token t;
      t.kind = Tok::Opaque;
      t.piece = static_cast<std::uint32_t>(i);
      s.tokens.push_back(std::move(t));
    }
    tokenize_into(s.tokens, pieces[i].html, static_cast<std::uint32_t>(i));
  }
  s.build();
  Ctx ctx;
  ctx.content = Content::Phrasing;
  ctx.in_link = options.in_link;
  s.emit_top(ctx);
  return InlineRun{std::move(s.out()), std::move(s.link_open()), std::move(s.hidden())};
}

}  // namespace

std::string id_for(std::string_view id, Dialect dialect) {
  if (dialect == Dialect::Xhtml5) {
    if (std::none_of(id.begin(), id.end(), is_blank_char)) return std::string(id);
    std::string out(id);
    for (char& c : out)
      if (is_blank_char(c)) c = '_';
    return out;
  }
  return common::xml_name::to_name(id);
}

std::string block(std::string_view html, const Options& options) {
  return brenk_core::stack::grow([&] { return block_on_stack(html, options); });
}

InlineRun inlines(const std::vector<Piece>& pieces, const Options& options) {
  return brenk_core::stack::grow([&] { return inlines_on_stack(pieces, options); });
}

void for_each_id(std::string_view xml, const std::function<void(std::string_view)>& fn) {
  std::vector<Token> tokens;
  tokenize_into(tokens, xml, 0);
  for (const Token& t : tokens) {
    if (t.kind != Tok::Start) continue;
    for (const auto& a : t.attrs)
      if (a.name == "id" && !a.value.empty()) fn(a.value);
  }
}

std::optional<std::pair<std::string, std::string>> attribute(std::string_view element, std::string_view name,
                                                            std::string_view value, Dialect dialect) {
  static constexpr std::array<std::string_view, 10> kEvents{{
      "onclick", "ondblclick", "onkeydown", "onkeypress", "onkeyup", "onmousedown", "onmousemove", "onmouseout",
      "onmouseover", "onmouseup",
  }};
  static_assert(sorted_names(kEvents));
  if (dialect == Dialect::Text) return std::nullopt;
  if (dialect != Dialect::Xhtml5 && in(kEvents, name)) return std::pair{std::string(name), std::string(value)};
  const AttrRule* rule = find_attr(element, name);
  if (!rule || !(rule->dialects & bit(dialect))) {
    if (name == "lang" && dialect == Dialect::Xhtml11 && !trim(value).empty())
      return std::pair{std::string("xml:lang"), std::string(trim(value))};
    return std::nullopt;
  }
  if (auto v = checked_value(*rule, name, value, dialect, false)) return std::pair{std::string(name), std::move(*v)};
  return std::nullopt;
}

bool is_line_break(std::string_view html) {
  html = trim(html);
  if (html.size() < 4 || html.front() != '<' || html.back() != '>') return false;
  std::string_view inner = html.substr(1, html.size() - 2);
  if (inner.size() < 2 || lower(inner.substr(0, 2)) != "br") return false;
  inner.remove_prefix(2);
  inner = trim(inner);
  return inner.empty() || inner == "/";
}

}  // namespace brenk_writers::html::raw_xml
