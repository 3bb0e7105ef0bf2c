/*
 * Recognises block markers at a position in one line and steps over blanks while keeping a display
 * column with tab stops every four columns. The recognisers are const: they report what they find,
 * with widths in bytes, and leave pos for the caller to move. list_marker_at picks a branch by the
 * first byte and passes letters, digits and examples on to helpers that other branches share. List
 * and definition markers count only when a blank or the end of the line follows them.
 */
#include "readers/commonmark/cursor.hpp"

#include "readers/roman.hpp"

namespace brenk_readers::commonmark::cursor {

namespace {

// Nine digits keep every list number within 32 bits.
constexpr std::size_t kMaxEnumDigits = 9;

bool cur_blank(char c) { return c == ' ' || c == '\t'; }
// A '\n' is neither end nor blank here, although blank_from stops at one, so a marker directly
// followed by '\n' is not accepted.
bool cur_end_or_blank(std::string_view s, std::size_t i) { return i >= s.size() || cur_blank(s[i]); }
bool cur_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool cur_lower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// A position at or past the end counts as blank, so callers may pass the offset just after a
// marker without checking it.
bool Cursor::blank_from(std::size_t position) const {
  for (std::size_t i = position; i < line.size(); ++i) {
    if (line[i] == '\n') return true;
    if (!cur_blank(line[i])) return false;
  }
  return true;
}

bool Cursor::rest_blank() const { return blank_from(pos); }

void Cursor::advance() {
  if (pos >= line.size()) return;
  // A tab goes to the next multiple of four: from column 5 it adds 3, from column 8 it adds 4. Any
  // other byte adds one, so a multi-byte character counts once per byte.
  if (line[pos] == '\t') column += 4 - column % 4;
  else ++column;
  ++pos;
}

void Cursor::advance_columns() {
  // The target is relative to the current column, not a tab stop, and a tab may overshoot it: from
  // column 3 with target 6, two tabs end at column 8.
  std::size_t target = column + 4;
  while (pos < line.size() && column < target && cur_blank(line[pos])) advance();
}

std::size_t Cursor::measure_indent() const {
  // Counting starts at the real column because a tab's width depends on it: a tab at column 2
  // measures 2, not 4.
  std::size_t col = column;
  for (std::size_t i = pos; i < line.size() && cur_blank(line[i]); ++i)
    col = line[i] == '\t' ? col + 4 - col % 4 : col + 1;
  return col - column;
}

// A tab is taken whole, so asking for 1 column at column 0 before a tab moves to column 4. Callers
// that need the exact amount must compare column before and after.
void Cursor::consume_columns(std::size_t n) {
  std::size_t target = column + n;
  while (pos < line.size() && column < target && cur_blank(line[pos])) advance();
}

void Cursor::skip_blanks() {
  while (pos < line.size() && cur_blank(line[pos])) advance();
}

// Blanks may stand anywhere between the markers, so "- - -" passes, while "--*" mixes two and
// fails.
bool Cursor::thematic_break() const {
  char marker = 0;
  int count = 0;
  for (std::size_t i = pos; i < line.size(); ++i) {
    char c = line[i];
    if (cur_blank(c)) continue;
    if (c != '*' && c != '-' && c != '_') return false;
    if (marker == 0) marker = c;
    else if (c != marker) return false;
    ++count;
  }
  return count >= 3;
}

// One '=' or '-' is enough, but the run must be unbroken: "== =" fails. The result is the heading
// level. "---" also satisfies thematic_break, so the caller has to decide which applies.
std::optional<int> Cursor::setext_underline() const {
  std::size_t i = pos;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '=' && line[i] != '-')) return std::nullopt;
  char c = line[i];
  while (i < line.size() && line[i] == c) ++i;
  if (!blank_from(i)) return std::nullopt;
  return c == '=' ? 1 : 2;
}

DefinitionMarker Cursor::definition_marker_at() const {
  if (pos >= line.size() || (line[pos] != ':' && line[pos] != '~')) return DefinitionMarker::None;
  if (!cur_end_or_blank(line, pos + 1)) return DefinitionMarker::None;
  return blank_from(pos + 1) ? DefinitionMarker::Empty : DefinitionMarker::WithContent;
}

// Does not look at the byte after the body; callers check the delimiter. For "Iv." the run stops
// after "I", and the caller then rejects the 'v'.
std::optional<std::tuple<std::int64_t, ListNumberStyle, std::size_t>> parse_enum_body(
    std::string_view line, std::size_t position) {
  if (position >= line.size()) return std::nullopt;
  char c = line[position];
  if (c >= '0' && c <= '9') {
    std::size_t i = position;
    std::int64_t value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      // Tested before the digit is added, so a tenth digit rejects the whole number instead of
      // cutting it short; the largest value is 999999999.
      if (i - position == kMaxEnumDigits) return std::nullopt;
      value = value * 10 + (line[i] - '0');
      ++i;
    }
    return std::make_tuple(value, ListNumberStyle::Decimal, i - position);
  }
  bool upper = cur_upper(c);
  if (!upper && !cur_lower(c)) return std::nullopt;
  std::size_t i = position;
  while (i < line.size() && (upper ? cur_upper(line[i]) : cur_lower(line[i]))) ++i;
  std::size_t len = i - position;
  // A single letter is alphabetic except i and I, so "c" gives 3 and not the Roman 100. Longer
  // runs must be Roman numerals, such as "iv" for 4.
  if (len == 1) {
    if (c == 'i') return std::make_tuple(std::int64_t{1}, ListNumberStyle::LowerRoman, len);
    if (c == 'I') return std::make_tuple(std::int64_t{1}, ListNumberStyle::UpperRoman, len);
    return std::make_tuple(std::int64_t{upper ? c - 'A' + 1 : c - 'a' + 1},
                           upper ? ListNumberStyle::UpperAlpha : ListNumberStyle::LowerAlpha, len);
  }
  auto v = roman::roman_value_strict(line.substr(position, len));
  if (!v) return std::nullopt;
  return std::make_tuple(std::int64_t{*v},
                         upper ? ListNumberStyle::UpperRoman : ListNumberStyle::LowerRoman, len);
}

std::optional<ListMarker> Cursor::enumerator_at(std::size_t position) const {
  auto body = parse_enum_body(line, position);
  if (!body) return std::nullopt;
  auto [value, style, len] = *body;
  std::size_t d = position + len;
  if (d >= line.size()) return std::nullopt;
  ListNumberDelimiter delim;
  if (line[d] == ')') delim = ListNumberDelimiter::OneParen;
  else if (line[d] == '.') delim = ListNumberDelimiter::Period;
  else return std::nullopt;
  if (!cur_end_or_blank(line, d + 1)) return std::nullopt;
  bool rest_blank = blank_from(d + 1);
  // A single capital with a period looks like an initial, so text after it must be set off by a
  // tab or two blanks: "B. Russell" is no list item, "B.  Russell" is. "B) x" and "II. x" are not
  // held to this.
  if (delim == ListNumberDelimiter::Period && len == 1 &&
      (style == ListNumberStyle::UpperAlpha || style == ListNumberStyle::UpperRoman) &&
      !rest_blank) {
    bool ok = d + 1 < line.size() &&
              (line[d + 1] == '\t' ||
               (line[d + 1] == ' ' && d + 2 < line.size() && cur_blank(line[d + 2])));
    if (!ok) return std::nullopt;
  }
  ListMarker m;
  m.start = value;
  m.width = len + 1;
  m.single_letter = len == 1 && style != ListNumberStyle::Decimal;
  m.empty = rest_blank;
  m.delimiter = delim;
  m.style = style;
  m.marker = line[d];
  return m;
}

// The label may be empty, with length 0. The position must not exceed the line's size, or substr
// throws.
std::pair<std::string, std::size_t> parse_example_label(std::string_view line,
                                                        std::size_t position) {
  std::size_t i = position;
  while (i < line.size()) {
    char c = line[i];
    if (cur_upper(c) || cur_lower(c) || (c >= '0' && c <= '9') || c == '_' || c == '-') ++i;
    else break;
  }
  return {std::string(line.substr(position, i - position)), i - position};
}

// The after argument is the offset just past the delimiter, and width runs from pos: "(@ab) x" at
// 0 has after 5 and width 5. An empty label leaves the label unset.
std::optional<ListMarker> Cursor::example_marker(ListNumberDelimiter delimiter, std::string label,
                                                 std::size_t after) const {
  if (!cur_end_or_blank(line, after)) return std::nullopt;
  ListMarker m;
  if (!label.empty()) m.label = std::move(label);
  m.start = 1;
  m.width = after - pos;
  m.style = ListNumberStyle::Example;
  m.delimiter = delimiter;
  m.empty = blank_from(after);
  m.marker = '@';
  return m;
}

// Requires "(@" at pos, which list_marker_at has checked; this keeps pos + 2 within the line.
std::optional<ListMarker> Cursor::example_marker_paren() const {
  auto [label, len] = parse_example_label(line, pos + 2);
  std::size_t close = pos + 2 + len;
  if (close >= line.size() || line[close] != ')') return std::nullopt;
  return example_marker(ListNumberDelimiter::TwoParens, std::move(label), close + 1);
}

std::optional<ListMarker> Cursor::list_marker_at(bool fancy, bool example, bool hash) const {
  if (pos >= line.size()) return std::nullopt;
  char c = line[pos];
  if (c == '#') {
    // Either flag admits "#." and "#)", whereas "(#)" below needs fancy.
    if (!fancy && !hash) return std::nullopt;
    if (pos + 1 >= line.size()) return std::nullopt;
    ListNumberDelimiter delim;
    if (line[pos + 1] == '.') delim = ListNumberDelimiter::DefaultDelim;
    else if (line[pos + 1] == ')') delim = ListNumberDelimiter::OneParen;
    else return std::nullopt;
    if (!cur_end_or_blank(line, pos + 2)) return std::nullopt;
    ListMarker m;
    m.width = 2;
    m.hash = true;
    m.delimiter = delim;
    m.empty = blank_from(pos + 2);
    m.marker = '#';
    return m;
  }
  if (c == '(') {
    // Comes before the fancy test so that examples work without fancy lists.
    if (example && pos + 1 < line.size() && line[pos + 1] == '@') return example_marker_paren();
    if (!fancy) return std::nullopt;
    if (line.substr(pos, 3) == "(#)" && cur_end_or_blank(line, pos + 3)) {
      ListMarker m;
      m.width = 3;
      m.hash = true;
      m.delimiter = ListNumberDelimiter::TwoParens;
      m.empty = blank_from(pos + 3);
      m.marker = '(';
      return m;
    }
    auto body = parse_enum_body(line, pos + 1);
    if (!body) return std::nullopt;
    auto [value, style, len] = *body;
    std::size_t close = pos + 1 + len;
    if (close >= line.size() || line[close] != ')') return std::nullopt;
    if (!cur_end_or_blank(line, close + 1)) return std::nullopt;
    ListMarker m;
    m.start = value;
    m.width = len + 2;
    m.delimiter = ListNumberDelimiter::TwoParens;
    m.style = style;
    m.single_letter = len == 1 && style != ListNumberStyle::Decimal;
    m.empty = blank_from(close + 1);
    m.marker = '(';
    return m;
  }
  if (c == '*' || c == '+' || c == '-') {
    // A line of three or more '*' or '-' with only blanks between is left to thematic_break: "* *
    // *" gives no marker, "* * x" does. '+' cannot form a break and skips the test.
    if (c != '+') {
      int count = 0;
      bool only = true;
      for (std::size_t i = pos; i < line.size(); ++i) {
        if (line[i] == c) ++count;
        else if (!cur_blank(line[i])) { only = false; break; }
      }
      if (only && count >= 3) return std::nullopt;
    }
    if (!cur_end_or_blank(line, pos + 1)) return std::nullopt;
    ListMarker m;
    m.width = 1;
    m.bullet = true;
    m.empty = blank_from(pos + 1);
    m.marker = c;
    return m;
  }
  if (c == '@') {
    if (!example) return std::nullopt;
    auto [label, len] = parse_example_label(line, pos + 1);
    std::size_t d = pos + 1 + len;
    if (d >= line.size()) return std::nullopt;
    ListNumberDelimiter delim;
    if (line[d] == '.') delim = ListNumberDelimiter::Period;
    else if (line[d] == ')') delim = ListNumberDelimiter::OneParen;
    else return std::nullopt;
    return example_marker(delim, std::move(label), d + 1);
  }
  // Digits are accepted without fancy; letters need it, or a line starting "a) " would open a
  // list.
  if ((c >= '0' && c <= '9') || (fancy && (cur_upper(c) || cur_lower(c)))) return enumerator_at(pos);
  return std::nullopt;
}

}  // namespace brenk_readers::commonmark::cursor
