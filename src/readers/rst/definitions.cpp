/*
 * Gathers what the reader has to know before it meets a reference: targets without a name, note
 * bodies and substitution values. collect_definitions walks the lines, lets the markers helpers
 * classify an explicit construct and find its end, files the result in a Definitions and resumes
 * after that end. Note bodies stay raw lines, while a substitution is turned into its final text
 * or image at once. For that it uses the two value builders here, one with its own calendar
 * arithmetic and one for code points.
 */
#include "readers/rst/definitions.hpp"

#include <array>
#include <chrono>

#include "readers/rst/directive_options.hpp"
#include "readers/rst/inline_helpers.hpp"
#include "readers/rst/markers.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst::definitions {

namespace u8 = brenk_base::utf8;

namespace {

// Indexed by month minus one. The short forms are the first three bytes, which works because the
// names are ASCII.
constexpr std::array<std::string_view, 12> kMonthNames{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// Sunday comes first to match weekday 0 in DateParts.
constexpr std::array<std::string_view, 7> kWeekdayNames{
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Rounds towards minus infinity, where C++ division truncates towards zero: -1 / 4 gives 0, but
// the remainder is not zero and the signs differ, so the result is -1. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A value wider than width is written whole, never cut.
void pad(std::string& out, std::int64_t v, int width, char fill) {
  std::string digits = std::to_string(v);
  for (int k = static_cast<int>(digits.size()); k < width; ++k) out += fill;
  out += digits;
}

// Weekday of 31 December of year y, 0 being Sunday. For 2020 the sum is 2020 + 505 - 20 + 5 =
// 2510, and 2510 % 7 = 4, a Thursday. The second modulo keeps negative sums within 0 to 6.
std::int64_t p_of(std::int64_t y) {
  return ((y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400)) % 7 + 7) % 7;
}
// An ISO year has 53 weeks if it ends on a Thursday or starts on one; the latter shows as the year
// before ending on a Wednesday.
std::int64_t weeks_in(std::int64_t y) { return (p_of(y) == 4 || p_of(y - 1) == 3) ? 53 : 52; }

}  // namespace

// Returns the ISO year and the week, and that year can differ from the calendar year around New
// Year.
std::pair<std::int64_t, std::int64_t> DateParts::iso_week() const {
  std::int64_t d = weekday == 0 ? 7 : weekday;
  std::int64_t w = (ordinal - d + 10) / 7;  // ordinal >= 1 and d <= 7: never negative
  // 1 January 2021 is a Friday: (1 - 5 + 10) / 7 = 0, so it belongs to week 53 of 2020.
  if (w < 1) return {year - 1, weeks_in(year - 1)};
  // 30 December 2024 is a Monday with ordinal 365: 374 / 7 = 53, but 2024 has 52 weeks, so it is
  // week 1 of 2025.
  if (w > weeks_in(year)) return {year + 1, 1};
  return {year, w};
}

// Times before the epoch are clamped to it, so the divisions below see no negative values.
DateParts date_parts_from_seconds(std::int64_t secs) {
  if (secs < 0) secs = 0;
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  DateParts p;
  p.hour = rem / 3600;
  p.minute = rem % 3600 / 60;
  p.second = rem % 60;
  // Day 0, 1 January 1970, was a Thursday, hence the 4.
  p.weekday = (days + 4) % 7;
  // Days are recounted from 1 March of year 0, so that a leap day falls at the end of a counted
  // year. Day 0 gives doe 135080, yoe 369, y 1969, doy 306 and mp 10, which is 1 January 1970.
  std::int64_t z = days + 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  p.day = doy - (153 * mp + 2) / 5 + 1;
  p.month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the counted year that began the March before, so they belong to the
  // next calendar year.
  p.year = p.month <= 2 ? y + 1 : y;
  static constexpr std::array<int, 12> kBefore{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The table holds the days before each month of a common year; from March on a leap year adds
  // one. 1 March 2024 is 59 + 1 + 1 = 61.
  p.ordinal = kBefore[static_cast<std::size_t>(p.month - 1)] + p.day +
              ((p.month > 2 && is_leap(p.year)) ? 1 : 0);
  return p;
}

// Expands strftime-like letters by hand, so the English names do not depend on the locale.
std::string format_date(std::string_view pattern, const DateParts& t) {
  if (pattern.empty()) pattern = "%Y-%m-%d";
  std::string out;
  auto two = [&](std::int64_t v) { pad(out, v, 2, '0'); };
  // Hours 0 and 12 both read as 12, and 13 reads as 1.
  std::int64_t h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  std::string_view month = kMonthNames[static_cast<std::size_t>((t.month - 1) % 12)];
  std::string_view wday = kWeekdayNames[static_cast<std::size_t>(t.weekday % 7)];
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone percent sign at the end of the pattern stands for itself.
    if (i + 1 >= pattern.size()) {
      out += '%';
      break;
    }
    char k = pattern[++i];
    switch (k) {
      case 'Y': out += std::to_string(t.year); break;
      case 'y': two(((t.year % 100) + 100) % 100); break;
      case 'C': two(floor_div(t.year, 100)); break;
      case 'm': two(t.month); break;
      case 'd': two(t.day); break;
      case 'e': pad(out, t.day, 2, ' '); break;
      case 'j': pad(out, t.ordinal, 3, '0'); break;
      case 'H': two(t.hour); break;
      case 'k': pad(out, t.hour, 2, ' '); break;
      case 'I': two(h12); break;
      case 'l': pad(out, h12, 2, ' '); break;
      case 'M': two(t.minute); break;
      case 'S': two(t.second); break;
      case 'p': out += t.hour < 12 ? "AM" : "PM"; break;
      case 'P': out += t.hour < 12 ? "am" : "pm"; break;
      case 'B': out += month; break;
      case 'b':
      case 'h': out += month.substr(0, 3); break;
      case 'A': out += wday; break;
      case 'a': out += wday.substr(0, 3); break;
      case 'w': out += std::to_string(t.weekday); break;
      case 'u': out += std::to_string(t.weekday == 0 ? 7 : t.weekday); break;
      // Weeks start on Sunday and the days before the first one are week 0. Thursday 1 January
      // 1970 gives (1 + 6 - 4) / 7 = 0, Sunday the 4th gives 10 / 7 = 1.
      case 'U': two((t.ordinal + 6 - t.weekday) / 7); break;
      // The same count with weeks starting on Monday, so the weekday is first shifted to make
      // Monday 0.
      case 'W': two((t.ordinal + 6 - ((t.weekday + 6) % 7)) / 7); break;
      case 'V': two(t.iso_week().second); break;
      case 'G': out += std::to_string(t.iso_week().first); break;
      case 'g': two(((t.iso_week().first % 100) + 100) % 100); break;
      case 'F':
        out += std::to_string(t.year);
        out += '-';
        two(t.month);
        out += '-';
        two(t.day);
        break;
      case 'D':
        two(t.month);
        out += '/';
        two(t.day);
        out += '/';
        two(((t.year % 100) + 100) % 100);
        break;
      case 'R':
        two(t.hour);
        out += ':';
        two(t.minute);
        break;
      case 'T':
        two(t.hour);
        out += ':';
        two(t.minute);
        out += ':';
        two(t.second);
        break;
      case 'r':
        two(h12);
        out += ':';
        two(t.minute);
        out += ':';
        two(t.second);
        out += t.hour < 12 ? " AM" : " PM";
        break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '%': out += '%'; break;
      // An unknown letter keeps its percent sign, so the text comes out as written.
      default:
        out += '%';
        out += k;
    }
  }
  return out;
}

std::string format_date(std::string_view pattern) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  return format_date(pattern, date_parts_from_seconds(static_cast<std::int64_t>(secs)));
}

std::optional<char32_t> code_point(std::string_view digits) {
  // Eight hexadecimal digits fit in 32 bits, so v cannot overflow below.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  // Surrogates and values above U+10FFFF are not characters that UTF-8 can encode.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

// Words that are not a valid code point stay as written, and one space joins the results: "U+41
// and x42" becomes "A and B".
std::string unicode_chars(std::string_view text) {
  std::string out;
  bool first = true;
  for (const auto& tok : split_words(text)) {
    // Two dots start a comment that runs to the end of the text.
    if (tok == "..") break;
    std::optional<std::string_view> digits;
    std::string_view t(tok);
    if (t.size() > 3 && t.substr(0, 3) == "&#x" && t.back() == ';') {
      digits = t.substr(3, t.size() - 4);
    } else if (t.substr(0, 2) == "U+" || t.substr(0, 2) == "0x" || t.substr(0, 2) == "\\u" ||
               t.substr(0, 2) == "\\x") {
      digits = t.substr(2);
    } else if (!t.empty() && (t[0] == 'u' || t[0] == 'x')) {
      digits = t.substr(1);
    }
    if (!first) out += ' ';
    first = false;
    std::optional<char32_t> c = digits ? code_point(*digits) : std::nullopt;
    if (c) {
      // U+0000 would forge the reader's own markers.
      u8::append(out, *c == 0 ? u8::kReplacement : *c);
    } else {
      out += tok;
    }
  }
  return out;
}

namespace {

// Body column: the character after the first "]" of the left-trimmed marker line.
std::size_t bracket_body_col(std::string_view line) {
  std::string_view t = trim_start(line);
  std::size_t close = t.find(']');
  // Columns count characters, not bytes, so the indentation is measured with char_count. For "..
  // [1] Text" the result is 6.
  std::size_t lead = char_count(line.substr(0, line.size() - t.size()));
  if (close == std::string_view::npos) return lead + char_count(t);
  return lead + char_count(t.substr(0, close + 1));
}

// The marker line must begin with two dots after its indentation, since they are cut off
// unchecked. A line without both bars or without "::" defines nothing.
void substitution(const Lines& lines, std::size_t i, std::size_t end, Definitions& d) {
  std::string_view line = lines[i];
  std::string_view t = trim_start(line);
  std::string_view r = trim_start(t.substr(2));
  if (r.empty() || r[0] != '|') return;
  std::size_t bar = r.find('|', 1);
  if (bar == std::string_view::npos) return;
  std::string_view name = r.substr(1, bar - 1);
  std::string_view after = trim_start(r.substr(bar + 1));
  std::size_t cc = after.find("::");
  if (cc == std::string_view::npos) return;
  std::string directive;
  for (char c : trim(after.substr(0, cc))) directive += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  std::string_view arg = trim_start(after.substr(cc + 2));
  // arg is a suffix of line, so the difference in size is the byte length of what precedes it. In
  // ".. |d| date:: %Y" the body starts at column 14.
  std::size_t col = char_count(line.substr(0, line.size() - arg.size()));
  Lines body = markers::explicit_body(lines, i, end, col);
  auto split = options::split_directive(body);
  Substitution s;
  if (directive == "replace") s.text = split.argument;
  else if (directive == "date") s.text = format_date(trim(split.argument));
  else if (directive == "unicode") s.text = unicode_chars(split.argument);
  else if (directive == "image") {
    auto parts = options::image_parts(split.argument, split.options);
    s.is_image = true;
    s.url = std::move(parts.url);
    s.attr = std::move(parts.attr);
    s.attr.classes = options::image_classes(split.options);
    if (parts.alt) s.alt = std::move(*parts.alt);
    else inline_helpers::push_text(s.alt, name);
  }
  // An unknown directive still defines its name, with empty text. When names normalize alike, the
  // later definition wins.
  d.substitutions[normalize_name(name)] = std::move(s);
}

}  // namespace

namespace {

// The column where the text of a line starts: after its indentation and, on the first line of a
// list item or field, after the marker.
std::size_t text_indent(std::string_view line) {
  // The helpers see the line without its indentation, so their columns are relative and the
  // indentation is added back.
  const std::size_t indent = indent_of(line);
  std::string_view t = drop_chars(line, indent);
  if (auto col = markers::bullet_content_col(t)) return indent + *col;
  if (auto e = markers::enumerator(t)) return indent + e->content_col;
  if (auto f = markers::field_marker(t)) return indent + f->second;
  return indent;
}

}  // namespace

// Anonymous targets, citations and the "*" and "#" notes keep document order.
Definitions collect_definitions(const Lines& lines) {
  Definitions d;
  std::size_t n = lines.size();
  std::size_t i = 0;
  while (i < n) {
    if (is_blank(lines[i])) {
      ++i;
      continue;
    }
    auto kind = markers::classify_explicit(lines[i]);
    if (!kind) {
      // A literal block's lines are its text, not markup: examples of citations, footnotes and
      // substitutions in one define nothing.
      i = markers::literal_block_end(lines, i, text_indent(lines[i]));
      continue;
    }
    std::size_t end = markers::explicit_extent(lines, i);
    using markers::ExplicitKind;
    switch (kind->kind) {
      case ExplicitKind::AnonymousTarget: {
        std::string_view t = trim_start(lines[i]);
        if (t.substr(0, 2) == "..") t = trim_start(t.substr(2));
        while (!t.empty() && t[0] == '_') t.remove_prefix(1);
        while (!t.empty() && t[0] == ':') t.remove_prefix(1);
        std::string url(trim(t));
        // A URL broken over several lines is joined without spaces.
        for (std::size_t k = i + 1; k < end; ++k)
          if (!is_blank(lines[k])) url += trim(lines[k]);
        // Text that indirect_referent recognizes is kept unescaped.
        d.anonymous_targets.push_back(indirect_referent(url) ? url : escape_uri(url));
        break;
      }
      case ExplicitKind::Footnote:
      case ExplicitKind::Citation: {
        Lines body = markers::explicit_body(lines, i, end, bracket_body_col(lines[i]));
        const std::string& label = kind->label;
        // Citations keep repeated labels; in the footnotes map a later body replaces an earlier
        // one.
        if (kind->kind == ExplicitKind::Citation) d.citations.emplace_back(label, std::move(body));
        else if (label == "*") d.symbol_footnotes.push_back(std::move(body));
        else if (label == "#") d.numbered_footnotes.push_back(std::move(body));
        else d.footnotes[label] = std::move(body);
        break;
      }
      case ExplicitKind::Substitution: substitution(lines, i, end, d); break;
      default: break;
    }
    i = end;
  }
  return d;
}

}  // namespace brenk_readers::rst::definitions
