/*
 * Decides from the characters of a line, and where needed from its neighbours, which construct it
 * opens and where its content starts. The functions keep no state: a recognizer answers none when
 * the line does not fit, and otherwise gives what the caller needs, such as a name and a column.
 * Columns count characters, not bytes, because the callers cut lines by characters. The extent
 * functions turn a start line into an index one past the end, and explicit_body then cuts the
 * lines between into a body ready for block parsing.
 */
#include "readers/rst/markers.hpp"

#include <algorithm>
#include <limits>

#include "readers/roman.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst::markers {

namespace ast = brenk_ast::ast;
namespace u8 = brenk_base::utf8;
using ast::ListNumberDelimiter;
using ast::ListNumberStyle;

namespace {

// Plain range tests do not depend on the locale, and bytes of multi-byte UTF-8 characters match
// none of them.
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char c) { return ascii_letter(c) || ascii_digit(c); }

}  // namespace

// The four ranges are the printable ASCII characters around the digits and letters. Space and
// everything above 0x7E are excluded.
bool is_adornment_punct(char32_t c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Returns the repeated character of a line that consists of one punctuation character, ignoring
// outer white space. There is no minimum length: "-" gives '-', while "- -" gives none.
std::optional<char> adornment_char(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || !is_adornment_punct(static_cast<unsigned char>(t[0]))) return std::nullopt;
  for (char c : t)
    if (c != t[0]) return std::nullopt;
  return t[0];
}

// Separates citations from footnotes: "12", "#", "*" and "#note" are footnote labels, "Ref1" is a
// citation.
bool is_citation_label(std::string_view label) {
  // all_of holds for an empty label too, so the index at the end is reached with at least one
  // character.
  if (std::all_of(label.begin(), label.end(), ascii_digit)) return false;
  if (char_count(label) == 1) return label != "#" && label != "*";
  return label[0] != '#';
}

std::optional<std::string> directive_name(std::string_view r) {
  // The first "::" ends the name, so "image:: a.png" gives "image". A space before it, as in "see
  // a::b", makes the text no directive.
  std::size_t p = r.find("::");
  if (p == std::string_view::npos || p == 0) return std::nullopt;
  std::string name;
  for (char c : r.substr(0, p)) {
    if (!(ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == ':' || c == '_'))
      return std::nullopt;
    name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return name;
}

// Tests run from the most specific marker to the least; after ".." whatever fits no other kind is
// a comment.
std::optional<Explicit> classify_explicit(std::string_view line) {
  std::string_view t = trim_start(line);
  if (char_count(t) < 2) return std::nullopt;
  if (t == "__" || t.substr(0, 3) == "__ ") return Explicit{ExplicitKind::AnonymousTarget, {}};
  if (!(t == ".." || t.substr(0, 3) == ".. ")) return std::nullopt;
  std::string_view r = trim_start(t.substr(2));
  if (r.empty()) return Explicit{ExplicitKind::Comment, {}};
  // Must precede the test for a single '_', which would otherwise take ".. __: target" as a named
  // target.
  if (r.substr(0, 2) == "__") return Explicit{ExplicitKind::AnonymousTarget, {}};
  if (r[0] == '[') {
    std::size_t close = r.find(']', 1);
    // A bracket that is not closed, or an empty "[]", makes a comment. For "[12] text" close is 3
    // and the label is "12".
    if (close == std::string_view::npos || close == 1) return Explicit{ExplicitKind::Comment, {}};
    std::string label(r.substr(1, close - 1));
    // A label is a name: with white space in it the line is a comment.
    if (split_words(label).size() != 1 || trim(label).size() != label.size())
      return Explicit{ExplicitKind::Comment, {}};
    bool cit = is_citation_label(label);
    return Explicit{cit ? ExplicitKind::Citation : ExplicitKind::Footnote, std::move(label)};
  }
  if (r[0] == '_') return Explicit{ExplicitKind::HyperlinkTarget, {}};
  if (r[0] == '|') return Explicit{ExplicitKind::Substitution, {}};
  // Comes after the tests on the first character because '_' is also allowed in directive names.
  if (auto name = directive_name(r)) return Explicit{ExplicitKind::Directive, std::move(*name)};
  return Explicit{ExplicitKind::Comment, {}};
}

// Line i itself is not tested, so the result is at least i + 1, even on the last line.
std::size_t indented_block_end(const Lines& lines, std::size_t i, std::size_t indent) {
  std::size_t end = i + 1;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    if (is_blank(lines[k])) continue;
    if (indent_of(lines[k]) <= indent) break;
    end = k + 1;
  }
  return end;
}

std::size_t explicit_extent(const Lines& lines, std::size_t i) {
  // Text directly under the ".." does not meet this test and is taken as the body by the call
  // below.
  if (trim(lines[i]) == ".." && (i + 1 >= lines.size() || is_blank(lines[i + 1]))) return i + 1;
  return indented_block_end(lines, i, indent_of(lines[i]));
}

// The result i + 1 means no literal block. A real one ends at i + 3 or later, since a blank line
// and at least one literal line follow line i.
std::size_t literal_block_end(const Lines& lines, std::size_t i, std::size_t text_indent) {
  const std::size_t n = lines.size();
  std::string_view t = trim_end(lines[i]);
  if (t.size() < 2 || t.substr(t.size() - 2) != "::" || i + 1 >= n || !is_blank(lines[i + 1])) return i + 1;
  std::size_t s = i + 1;
  while (s < n && is_blank(lines[s])) ++s;
  if (s == n) return i + 1;
  const std::size_t q = indent_of(lines[s]);
  // The indented form may contain blank lines and runs until text returns to text_indent or less.
  if (q > text_indent) return indented_block_end(lines, s, text_indent);
  std::string_view first = trim_start(lines[s]);
  // Text at the paragraph's own indentation qualifies only when it starts with punctuation; text
  // indented less does not qualify.
  if (q < text_indent || !is_adornment_punct(static_cast<unsigned char>(first[0]))) return i + 1;
  std::size_t end = s;
  // The quoted form ends at a blank line, another indentation or another first character: after ">
  // a" and "> b" a line "c" is outside.
  while (end < n && !is_blank(lines[end]) && indent_of(lines[end]) == q && trim_start(lines[end])[0] == first[0])
    ++end;
  return end;
}

Lines explicit_body(const Lines& lines, std::size_t s, std::size_t e, std::size_t skip) {
  Lines out;
  if (s < lines.size()) {
    std::string_view rest = drop_chars(lines[s], skip);
    // When nothing follows the marker, no empty first line is added and the body starts with the
    // next line.
    if (!is_blank(rest)) out.push_back(trim_start(rest));
  }
  e = std::min(e, lines.size());
  std::size_t m = std::numeric_limits<std::size_t>::max();
  // The first line is left out of the minimum because its text stands behind the marker. With
  // lines indented by 4 and 2 the minimum is 2, and the first of them keeps two spaces.
  for (std::size_t k = s + 1; k < e; ++k)
    if (!is_blank(lines[k])) m = std::min(m, indent_of(lines[k]));
  // No non-blank line was found, so the largest value must not be used as an indentation.
  if (m == std::numeric_limits<std::size_t>::max()) m = 0;
  for (std::size_t k = s + 1; k < e; ++k)
    out.push_back(is_blank(lines[k]) ? std::string_view{} : dedent(lines[k], m));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Returns the column of the text after a bullet, which is also the indentation that later lines of
// the item need.
std::optional<std::size_t> bullet_content_col(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::size_t n;
  // n is the length in bytes, which is three for the non-ASCII bullets, while the column counts
  // the bullet as one character.
  char32_t c = u8::decode_at(line, 0, &n);
  if (!(c == '*' || c == '+' || c == '-' || c == 0x2022 || c == 0x2023 || c == 0x2043))
    return std::nullopt;
  // A bullet alone on its line opens an item without text on that line.
  if (n == line.size()) return 1;
  if (line[n] != ' ') return std::nullopt;
  std::size_t col = 2;
  // All spaces after the bullet belong to the marker: "-   a" gives 4.
  for (std::size_t i = n + 1; i < line.size() && line[i] == ' '; ++i) ++col;
  return col;
}

// Reads an optional '(', a token, its delimiter and at least one space. The token in the result is
// a view into line, so it must not outlive that text.
std::optional<Enumerator> enumerator(std::string_view line) {
  std::size_t i = 0;
  bool paren = !line.empty() && line[0] == '(';
  if (paren) i = 1;
  std::size_t start = i;
  while (i < line.size() && (line[i] == '#' || ascii_alnum(line[i]))) ++i;
  std::string_view tok = line.substr(start, i - start);
  if (tok.empty()) return std::nullopt;
  Enumerator e;
  e.token = tok;
  if (tok == "#") {
    e.start = 1;
    e.style = ListNumberStyle::DefaultStyle;
  } else if (std::all_of(tok.begin(), tok.end(), ascii_digit)) {
    std::uint64_t v = 0;
    for (char c : tok) {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Testing after each digit keeps v small enough that the next multiplication cannot overflow
      // 64 bits.
      if (v > 2147483647u) return std::nullopt;
    }
    e.start = static_cast<std::int32_t>(v);
    e.style = ListNumberStyle::Decimal;
  } else if (tok.size() == 1 && ascii_letter(tok[0]) && tok[0] != 'I' && tok[0] != 'i') {
    bool lower = tok[0] >= 'a';
    e.start = (lower ? tok[0] - 'a' : tok[0] - 'A') + 1;
    e.style = lower ? ListNumberStyle::LowerAlpha : ListNumberStyle::UpperAlpha;
  } else {
    auto v = roman::roman_value_loose_reverse(tok);
    // Values beyond the signed 32-bit start are no enumerator, as for decimal numbers.
    if (!v || *v > 2147483647u) return std::nullopt;
    e.start = static_cast<std::int32_t>(*v);
    // A token that is not entirely upper case is given the lower-case style.
    bool upper = std::all_of(tok.begin(), tok.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    e.style = upper ? ListNumberStyle::UpperRoman : ListNumberStyle::LowerRoman;
  }
  // A bare word or number at the end of the line has no delimiter and is no enumerator.
  if (i >= line.size()) return std::nullopt;
  char d = line[i];
  if (paren) {
    if (d != ')') return std::nullopt;
    e.delim = ListNumberDelimiter::TwoParens;
  } else if (d == '.') {
    e.delim = ListNumberDelimiter::Period;
  } else if (d == ')') {
    e.delim = ListNumberDelimiter::OneParen;
  } else {
    return std::nullopt;
  }
  // "#.", "#)" and "(#)" all end with the default delimiter, which is_auto relies on.
  if (tok == "#") e.delim = ListNumberDelimiter::DefaultDelim;
  ++i;
  // A space is required, so neither "1.5" nor a bare "1." is an enumerator.
  if (i >= line.size() || line[i] != ' ') return std::nullopt;
  // Further spaces widen the marker: "1.  x" has content column 4.
  ++i;
  while (i < line.size() && line[i] == ' ') ++i;
  e.content_col = i;  // the marker is ASCII: bytes are characters here
  return e;
}

namespace {

bool is_auto(ListNumberStyle s, ListNumberDelimiter d) {
  return s == ListNumberStyle::DefaultStyle && d == ListNumberDelimiter::DefaultDelim;
}

}  // namespace

// Tells whether a line can be a further item of a list with this style and delimiter. An automatic
// marker fits any list, and a list opened by one accepts any enumerator.
bool enum_compatible(std::string_view line, ListNumberStyle style, ListNumberDelimiter delim) {
  auto e = enumerator(line);
  if (!e) return false;
  bool list_auto = is_auto(style, delim);
  bool line_auto = is_auto(e->style, e->delim);
  if (e->style == style) return (list_auto || line_auto) ? true : e->delim == delim;
  if (list_auto || line_auto) return true;
  // The styles differ here, so just a single letter can be read in another way, and the delimiter
  // must still agree.
  if (e->delim != delim || e->token.size() != 1) return false;
  char c = e->token[0];
  // In a list opened by "i." the item "v." was read as alphabetic but is accepted as a Roman
  // digit; in one opened by "h." the item "i." is accepted as a letter.
  switch (style) {
    case ListNumberStyle::LowerRoman: return std::string_view("cdilmvx").find(c) != std::string_view::npos;
    case ListNumberStyle::UpperRoman: return std::string_view("CDILMVX").find(c) != std::string_view::npos;
    case ListNumberStyle::LowerAlpha: return c >= 'a' && c <= 'z';
    case ListNumberStyle::UpperAlpha: return c >= 'A' && c <= 'Z';
    default: return false;
  }
}

// Guards against ordinary text that happens to start like an item. "1. a" directly above an
// unindented "b" is rejected, as that line is neither deep enough nor a compatible enumerator.
bool item_well_formed(const Lines& lines, std::size_t j, std::size_t col, ListNumberStyle style,
                      ListNumberDelimiter delim) {
  if (j + 1 >= lines.size() || is_blank(lines[j + 1])) return true;
  if (indent_of(lines[j + 1]) >= col) return true;
  return enum_compatible(lines[j + 1], style, delim);
}

// Returns the name between the colons and the number of characters before the body.
std::optional<std::pair<std::string, std::size_t>> field_marker(std::string_view line) {
  if (line.size() < 2 || line[0] != ':' || line[1] == ':') return std::nullopt;
  for (std::size_t p = 2; p < line.size(); ++p) {
    if (line[p] != ':') continue;
    // A colon inside the name is passed over unless a space or the line end follows it: ":a:b: c"
    // gives the name "a:b" and column 6.
    if (p + 1 == line.size() || line[p + 1] == ' ') {
      std::string name(line.substr(1, p - 1));
      // p counts bytes, but the name may hold non-ASCII text, so the prefix is counted again in
      // characters.
      std::size_t col = p + 1 < line.size() ? char_count(line.substr(0, p + 2))
                                            : char_count(line);
      return std::make_pair(std::move(name), col);
    }
  }
  return std::nullopt;
}

namespace {

// One option with its argument, from i; returns the index after it or none.
std::optional<std::size_t> one_option(std::string_view s, std::size_t i) {
  std::size_t n = s.size();
  if (i + 1 < n && s[i] == '-' && s[i + 1] == '-') {
    std::size_t j = i + 2;
    while (j < n && (ascii_alnum(s[j]) || s[j] == '-')) ++j;
    // A bare "--" has no name and is no option.
    if (j == i + 2) return std::nullopt;
    i = j;
  } else if (i + 1 < n && (s[i] == '-' || s[i] == '/') && ascii_alnum(s[i + 1])) {
    i += 2;
  } else {
    return std::nullopt;
  }
  // No argument: the option ends at the comma or at the end of the text.
  if (i >= n || s[i] == ',') return i;
  auto arg_char = [&](std::size_t k) {
    return k < n && s[k] != ',' && !is_ws(static_cast<unsigned char>(s[k]));
  };
  if (s[i] == ' ' || s[i] == '=') {
    // A space or '=' promises an argument, so one must follow at once.
    if (!arg_char(i + 1)) return std::nullopt;
    std::size_t j = i + 1;
    while (j < n && s[j] != ',' && s[j] != ' ') ++j;
    return j;
  }
  // An argument may also be attached directly, as in "-ofile".
  std::size_t j = i;
  while (j < n && s[j] != ',' && s[j] != ' ') ++j;
  return j;
}

}  // namespace

// Splits the line at its first run of two spaces into options and description. "-h, --help  Show"
// gives "-h, --help" and column 12.
std::optional<std::pair<std::string, std::size_t>> option_marker(std::string_view line) {
  std::size_t pair = line.find("  ");
  std::string_view part;
  std::size_t desc_col;
  if (pair == std::string_view::npos) {
    part = trim_end(line);
    // Without such a run the whole line must be options, and the column at its end leaves the
    // first body line empty.
    desc_col = char_count(line);
  } else {
    part = trim_end(line.substr(0, pair));
    std::size_t k = pair;
    while (k < line.size() && line[k] == ' ') ++k;
    desc_col = char_count(line.substr(0, k));
  }
  if (part.empty()) return std::nullopt;
  std::size_t i = 0;
  while (true) {
    auto next = one_option(part, i);
    if (!next) return std::nullopt;
    i = *next;
    if (i >= part.size()) break;
    // Anything but ", " after an option rejects the line. In "-a b c" the argument is "b", and the
    // rest makes it ordinary text.
    if (part.substr(i, 2) != ", ") return std::nullopt;
    i += 2;
  }
  return std::make_pair(std::string(part), desc_col);
}

}  // namespace brenk_readers::rst::markers
