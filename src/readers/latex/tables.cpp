/*
 * Scans the text of tables and key-value options and returns owned strings, alignments and byte
 * offsets, without building document nodes. split_top_level carries parse_key_values, which in
 * turn feeds image_attributes. The scanners for column specs, rules and comments do not depend on
 * each other; a caller combines them, using the returned offsets to continue in the same text.
 */
#include "readers/latex/tables.hpp"

#include "readers/latex/support.hpp"

namespace brenk_readers::latex::tables {

// Braces protect the separator and stay in the pieces. Empty fields are kept, so the result has
// one piece more than there are separators at depth 0: "a,{b,c}," gives "a", "{b,c}" and an empty
// piece.
std::vector<std::string> split_top_level(std::string_view text, char separator) {
  std::vector<std::string> pieces(1);
  int depth = 0;
  for (char c : text) {
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (c == separator && depth == 0) {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(c);
  }
  return pieces;
}

// Inner braces are counted, so "{a{b}c}d" at 0 gives "a{b}c" and 7. The returned position lets a
// caller read several groups in a row. Text that is not a group, or a group that does not close,
// gives no value.
std::optional<std::pair<std::string, std::size_t>> read_brace_group(std::string_view text,
                                                                    std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  int depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0)
      return std::make_pair(std::string(text.substr(pos + 1, i - pos - 1)), i + 1);
  }
  return std::nullopt;
}

// Order and duplicate keys are kept, and blank pieces are dropped. Only the first '=' divides a
// piece, so "a, b=c=d,," gives a with an empty value and b with "c=d".
std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& raw : split_top_level(text, ',')) {
    std::string piece = support::trim(raw);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    if (eq == std::string::npos) {
      out.emplace_back(piece, std::string());
    } else {
      out.emplace_back(support::trim(std::string_view(piece).substr(0, eq)),
                       support::trim(std::string_view(piece).substr(eq + 1)));
    }
  }
  return out;
}

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// True for an empty string, which lets as_percent read "1." with an empty fraction.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// number (a fraction of the text width) as a percentage, computed on the digits.
std::optional<std::string> as_percent(std::string_view number) {
  // The first character must be a digit, so an empty factor or one like ".5" gives no value.
  if (number.empty() || number[0] < '0' || number[0] > '9') return std::nullopt;
  std::size_t dot = number.find('.');
  std::string_view whole = number.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  if (!all_digits(whole) || !all_digits(frac)) return std::nullopt;
  // Multiplying by 100 moves the point two places, which on a string involves no floating-point
  // rounding. "0.333" becomes "0333"; its first 1 + 2 characters, "033", form the new integer part
  // and "3" remains as fraction, giving "33.3%". "2" is padded to "200".
  std::string digits = std::string(whole) + std::string(frac);
  while (digits.size() < whole.size() + 2) digits.push_back('0');
  std::string w = digits.substr(0, whole.size() + 2);
  std::string d = digits.substr(whole.size() + 2);
  // Leading zeros go, but an integer part made only of zeros keeps one: "0.005" splits into "000"
  // and "5" and gives "0.5%".
  std::size_t lead = w.find_first_not_of('0');
  w = lead == std::string::npos ? "0" : w.substr(lead);
  while (!d.empty() && d.back() == '0') d.pop_back();
  return d.empty() ? w + "%" : w + "." + d + "%";
}

}  // namespace

// Keeps width and height and drops other keys. "0.5\textwidth" becomes "50%", while an absolute
// length such as "3cm", or a factor as_percent cannot read, stays as written.
std::vector<std::pair<std::string, std::string>> image_attributes(std::string_view options) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [key, raw] : parse_key_values(options)) {
    if (key != "width" && key != "height") continue;
    std::string value = support::trim(raw);
    std::string_view number;
    bool relative = false;
    for (std::string_view unit : {std::string_view("\\textwidth"), std::string_view("\\linewidth"),
                                  std::string_view("\\textheight")}) {
      if (value.size() >= 10 && ends_with(value, unit)) {
        relative = true;
        number = std::string_view(value).substr(0, value.size() - unit.size());
        break;
      }
    }
    if (relative) {
      std::string trimmed = support::trim(number);
      if (auto pct = as_percent(trimmed)) value = *pct;
    }
    out.emplace_back(key, value);
  }
  return out;
}

}  // namespace brenk_readers::latex::tables

namespace brenk_readers::latex::tables {

namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Skips spaces and one balanced brace group at i; false when the group is unbalanced.
bool skip_group(std::string_view spec, std::size_t& i) {
  while (i < spec.size() && spec[i] == ' ') ++i;
  // A missing group is no error, since a column type such as X can stand alone; i then only moves
  // past the spaces.
  if (i >= spec.size() || spec[i] != '{') return true;
  int depth = 0;
  for (; i < spec.size(); ++i) {
    if (spec[i] == '{') ++depth;
    if (spec[i] == '}' && --depth == 0) {
      ++i;
      return true;
    }
  }
  return false;
}

}  // namespace

// Characters without a case, such as '|', add no column, so "|l|p{3cm}|r|" gives left, left,
// right. An unbalanced group ends the scan with the columns found so far.
std::vector<ast::Alignment> parse_column_spec(std::string_view spec) {
  std::vector<ast::Alignment> out;
  for (std::size_t i = 0; i < spec.size();) {
    char c = spec[i++];
    switch (c) {
      case 'l': out.push_back(ast::Alignment::AlignLeft); break;
      case 'r': out.push_back(ast::Alignment::AlignRight); break;
      case 'c': out.push_back(ast::Alignment::AlignCenter); break;
      case 'p': case 'm': case 'b': case 'X':
        out.push_back(ast::Alignment::AlignLeft);
        if (!skip_group(spec, i)) return out;
        break;
      // The group after these holds inserted material. Skipping it whole keeps its letters, such
      // as the r in ">{\raggedright}", from being read as columns.
      case '!': case '<': case '>': case '@':
        if (!skip_group(spec, i)) return out;
        break;
      case '*':
        if (!skip_group(spec, i) || !skip_group(spec, i)) return out;
        break;
      default: break;
    }
  }
  return out;
}

// The name runs to the first non-letter, so "\hlinex" is not a rule. For "\cmidrule(lr){2-3}" at 0
// the end is 9 + 4 + 5 = 18. Whenever a rule is found the end lies beyond pos, so loops that jump
// to it make progress.
std::pair<std::size_t, Rule> rule_command_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '\\') return {pos, Rule::None};
  std::size_t e = pos + 1;
  while (e < text.size() && letter(text[e])) ++e;
  std::string_view name = text.substr(pos + 1, e - pos - 1);
  Rule kind = Rule::None;
  if (name == "hline" || name == "cline" || name == "toprule" || name == "midrule" ||
      name == "cmidrule" || name == "bottomrule")
    kind = Rule::Counted;
  else if (name == "hdashline" || name == "specialrule")
    kind = Rule::Uncounted;
  if (kind == Rule::None) return {pos, Rule::None};
  // Takes bracketed arguments as long as they follow directly; one that is not closed extends to
  // the end of the text.
  while (e < text.size() && (text[e] == '(' || text[e] == '{' || text[e] == '[')) {
    char close = text[e] == '(' ? ')' : text[e] == '{' ? '}' : ']';
    std::size_t f = text.find(close, e + 1);
    e = f == std::string_view::npos ? text.size() : f + 1;
  }
  return {e, kind};
}

std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && backslashes % 2 == 0) {
      std::size_t nl = text.find('\n', i);
      if (nl == std::string_view::npos) break;
      // The loop increment then lands on the newline, which is kept as the line separator. nl is
      // greater than i here, so the subtraction cannot wrap.
      i = nl - 1;
      backslashes = 0;
      continue;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
    out.push_back(c);
  }
  return out;
}

}  // namespace brenk_readers::latex::tables
