// Pure scanners of the inline level around links: labels, destinations, titles, character
// references, angle autolinks, raw HTML tags and code-span text.
#include <algorithm>
#include <array>

#include "readers/commonmark/inline_parser.hpp"
#include "readers/commonmark/scan.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

bool is_blank_lf(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Setting bit 0x20 maps upper case onto lower case: 'A' (0x41) becomes 0x61. Neighbours such as
// '@' and '[' land just outside 'a' to 'z', and so do bytes from 0x80 up, whether char is signed
// or not.
bool is_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_blank_lf(std::string_view s, std::size_t i) {
  while (i < s.size() && is_blank_lf(s[i])) ++i;
  return i;
}

bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// unescape_string of a text the caller gives up: kept as it is when it holds nothing to undo.
std::string unescaped(std::string text) {
  if (text.find('\\') == std::string::npos && text.find('&') == std::string::npos) return text;
  return unescape_string(text);
}

}  // namespace

// Reads a bracketed label and returns its raw text, escapes included, with the position behind
// ']'. "[foo]" at 0 gives "foo" and 5, and "[]" gives an empty text. An escaped bracket is stepped
// over as a pair, while a bare '[' inside makes the scan fail.
std::optional<Scanned> scan_following_label(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '[') return std::nullopt;
  std::size_t i = pos + 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) { i += 2; continue; }
    if (c == '[') return std::nullopt;
    if (c == ']') return Scanned{std::string(s.substr(pos + 1, i - pos - 1)), i + 1};
    ++i;
  }
  return std::nullopt;
}

namespace {

// Destination of an inline link; escapes stay for unescape_string. `reach` grows to the last
// byte looked at, so that failed scans can be charged too.
std::optional<Scanned> target_destination(std::string_view s, std::size_t pos,
                                          std::size_t& reach) {
  // The angle form returns the text without its brackets and may hold spaces and parentheses. A
  // line end, another '<' or the end of the input before '>' makes it fail, with no second try as
  // a bare destination.
  if (pos < s.size() && s[pos] == '<') {
    std::size_t i = pos + 1;
    while (i < s.size()) {
      char c = s[i];
      if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) { i += 2; continue; }
      if (c == '\n' || c == '<') break;
      if (c == '>') {
        reach = std::max(reach, i + 1);
        return Scanned{std::string(s.substr(pos + 1, i - pos - 1)), i + 1};
      }
      ++i;
    }
    reach = std::max(reach, i);
    return std::nullopt;
  }
  std::size_t i = pos;
  std::size_t depth = 0;
  while (i < s.size()) {
    std::size_t len = 1;
    // An ASCII byte is always a whole character: only the others are decoded.
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = b < 0x80 ? b : decode_at(s, i, &len);
    // A byte that does not decode is kept and stepped over alone, so the scan goes on after
    // malformed input.
    if (c == kNoChar) { ++i; continue; }
    if (c < 0x21 || (c >= 0x7F && c <= 0x9F)) break;
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) { i += 2; continue; }
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // Only the ')' that has no partner inside the destination ends it: "a(b)c)" goes to depth 1,
      // back to 0, and stops at the last byte with "a(b)c".
      if (depth == 0) break;
      --depth;
    }
    i += len;
  }
  reach = std::max(reach, i);
  // An open '(' left at the end is a failure, but an empty destination is not, so "()" is a link
  // with an empty target.
  if (depth != 0) return std::nullopt;
  return Scanned{std::string(s.substr(pos, i - pos)), i};
}

// The caller makes sure that s[pos] is one of the two quotes or '('. The title may run over line
// ends. Without a closing character the scan has read to the end of the input, and reach says so.
std::optional<Scanned> target_title(std::string_view s, std::size_t pos, std::size_t& reach) {
  char close = s[pos] == '(' ? ')' : s[pos];
  std::size_t i = pos + 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) { i += 2; continue; }
    if (c == close) {
      reach = std::max(reach, i + 1);
      return Scanned{std::string(s.substr(pos + 1, i - pos - 1)), i + 1};
    }
    ++i;
  }
  reach = s.size();
  return std::nullopt;
}

}  // namespace

// Starts behind pos without checking the byte there. For (/u "t") at 0, the destination ends at 3,
// the title starts at 4 and ends at 7, and ')' at 7 gives an end of 8. Escapes are undone only
// after the whole form has matched, so failed scans skip that work.
std::optional<ScannedTarget> scan_inline_target(std::string_view s, std::size_t pos,
                                                std::size_t& reach) {
  std::size_t i = skip_blank_lf(s, pos + 1);
  reach = std::max(reach, i);
  auto dest = target_destination(s, i, reach);
  if (!dest) return std::nullopt;
  i = skip_blank_lf(s, dest->end);
  reach = std::max(reach, i);
  std::string title;
  if (i < s.size() && (s[i] == '"' || s[i] == '\'' || s[i] == '(')) {
    auto t = target_title(s, i, reach);
    if (!t) return std::nullopt;
    title = std::move(t->text);
    i = skip_blank_lf(s, t->end);
    reach = std::max(reach, i);
  }
  if (i >= s.size() || s[i] != ')') return std::nullopt;
  return ScannedTarget{ast::Target{unescaped(std::move(dest->text)), unescaped(std::move(title))}, i + 1};
}

namespace {

// The bytes that end a run of ordinary bytes in a destination, as a table: destinations are
// read byte by byte.
constexpr auto kDestinationStop = [] {
  std::array<bool, 256> t{};
  for (char c : std::string_view(" \t()\\")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

}  // namespace

// Looser than scan_inline_target: blanks may stand inside a bare destination, each run of them
// turning into one "%20", so "(my  file)" gives "my%20file". A destination in angle brackets is
// handed over with the same pos. As in the other scanner, reach is raised on failure as well.
std::optional<ScannedTarget> scan_markdown_inline_target(std::string_view s, std::size_t pos,
                                                         std::size_t& reach) {
  std::size_t i = pos + 1;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < s.size() && s[i] == '<') return scan_inline_target(s, pos, reach);
  std::string dest;
  std::size_t depth = 0;
  // Moves dest out, so it is called once, directly in a return.
  auto done = [&](std::size_t end, std::string title) {
    reach = std::max(reach, end);
    return ScannedTarget{ast::Target{unescaped(std::move(dest)), unescaped(std::move(title))}, end};
  };
  while (true) {
    if (i >= s.size()) {
      reach = s.size();
      return std::nullopt;
    }
    char c = s[i];
    if (c == ' ' || c == '\t') {
      std::size_t j = i;
      while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
      if (j >= s.size()) {
        reach = s.size();
        return std::nullopt;
      }
      // Blanks end the destination only outside inner parentheses, and only before a quote or the
      // closing ')'. The break leaves i on the quote, which the title code below reads without a
      // bounds check.
      if (depth == 0 && (s[j] == '"' || s[j] == '\'')) { i = j; break; }
      if (depth == 0 && s[j] == ')') return done(j + 1, "");
      dest += "%20";
      i = j;
      continue;
    }
    if (c == '(') { ++depth; dest += c; ++i; continue; }
    if (c == ')') {
      if (depth == 0) return done(i + 1, "");
      --depth;
      dest += c;
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < s.size()) {
      char d = s[i + 1];
      if (d == ' ' || d == '\t') { dest += "%20"; i += 2; continue; }
      // The backslash is copied along with the character, since unescaped removes it in done.
      // Dropping it here would let an escaped '&' be read as the start of a character reference.
      if (is_ascii_punct(d)) { dest += c; dest += d; i += 2; continue; }
    }
    // A run of ordinary bytes goes over whole.
    std::size_t j = i + 1;
    while (j < s.size() && !kDestinationStop[static_cast<unsigned char>(s[j])]) ++j;
    // The byte at i is taken without a look at the stop table, so a backslash that escapes nothing
    // is copied as it is and the loop still moves forward.
    dest.append(s.data() + i, j - i);
    i = j;
  }
  // A quoted title, then blanks and the closing parenthesis.
  char q = s[i];
  std::size_t j = i + 1;
  while (j < s.size() && s[j] != q) {
    if (s[j] == '\\' && j + 1 < s.size() && is_ascii_punct(s[j + 1])) j += 2;
    else ++j;
  }
  if (j >= s.size()) {
    reach = s.size();
    return std::nullopt;
  }
  std::string title(s.substr(i + 1, j - i - 1));
  ++j;
  while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
  reach = std::max(reach, j);
  // Once a quote has been taken as the start of a title there is no way back to the destination:
  // (a "b" c) is not a link.
  if (j >= s.size() || s[j] != ')') return std::nullopt;
  return done(j + 1, std::move(title));
}

namespace {

// The bytes a link target escapes, as a table: targets are checked byte by byte.
constexpr auto kUriEscaped = [] {
  std::array<bool, 256> t{};
  // '%' is not in the set, so a target that is escaped already is not escaped twice. Bytes from
  // 0x80 up are not in it either and stay as UTF-8.
  for (char c : std::string_view("\t\n\f\r \"<>[]^`{|}")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

inline bool uri_escaped(char c) { return kUriEscaped[static_cast<unsigned char>(c)]; }

}  // namespace

std::string escape_uri(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Bytes kept as they are go in as one stretch.
    std::size_t j = i;
    while (j < s.size() && !uri_escaped(s[j])) ++j;
    out.append(s.data() + i, j - i);
    if (j == s.size()) break;
    const auto c = static_cast<unsigned char>(s[j]);
    // The high half of the byte comes first: '[' is 0x5B and becomes "%5B".
    const char esc[3] = {'%', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    out.append(esc, 3);
    i = j + 1;
  }
  return out;
}

void escape_uri_in_place(std::string& url) {
  // Most targets escape nothing: their bytes are looked up four at a time.
  const auto* p = reinterpret_cast<const unsigned char*>(url.data());
  const std::size_t n = url.size();
  std::size_t i = 0;
  bool any = false;
  // The loop takes whole groups of four and the next one the rest: with 10 bytes, groups start at
  // 0 and 4 and then bytes 8 and 9 are tested singly. A hit ends both loops, and only then is a
  // new string made.
  for (; i + 4 <= n && !any; i += 4)
    any = kUriEscaped[p[i]] | kUriEscaped[p[i + 1]] | kUriEscaped[p[i + 2]] | kUriEscaped[p[i + 3]];
  for (; i < n && !any; ++i) any = kUriEscaped[p[i]];
  if (any) url = escape_uri(url);
}

// Finds '>' first and then tries the content as a URI and, if that fails, as an e-mail address.
// White space or '<' before '>' rules out both. The content serves as text and target without
// unescaping, so backslashes and '&' stay as written.
std::optional<ScannedLink> scan_autolink(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '<') return std::nullopt;
  std::size_t i = pos + 1;
  while (true) {
    if (i >= s.size()) return std::nullopt;
    std::size_t len = 1;
    char32_t c = decode_at(s, i, &len);
    if (c == '>') break;
    if (c == ' ' || c == '<' || (c >= 0x09 && c <= 0x0D)) return std::nullopt;
    if (c != kNoChar && c >= 0x85 && is_unicode_space(c)) return std::nullopt;
    i += (c == kNoChar) ? 1 : len;
  }
  std::string_view content = s.substr(pos + 1, i - pos - 1);
  std::size_t end = i + 1;
  auto make = [&](std::string url) {
    ast::Inlines text;
    text.emplace_back(ast::Str{std::string(content)});
    return ScannedLink{ast::Inline{ast::Link{ast::Attr{}, std::move(text),
                                             ast::Target{std::move(url), ""}}},
                       end};
  };
  // URI form.
  std::size_t colon = content.find(':');
  // The index of the colon is the length of the scheme, so it has to be 2 to 32 characters and
  // begin with a letter. "a:b" has a colon at 1 and is not taken as a URI.
  if (colon != std::string_view::npos && colon >= 2 && colon <= 32 && is_alpha(content[0])) {
    bool ok = true;
    for (std::size_t k = 0; k < colon && ok; ++k) {
      char c = content[k];
      ok = is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
    }
    for (std::size_t k = 0; k < content.size() && ok;) {
      std::size_t len = 1;
      char32_t c = decode_at(content, k, &len);
      if (c != kNoChar && (c < 0x21 || (c >= 0x7F && c <= 0x9F))) ok = false;
      k += (c == kNoChar) ? 1 : len;
    }
    if (ok) return make(std::string(content));
  }
  // E-mail form.
  std::size_t at = content.find('@');
  // Both sides of the first '@' need at least one character. A second '@' lands in the domain,
  // where the loop below refuses it.
  if (at == std::string_view::npos || at == 0 || at + 1 >= content.size()) return std::nullopt;
  static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
  for (std::size_t k = 0; k < at; ++k) {
    char c = content[k];
    if (!is_alpha(c) && !is_digit(c) && kLocalExtra.find(c) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  std::string_view domain = content.substr(at + 1);
  std::size_t label_len = 0;
  for (char c : domain) {
    if (c == '.') {
      // Each dot has to follow a nonempty label, and the test after the loop covers the last one,
      // so "a..b" and "a." are both refused.
      if (label_len == 0) return std::nullopt;
      label_len = 0;
    } else if (is_alpha(c) || is_digit(c) || c == '-') {
      ++label_len;
    } else {
      return std::nullopt;
    }
  }
  if (label_len == 0) return std::nullopt;
  return make("mailto:" + std::string(content));
}

namespace {

std::optional<std::size_t> match_tag_name(std::string_view s, std::size_t i) {
  if (i >= s.size() || !is_alpha(s[i])) return std::nullopt;
  ++i;
  while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '-')) ++i;
  return i;
}

std::size_t skip_tag_space(std::string_view s, std::size_t i) {
  while (i < s.size() && tag_space(s[i])) ++i;
  return i;
}

// Returns the position behind the terminator, not its start, so callers can use it as the end of
// the tag.
std::optional<std::size_t> find_after(std::string_view s, std::size_t from, std::string_view what) {
  std::size_t k = s.find(what, from);
  if (k == std::string_view::npos) return std::nullopt;
  return k + what.size();
}

}  // namespace

// Returns the position behind the tag or nothing; the text is not copied. The first test makes
// sure of two bytes, which the reads of rest[1] below need.
std::optional<std::size_t> scan_html_tag(std::string_view s, std::size_t pos) {
  if (pos + 1 >= s.size() || s[pos] != '<') return std::nullopt;
  std::string_view rest = s.substr(pos);
  if (rest.substr(0, 4) == "<!--") {
    // "<!-->" and "<!--->" are complete comments of 5 and 6 bytes. They are tested first because
    // the search for "-->" starts behind the opening and would run past them.
    if (rest.substr(4, 1) == ">") return pos + 5;
    if (rest.substr(4, 2) == "->") return pos + 6;
    return find_after(s, pos + 4, "-->");
  }
  if (rest.substr(0, 9) == "<![CDATA[") return find_after(s, pos + 9, "]]>");
  if (rest.substr(0, 2) == "<?") return find_after(s, pos + 2, "?>");
  if (rest.size() > 2 && rest[1] == '!' && is_alpha(rest[2])) return find_after(s, pos + 2, ">");
  if (rest[1] == '/') {
    auto e = match_tag_name(s, pos + 2);
    if (!e) return std::nullopt;
    std::size_t i = skip_tag_space(s, *e);
    if (i < s.size() && s[i] == '>') return i + 1;
    return std::nullopt;
  }
  auto e = match_tag_name(s, pos + 1);
  if (!e) return std::nullopt;
  std::size_t i = *e;
  while (true) {
    std::size_t j = skip_tag_space(s, i);
    if (j >= s.size()) return std::nullopt;
    if (s[j] == '>') return j + 1;
    if (s[j] == '/') {
      if (j + 1 < s.size() && s[j + 1] == '>') return j + 2;
      return std::nullopt;
    }
    if (j == i) return std::nullopt;  // an attribute needs white space before it
    char c = s[j];
    if (!(is_alpha(c) || c == '_' || c == ':')) return std::nullopt;
    std::size_t k = j + 1;
    while (k < s.size() && (is_alpha(s[k]) || is_digit(s[k]) || s[k] == '_' || s[k] == '.' ||
                            s[k] == ':' || s[k] == '-')) {
      ++k;
    }
    // k stays at the end of the name until a '=' is found. For a name without a value the blanks
    // behind it are then seen again in the next round, where they separate it from the next
    // attribute, as in "<a b c>".
    std::size_t v = skip_tag_space(s, k);
    if (v < s.size() && s[v] == '=') {
      v = skip_tag_space(s, v + 1);
      if (v >= s.size()) return std::nullopt;
      if (s[v] == '"' || s[v] == '\'') {
        // A quoted value ends at the next quote of the same kind: there are no escapes, and it may
        // hold '>' and line ends.
        std::size_t close = s.find(s[v], v + 1);
        if (close == std::string_view::npos) return std::nullopt;
        k = close + 1;
      } else {
        std::size_t w = v;
        // '/' does not stop an unquoted value, so in "<a b=c/>" the value is "c/" and the tag ends
        // as an ordinary open tag. An empty value is refused.
        while (w < s.size() && !tag_space(s[w]) && s[w] != '"' && s[w] != '\'' && s[w] != '=' &&
               s[w] != '<' && s[w] != '>' && s[w] != '`') {
          ++w;
        }
        if (w == v) return std::nullopt;
        k = w;
      }
    }
    i = k;
  }
}

// The markdown form trims all white space at both ends, so a text of nothing else comes out empty.
// The other form takes one blank from each end, and only if both ends have one and something else
// lies between: "  a  " becomes " a ", while a text of blanks alone keeps its length.
std::string normalize_code(std::string_view raw, bool markdown) {
  // Line ends read as spaces. The trimming is decided on the text as it is (a line end is a
  // space either way), so that the result is made once, from the part that stays.
  std::size_t b = 0;
  std::size_t e = raw.size();
  if (markdown) {
    // An ASCII byte (most ends) is decided as it is: a code point of its own.
    auto ascii_space = [](unsigned char u) { return u == ' ' || (u >= 0x09 && u <= 0x0D); };
    while (b < e) {
      const auto u = static_cast<unsigned char>(raw[b]);
      if (u < 0x80) {
        if (!ascii_space(u)) break;
        ++b;
        continue;
      }
      std::size_t len = 1;
      char32_t c = decode_at(raw, b, &len);
      if (c == kNoChar || !is_unicode_space(c)) break;
      b += len;
    }
    while (e > b) {
      const auto u = static_cast<unsigned char>(raw[e - 1]);
      if (u < 0x80) {
        if (!ascii_space(u)) break;
        --e;
        continue;
      }
      char32_t c = char_before(raw, e);
      if (c == kNoChar || !is_unicode_space(c)) break;
      // char_before gives the code point but not its size, so the number of bytes to step back
      // comes from the UTF-8 ranges: U+2003 lies below 0x10000 and takes 3.
      e -= c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
  } else {
    auto blank = [](char c) { return c == ' ' || c == '\n'; };
    if (raw.size() >= 2 && blank(raw.front()) && blank(raw.back()) &&
        raw.find_first_not_of(" \n") != std::string_view::npos) {
      b = 1;
      e = raw.size() - 1;
    }
  }
  std::string t(raw.substr(b, e - b));
  // Each line end is replaced by one space in place, so the length stays the same and runs of
  // blanks are not merged.
  for (std::size_t k = t.find('\n'); k != std::string::npos; k = t.find('\n', k + 1)) t[k] = ' ';
  return t;
}

}  // namespace brenk_readers::commonmark::inlines
