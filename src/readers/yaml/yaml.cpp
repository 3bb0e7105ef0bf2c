/*
 * Turns YAML text into a tree of Yaml nodes and, separately, rewrites number spellings into one
 * canonical decimal form. parse and parse_document split the text into lines, judge the document
 * by its first line that is neither blank nor a comment, and let YamlParser descend by
 * indentation. Its methods share one cursor, pos_, which only moves forward, and a caller steps
 * past a line before handing that line's tail to value. Bad input unwinds as an exception that
 * both entry points turn into a result. Plain scalars stay text; canonicalize_number works on a
 * string alone and sends fractions, exponents and oversized integers through render_decimal.
 */
#include "readers/yaml/yaml.hpp"

#include "base/unicode/utf8.hpp"

#include "base/stack/segment.hpp"

namespace brenk_readers::yaml {

Mapping::Mapping() = default;
Mapping::Mapping(std::vector<std::pair<std::string, Yaml>> e) : entries(std::move(e)) {}
Mapping::Mapping(const Mapping&) = default;
Mapping::Mapping(Mapping&&) noexcept = default;
Mapping& Mapping::operator=(const Mapping&) = default;
Mapping& Mapping::operator=(Mapping&&) noexcept = default;
Mapping::~Mapping() = default;
bool Mapping::operator==(const Mapping&) const = default;
Sequence::Sequence() = default;
Sequence::Sequence(std::vector<Yaml> i) : items(std::move(i)) {}
Sequence::Sequence(const Sequence&) = default;
Sequence::Sequence(Sequence&&) noexcept = default;
Sequence& Sequence::operator=(const Sequence&) = default;
Sequence& Sequence::operator=(Sequence&&) noexcept = default;
Sequence::~Sequence() = default;
bool Sequence::operator==(const Sequence&) const = default;

namespace detail {

// Deeper block or flow nesting makes the text malformed, which keeps hostile input from
// exhausting the stack.
constexpr int kMaxDepth = 512;

// Thrown inside one parse and caught at its entry points; never leaves this file.
struct Malformed {};

bool yaml_space(char c) { return c == ' ' || c == '\t'; }

std::string_view yaml_ltrim(std::string_view s) {
  while (!s.empty() && yaml_space(s.front())) s.remove_prefix(1);
  return s;
}
// Lines are split at '\n' alone, so CRLF text leaves a '\r' at the end of each line; it is dropped
// here with the spaces and tabs.
std::string_view yaml_rtrim(std::string_view s) {
  while (!s.empty() && (yaml_space(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
std::string_view yaml_trim(std::string_view s) { return yaml_rtrim(yaml_ltrim(s)); }

// Counts spaces only. A tab ends the indentation and belongs to the rest of the line.
std::size_t indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}
std::string_view rest_of(std::string_view line) { return line.substr(indentation(line)); }

bool blank_line(std::string_view line) { return indentation(line) == line.size(); }
bool comment_line(std::string_view line) {
  std::string_view t = yaml_ltrim(line);
  return !t.empty() && t.front() == '#';
}
// The dash must stand alone or have a space after it, so "-5" and "-x" are not items.
bool item_line(std::string_view rest) {
  return rest == "-" || (rest.size() >= 2 && rest[0] == '-' && rest[1] == ' ');
}

// Where the key of a key line ends (the colon), or none when the rest is no key line.
std::optional<std::size_t> key_colon(std::string_view rest) {
  if (rest.empty()) return std::nullopt;
  char first = rest.front();
  // A line that opens a flow collection may hold colons, but they belong to the collection and
  // make no block key.
  if (first == '[' || first == '{') return std::nullopt;
  if (rest.size() == 1 && first != ':') return std::nullopt;
  if (first == ':' && (rest.size() == 1 || rest[1] == ' ')) return 0;
  char quote = (first == '"' || first == '\'') ? first : 0;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    // Colons inside quotes are skipped: in "a: b": 1, quotes included, the key ends at index 6,
    // not at index 2.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ':') {
      if (i + 1 == rest.size() || rest[i + 1] == ' ') return i;
    } else if (c == '#') {
      // A '#' after a space starts a comment, so a colon further on cannot make a key.
      if (rest[i - 1] == ' ') return std::nullopt;
    } else if (c == '[' || c == '{') {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The content of a quoted scalar at the start of text and the index after its closing quote.
std::optional<std::pair<std::string, std::size_t>> parse_quoted(std::string_view text) {
  // Callers check that text starts with a quote; anything but a single quote takes the
  // double-quote path below. The text lies within one line, so a quote still open at its end gives
  // no value.
  if (text.size() < 2) return std::nullopt;
  char q = text.front();
  std::string out;
  std::size_t i = 1;
  if (q == '\'') {
    while (i < text.size()) {
      if (text[i] == '\'') {
        // Inside single quotes a doubled quote stands for one quote, and it is the only escape:
        // 'it''s' yields it's.
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          out.push_back('\'');
          i += 2;
          continue;
        }
        return std::pair{std::move(out), i + 1};
      }
      out.push_back(text[i++]);
    }
    return std::nullopt;
  }
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') return std::pair{std::move(out), i + 1};
    if (c == '\\') {
      if (i + 1 == text.size()) return std::nullopt;
      char e = text[i + 1];
      std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
      if (digits != 0) {
        // "\xNN", "\uNNNN", "\UNNNNNNNN": a code point; malformed ones keep the letter.
        char32_t cp = 0;
        // All the digits must lie within text before any is read. Eight hex digits fill char32_t
        // exactly, so cp cannot overflow.
        bool ok = i + 2 + digits <= text.size();
        for (std::size_t k = 0; ok && k < digits; ++k) {
          char h = text[i + 2 + k];
          int v = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (v < 0) ok = false;
          else cp = cp * 16 + static_cast<char32_t>(v);
        }
        if (ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
          brenk_base::utf8::append(out, cp);
          i += 2 + digits;
          continue;
        }
      }
      switch (e) {
        case '0': out.push_back('\0'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'e': out.push_back('\x1B'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        default: out.push_back(e); break;  // the rest of a multi-byte character follows as is
      }
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return std::nullopt;
}

// Joins neighbouring non-empty lines with one space and turns each empty line into a newline. The
// lines a, b, empty, c give "a b\nc": no space goes before c because the line before it is empty.
std::string fold_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      out.push_back('\n');
      continue;
    }
    if (i > 0 && !lines[i - 1].empty()) out.push_back(' ');
    out += lines[i];
  }
  return out;
}

// Recursive descent over lines that are views into the text given to the constructor, so that text
// must outlive the parser. Block nodes are read through pos_; flow collections are static
// functions that work on one string and report how many bytes they used.
class YamlParser {
 public:
  explicit YamlParser(std::string_view text) {
    std::size_t start = 0;
    while (true) {
      std::size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) {
        lines_.push_back(text.substr(start));
        break;
      }
      lines_.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
  }

  // Moves past blank and comment lines; false at the end of the lines.
  bool skip_filler() {
    while (pos_ < lines_.size() && (blank_line(lines_[pos_]) || comment_line(lines_[pos_]))) ++pos_;
    return pos_ < lines_.size();
  }
  std::string_view current() const { return lines_[pos_]; }

  // Reads entries whose keys stand at exactly this column. A shallower line or a list item ends
  // the mapping and stays unread for the caller, while a deeper line that no value consumed is
  // malformed. Entries keep their order, and duplicate keys are all kept, since nothing looks them
  // up.
  std::vector<std::pair<std::string, Yaml>> mapping(std::size_t indent, int depth) {
    if (depth > kMaxDepth) throw Malformed{};
    return brenk_base::stack::grow([&] {
      std::vector<std::pair<std::string, Yaml>> entries;
      while (skip_filler()) {
        std::string_view line = current();
        std::size_t n = indentation(line);
        if (n < indent) break;
        if (n > indent) throw Malformed{};
        std::string_view rest = line.substr(n);
        if (item_line(rest)) break;
        auto colon = key_colon(rest);
        if (!colon) throw Malformed{};
        std::string key = key_text(rest.substr(0, *colon));
        // Must come before value, which looks for nested content from pos_ on and would otherwise
        // meet this key line again.
        ++pos_;
        Yaml v = value(rest.substr(*colon + 1), indent, depth);
        entries.emplace_back(std::move(key), std::move(v));
      }
      return entries;
    });
  }

  // Reads items whose dash stands at exactly this column. Any other line ends the list without an
  // error and stays unread for the caller.
  std::vector<Yaml> sequence(std::size_t indent, int depth) {
    if (depth > kMaxDepth) throw Malformed{};
    return brenk_base::stack::grow([&] {
      std::vector<Yaml> items;
      while (skip_filler()) {
        std::string_view line = current();
        std::size_t n = indentation(line);
        std::string_view rest = line.substr(n);
        if (n != indent || !item_line(rest)) break;
        std::string_view item = rest.substr(1);
        ++pos_;
        std::string_view trimmed = yaml_trim(item);
        if (trimmed.empty()) {
          items.push_back(value(item, indent, depth));
          continue;
        }
        if (auto colon = key_colon(trimmed)) {
          std::size_t gap = 0;
          while (gap < item.size() && yaml_space(item[gap])) ++gap;
          // The column of the first key after the dash, where the item's further keys must line
          // up. For "- a: 1" at indent 0 the gap is 1 and m is 2, so a following "  b: 2" joins
          // the same mapping.
          std::size_t m = indent + 1 + gap;
          Mapping map;
          std::string key = key_text(trimmed.substr(0, *colon));
          // The first entry is read by hand because its line starts with a dash, which mapping
          // would take as the end. Passing m keeps the next key, at that column, from being taken
          // as part of this value.
          Yaml first = value(trimmed.substr(*colon + 1), m, depth);
          map.entries.emplace_back(std::move(key), std::move(first));
          for (auto& e : mapping(m, depth)) map.entries.push_back(std::move(e));
          items.push_back(Yaml{std::move(map)});
          continue;
        }
        items.push_back(value(item, indent, depth));
      }
      return items;
    });
  }

  // The value that begins in text (what follows a colon or dash); may read following lines.
  Yaml value(std::string_view text, std::size_t indent, int depth) {
    // Precondition: pos_ is already past the line that text came from. indent is the column of the
    // owning key or dash, and nested content is measured against it.
    std::string_view t = yaml_ltrim(text);
    if (t.empty() || t.front() == '#') {
      if (!skip_filler()) return Yaml{PlainScalar{}};
      std::string_view line = current();
      std::size_t m = indentation(line);
      std::string_view rest = line.substr(m);
      // A list may start in the same column as its key: with "a:" followed by "- x" at column 0, m
      // equals indent and the list still belongs to a.
      if (item_line(rest) && m >= indent) return Yaml{Sequence{sequence(m, depth + 1)}};
      // A nested mapping must be deeper. With "a:" followed by "b: 1" at the same column, a gets
      // an empty scalar and b is left as the next key.
      if (m <= indent) return Yaml{PlainScalar{}};
      if (key_colon(rest)) return Yaml{Mapping{mapping(m, depth + 1)}};
      return Yaml{PlainScalar{}};
    }
    if (t.front() == '"' || t.front() == '\'') {
      auto q = parse_quoted(t);
      if (!q) throw Malformed{};
      return Yaml{QuotedScalar{std::move(q->first)}};
    }
    if (t.front() == '|' || t.front() == '>') return block_scalar(t, indent);
    if (t.front() == '[' || t.front() == '{') return flow(t, depth).first;
    if (t == ":" || t.starts_with(": ")) throw Malformed{};
    return plain(t, indent);
  }

 private:
  // A quoted key loses its quotes and has its escapes decoded. If the quote does not close, the
  // raw trimmed text becomes the key.
  static std::string key_text(std::string_view raw) {
    std::string_view k = yaml_trim(raw);
    if (!k.empty() && (k.front() == '"' || k.front() == '\'')) {
      if (auto q = parse_quoted(k)) return std::move(q->first);
    }
    return std::string(k);
  }

  // Reads a plain scalar and the deeper lines that continue it, joined by single spaces. A blank
  // line, a comment, an item, a key line or a line no deeper than indent ends it and stays unread.
  Yaml plain(std::string_view t, std::size_t indent) {
    // Rejects a second key on the same line: for "a: b: c" this gets "b: c" and throws at the
    // colon. The scan stops at a comment or an opening bracket, and colons inside quotes are
    // passed over.
    if (t.size() > 1) {
      char quote = 0;
      for (std::size_t i = 1; i < t.size(); ++i) {
        char c = t[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
          continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (c == ':' && (i + 1 == t.size() || t[i + 1] == ' ')) throw Malformed{};
        else if ((c == '#' && t[i - 1] == ' ') || c == '[' || c == '{') break;
      }
    }
    // Cuts a trailing comment, which needs a space before the '#': "b # note" gives b, while "b#1"
    // stays whole.
    std::string_view first = t;
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (t[i] == '#' && t[i - 1] == ' ') {
        first = t.substr(0, i);
        break;
      }
    }
    std::string out(yaml_rtrim(first));
    while (pos_ < lines_.size()) {
      std::string_view line = current();
      if (blank_line(line) || comment_line(line)) break;
      std::size_t n = indentation(line);
      std::string_view rest = line.substr(n);
      if (n <= indent || item_line(rest) || key_colon(rest)) break;
      out.push_back(' ');
      out += yaml_rtrim(rest);
      ++pos_;
    }
    return Yaml{PlainScalar{std::move(out)}};
  }

  // Reads the indicators from t, then takes the body straight from lines_. skip_filler is not
  // used, so lines starting with '#' inside the body are text, not comments.
  Yaml block_scalar(std::string_view t, std::size_t indent) {
    const bool folded = t.front() == '>';
    enum class Chomp { Clip, Strip, Keep } chomp = Chomp::Clip;
    std::optional<std::size_t> explicit_indent;
    for (std::size_t i = 1; i < t.size(); ++i) {
      char c = t[i];
      if (c == '+') chomp = Chomp::Keep;
      else if (c == '-') chomp = Chomp::Strip;
      else if (yaml_space(c)) continue;
      else if (c >= '1' && c <= '9') explicit_indent = indent + static_cast<std::size_t>(c - '0');
      else break;
    }
    std::size_t begin = pos_;
    // Blank lines belong to the body whatever their length; the first non-blank line at or left of
    // indent ends it.
    while (pos_ < lines_.size() &&
           (blank_line(lines_[pos_]) || indentation(lines_[pos_]) > indent))
      ++pos_;
    std::size_t end = pos_;
    std::size_t trailing = 0;
    // Trailing blank lines are held apart from the content because only the Keep mode puts them
    // back.
    while (end > begin && blank_line(lines_[end - 1])) {
      --end;
      ++trailing;
    }
    std::size_t content_indent = explicit_indent.value_or(0);
    // Without an explicit digit the shallowest non-blank line sets the margin. Lines indented by 4
    // and 2 get margin 2, so the first keeps two leading spaces.
    if (!explicit_indent) {
      bool any = false;
      for (std::size_t i = begin; i < end; ++i) {
        if (blank_line(lines_[i])) continue;
        std::size_t n = indentation(lines_[i]);
        if (!any || n < content_indent) content_indent = n;
        any = true;
      }
      if (!any) content_indent = indent + 1;
    }
    // At most a line's own indentation is removed, so an explicit margin wider than the line never
    // cuts into its text.
    std::vector<std::string> body;
    body.reserve(end - begin + trailing);
    for (std::size_t i = begin; i < end; ++i) {
      std::string_view line = lines_[i];
      if (blank_line(line)) body.emplace_back();
      else body.emplace_back(line.substr(std::min(indentation(line), content_indent)));
    }
    auto assemble = [&] {
      if (folded) return fold_lines(body);
      std::string out;
      for (std::size_t i = 0; i < body.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += body[i];
      }
      return out;
    };
    std::string text;
    // For a literal body of a and b with two trailing blank lines, Strip gives "a\nb", Clip
    // "a\nb\n" and Keep "a\nb\n\n\n". Clip adds no newline to an empty body.
    switch (chomp) {
      case Chomp::Strip: text = assemble(); break;
      case Chomp::Clip:
        text = assemble();
        if (!text.empty()) text.push_back('\n');
        break;
      case Chomp::Keep:
        body.insert(body.end(), trailing, std::string());
        text = assemble();
        text.push_back('\n');
        break;
    }
    return Yaml{BlockScalar{std::move(text)}};
  }

 public:
  // A flow collection complete within text, and the bytes up to its closing bracket.
  static std::pair<Yaml, std::size_t> flow(std::string_view text, int depth) {
    if (depth > kMaxDepth) throw Malformed{};
    return brenk_base::stack::grow([&]() -> std::pair<Yaml, std::size_t> {
      std::size_t i = 1;
      auto skip = [&] { while (i < text.size() && yaml_space(text[i])) ++i; };
      skip();
      if (text.front() == '[') {
        Sequence seq;
        // The returned count includes the closing bracket, so an enclosing collection resumes
        // right behind it.
        if (i < text.size() && text[i] == ']') return {Yaml{std::move(seq)}, i + 1};
        while (true) {
          auto [node, used] = flow_node(text.substr(i), depth);
          seq.items.push_back(std::move(node));
          i += used;
          skip();
          // An unclosed collection ends here: flow_node returns an empty scalar with 0 bytes used
          // for empty text, and i then stands at the end.
          if (i >= text.size()) throw Malformed{};
          if (text[i] == ']') return {Yaml{std::move(seq)}, i + 1};
          if (text[i] != ',') throw Malformed{};
          ++i;
          skip();
          // A comma before the closing bracket adds no item: "[a, ]" has one.
          if (i < text.size() && text[i] == ']') return {Yaml{std::move(seq)}, i + 1};
        }
      }
      Mapping map;
      if (i < text.size() && text[i] == '}') return {Yaml{std::move(map)}, i + 1};
      while (true) {
        std::string key;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
          auto q = parse_quoted(text.substr(i));
          if (!q) throw Malformed{};
          key = std::move(q->first);
          i += q->second;
        } else {
          // An unquoted key stops at any flow punctuation, and the check below then insists on a
          // colon. No space is needed after it, so "{a:1}" maps a to 1.
          std::size_t e = text.find_first_of(":,[]{}", i);
          if (e == std::string_view::npos) e = text.size();
          key = std::string(yaml_trim(text.substr(i, e - i)));
          i = e;
        }
        skip();
        if (i >= text.size() || text[i] != ':') throw Malformed{};
        ++i;
        skip();
        auto [node, used] = flow_node(text.substr(i), depth);
        map.entries.emplace_back(std::move(key), std::move(node));
        i += used;
        skip();
        if (i >= text.size()) throw Malformed{};
        if (text[i] == '}') return {Yaml{std::move(map)}, i + 1};
        if (text[i] != ',') throw Malformed{};
        ++i;
        skip();
      }
    });
  }

  // Reads one element and returns the bytes used, without consuming the separator. A plain element
  // runs up to a comma or closing bracket and may be empty.
  static std::pair<Yaml, std::size_t> flow_node(std::string_view text, int depth) {
    if (text.empty()) return {Yaml{PlainScalar{}}, 0};
    char c = text.front();
    if (c == '"' || c == '\'') {
      auto q = parse_quoted(text);
      if (!q) throw Malformed{};
      return {Yaml{QuotedScalar{std::move(q->first)}}, q->second};
    }
    if (c == '[' || c == '{') return flow(text, depth + 1);
    std::size_t e = text.find_first_of(",]}");
    if (e == std::string_view::npos) e = text.size();
    return {Yaml{PlainScalar{std::string(yaml_rtrim(text.substr(0, e)))}}, e};
  }

  // Index of the next unread line. It is public because parse_document advances it itself before
  // reading a lone value.
  std::size_t pos_ = 0;

 private:
  std::vector<std::string_view> lines_;
};

// Digits of a decimal integer without leading zeros fit in signed 64 bits.
bool fits_int64(std::string_view digits, bool negative) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // With leading zeros gone, fewer than 19 digits always fit and more never do. At 19 digits both
  // strings have equal length, so comparing them as text is comparing them as numbers.
  if (digits.size() != 19) return digits.size() < 19;
  return digits <= (negative ? std::string_view("9223372036854775808")
                             : std::string_view("9223372036854775807"));
}

bool all_digits(std::string_view s) {
  // Empty text is no number, which also rejects a lone sign once the caller has removed it.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits come out lowest first and are reversed at the end. The do loop makes zero yield "0"
// instead of an empty string.
std::string uint128_text(unsigned __int128 m) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  return std::string(digits.rbegin(), digits.rend());
}

std::string int128_text(__int128 v) {
  if (v >= 0) return uint128_text(static_cast<unsigned __int128>(v));
  // Adding 1 before negating avoids overflow at the smallest value, which has no positive
  // counterpart. For -5: -(-4) is 4, plus 1 is 5.
  return "-" + uint128_text(static_cast<unsigned __int128>(-(v + 1)) + 1);
}

// Needs at least two characters, the second being x or o, as canonicalize_number checks. The sign
// comes after the prefix: "0x-1F" gives -31, and "0o17" gives 1 * 8 + 7 = 15.
std::optional<std::string> prefixed_number(std::string_view text) {
  unsigned base = text[1] == 'x' ? 16 : 8;
  std::string_view s = text.substr(2);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Magnitude limit of signed 128-bit arithmetic: 2^127 - 1, or 2^127 for a negative value.
  const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 127) - (negative ? 0 : 1);
  unsigned __int128 m = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    // Tests before multiplying that m * base + d stays within limit, so the arithmetic cannot
    // wrap. Larger magnitudes give no number.
    if (m > (limit - d) / base) return std::nullopt;
    m = m * base + d;
  }
  std::string digits = uint128_text(m);
  if (fits_int64(digits, negative)) {
    if (digits == "0") return digits;
    return negative ? "-" + digits : digits;
  }
  return render_decimal(negative, digits, "", 0);
}

}  // namespace detail

using namespace detail;

// The first content line decides between NotMapping and parsing; errors found after that give
// Malformed and drop the entries read so far. Its own indentation becomes the top level, so the
// whole mapping may be indented.
ParseResult parse(std::string_view text) {
  YamlParser p(text);
  if (!p.skip_filler()) return {};
  std::string_view line = p.current();
  std::size_t n = indentation(line);
  std::string_view rest = line.substr(n);
  if (item_line(rest) || !key_colon(rest)) return {ParseStatus::NotMapping, {}};
  try {
    return {ParseStatus::Entries, p.mapping(n, 0)};
  } catch (const Malformed&) {
    return {ParseStatus::Malformed, {}};
  }
}

// Unlike parse, this also accepts a list or a single value at the top. Text with only blank and
// comment lines gives an empty mapping, and null means malformed.
std::optional<Yaml> parse_document(std::string_view text) {
  YamlParser p(text);
  if (!p.skip_filler()) return Yaml{Mapping{}};
  std::string_view line = p.current();
  std::size_t n = indentation(line);
  std::string_view rest = line.substr(n);
  try {
    if (item_line(rest)) return Yaml{Sequence{p.sequence(n, 0)}};
    if (key_colon(rest)) return Yaml{Mapping{p.mapping(n, 0)}};
    ++p.pos_;
    return p.value(rest, n, 0);
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

// Writes integer.fraction times ten to the exponent, both parts being plain digits. Zeros at both
// ends are dropped, leaving digits d and a point position p, so the value is 0.d times ten to the
// p. For 12.50, d is 125 and p is 2, giving "12.5"; "1.0" comes out as "1".
std::string render_decimal(bool negative, std::string_view integer_digits,
                           std::string_view fraction_digits, std::int64_t exponent) {
  std::string digits;
  digits.reserve(integer_digits.size() + fraction_digits.size());
  digits.append(integer_digits);
  digits.append(fraction_digits);
  // The exponent may lie near either end of the 64-bit range, so sums are made in 128 bits and
  // clamped instead of overflowing.
  auto saturate = [](__int128 v) -> std::int64_t {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return static_cast<std::int64_t>(v);
  };
  std::int64_t p = saturate(static_cast<__int128>(integer_digits.size()) + exponent);
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  // All digits are zero, so sign and exponent no longer matter: "-0.0" gives "0".
  if (lead == digits.size()) return "0";
  p = saturate(static_cast<__int128>(p) - static_cast<__int128>(lead));
  std::size_t last = digits.size();
  while (last > lead && digits[last - 1] == '0') --last;
  std::string_view d = std::string_view(digits).substr(lead, last - lead);
  const auto n = static_cast<std::int64_t>(d.size());
  std::string out;
  if (negative) out.push_back('-');
  bool integer_form = false;
  // With no digits behind the point the value is whole and is written out if it fits signed 64
  // bits: "1e3" has p = 4 and gives 1000. At 19 digits it is compared with the limit, so 9.3e18
  // stays in exponent form.
  if (p >= n) {
    if (p < 19) {
      integer_form = true;
    } else if (p == 19) {
      std::string padded(d);
      padded.resize(19, '0');
      integer_form = padded <= (negative ? "9223372036854775808" : "9223372036854775807");
    }
  }
  if (integer_form) {
    out.append(d);
    out.append(static_cast<std::size_t>(p - n), '0');
  } else if (p >= 0 && p < n && p < 8) {
    if (p == 0) {
      out.append("0.");
      out.append(d);
    } else {
      out.append(d.substr(0, static_cast<std::size_t>(p)));
      out.push_back('.');
      out.append(d.substr(static_cast<std::size_t>(p)));
    }
  } else {
    // Exponent form has one digit before the point and at least one after it. For 0.005, d is 5
    // and p is -2, which gives "5.0e-3".
    out.push_back(d.front());
    out.push_back('.');
    if (d.size() > 1) out.append(d.substr(1));
    else out.push_back('0');
    out.push_back('e');
    // Widened because p may be clamped to the smallest 64-bit value, where subtracting 1 would
    // overflow.
    out.append(int128_text(static_cast<__int128>(p) - 1));
  }
  return out;
}

// Returns one spelling for equal decimal values, or null if text is not wholly a number. "+007"
// gives 7, "-0" gives 0, and 18446744073709551615 gives 1.8446744073709551615e19.
std::optional<std::string> canonicalize_number(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o'))
    return prefixed_number(text);
  bool negative = false;
  std::string_view s = text;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (all_digits(s)) {
    if (fits_int64(s, negative)) {
      std::size_t lead = 0;
      while (lead + 1 < s.size() && s[lead] == '0') ++lead;
      std::string digits(s.substr(lead));
      if (digits == "0" || !negative) return digits;
      return "-" + digits;
    }
    return render_decimal(negative, s, "", 0);
  }
  std::size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // A digit must come before the point, so ".5" is no number, while "5." is accepted and gives 5.
  if (i == 0) return std::nullopt;
  std::string_view integer = s.substr(0, i);
  std::string_view fraction;
  bool point = false;
  if (i < s.size() && s[i] == '.') {
    point = true;
    std::size_t f = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fraction = s.substr(f, i - f);
  }
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exp_negative = s[i] == '-';
      ++i;
    }
    std::string_view e = s.substr(i);
    // An exponent without digits, or one outside signed 64 bits, makes the whole text no number.
    if (!all_digits(e) || !fits_int64(e, exp_negative)) return std::nullopt;
    // 128 bits hold the magnitude 9223372036854775808, which fits_int64 allows for a negative
    // exponent but a signed 64-bit value could not hold before negation.
    __int128 v = 0;
    for (char c : e) v = v * 10 + (c - '0');
    exponent = static_cast<std::int64_t>(exp_negative ? -v : v);
    i = s.size();
  } else if (!point) {
    return std::nullopt;
  }
  // Leftover characters reject the text, as in "1.5x" or "1.2.3".
  if (i != s.size()) return std::nullopt;
  return render_decimal(negative, integer, fraction, exponent);
}

}  // namespace brenk_readers::yaml
