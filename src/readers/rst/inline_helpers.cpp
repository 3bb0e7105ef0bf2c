/*
 * Supplies the character tests and small parsers that decide where inline markup may begin and
 * end, and turns plain text into nodes. Some functions work on decoded characters and take
 * character indexes, others on UTF-8 bytes, so positions from the two groups must not be mixed.
 * Nothing is kept between calls; a text that does not fit yields nullopt or false, and the caller
 * chooses what to do instead.
 */
#include "readers/rst/inline_helpers.hpp"

#include "readers/rst/text.hpp"
#include "base/text/smart_fold.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst::inline_helpers {

namespace ast = brenk_ast::ast;
namespace u8 = brenk_base::utf8;

// The end is clamped to the size of cs, but from must not exceed to, since the reserve subtracts
// them unsigned.
std::string to_utf8(Chars cs, std::size_t from, std::size_t to) {
  std::string out;
  out.reserve(to - from);
  for (std::size_t k = from; k < to && k < cs.size(); ++k) u8::append(out, cs[k]);
  return out;
}

// Blanks in a row give one Space, so "a  b" becomes a word, a Space and a word. The test looks at
// what out already holds, so a Space is not doubled across calls either.
void push_text(ast::Inlines& out, std::string_view text) {
  std::size_t start = 0;
  auto word = [&](std::size_t end) {
    if (end > start) out.push_back(ast::Str{std::string(text.substr(start, end - start))});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n') continue;
    word(i);
    start = i + 1;
    if (c == '\n') {
      out.push_back(ast::SoftBreak{});
    } else if (out.empty() || !(out.back().is<ast::Space>() || out.back().is<ast::SoftBreak>())) {
      out.push_back(ast::Space{});
    }
  }
  word(text.size());
}

// Escaped whitespace vanishes, other escaped characters lose their backslash, and a lone backslash
// at the end is kept. Edge whitespace is trimmed after that.
ast::Inlines literal_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      s += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) {
      s += '\\';
      ++i;
      continue;
    }
    std::size_t n;
    char32_t c = u8::decode_at(text, i + 1, &n);
    if (!is_ws(c)) s.append(text.substr(i + 1, n));
    i += 1 + n;
  }
  ast::Inlines out;
  push_text(out, s);
  auto soft = [](const ast::Inline& x) { return x.is<ast::Space>() || x.is<ast::SoftBreak>(); };
  while (!out.empty() && soft(out.back())) out.pop_back();
  std::size_t b = 0;
  while (b < out.size() && soft(out[b])) ++b;
  if (b) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(b));
  return out;
}

bool inline_start_ok(std::optional<char32_t> c) {
  if (!c || is_ws(*c)) return true;
  switch (*c) {
    case '\'': case '"': case '(': case '-': case '/': case ':': case '<': case '[': case '{':
      return true;
    default:
      return false;
  }
}

bool inline_end_ok(std::optional<char32_t> c) {
  if (!c || is_ws(*c)) return true;
  switch (*c) {
    case '!': case '"': case '\'': case ')': case ',': case '-': case '.': case '/': case ':':
    case ';': case '>': case '?': case '\\': case ']': case '}':
      return true;
    default:
      return false;
  }
}

bool is_alnum(char32_t c) { return brenk_base::smart_fold::is_alnum(c); }

// Expects the opening colon at i and returns the name with the index just past the closing colon:
// ":sup:" at 0 gives "sup" and 5. An empty name is refused.
std::optional<std::pair<std::string, std::size_t>> parse_role(Chars cs, std::size_t i) {
  std::size_t k = i + 1;
  while (k < cs.size() && (is_alnum(cs[k]) || cs[k] == '+' || cs[k] == '-' || cs[k] == '.' ||
                           cs[k] == '_'))
    ++k;
  if (k == i + 1 || k >= cs.size() || cs[k] != ':') return std::nullopt;
  return std::make_pair(to_utf8(cs, i + 1, k), k + 1);
}

// Walks back one character at a time. Punctuation joins the name only between two alphanumerics:
// "see a-b" gives "a-b" preceded by a space, while "a..b" gives just "b" preceded by a full stop.
std::optional<std::pair<std::string, std::optional<char32_t>>> trailing_reference_name(
    std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t e = text.size();
  std::size_t s = u8::prev_start(text, e);
  if (!is_alnum(u8::decode_at(text, s))) return std::nullopt;
  std::size_t start = s;
  while (start > 0) {
    std::size_t p = u8::prev_start(text, start);
    char32_t c = u8::decode_at(text, p);
    if (is_alnum(c)) {
      start = p;
      continue;
    }
    if ((c == '+' || c == '-' || c == '.' || c == ':' || c == '_') && p > 0 &&
        is_alnum(u8::decode_at(text, u8::prev_start(text, p)))) {
      start = p;
      continue;
    }
    break;
  }
  std::optional<char32_t> before;
  if (start > 0) before = u8::decode_at(text, u8::prev_start(text, start));
  return std::make_pair(std::string(text.substr(start)), before);
}

// Only the end is trimmed before the search, so lt is also a valid offset in text. "Docs <a.html>"
// has "<" at 5 and ">" at 12, giving "Docs" and "a.html".
std::pair<std::string, std::optional<std::string>> split_embedded_uri(std::string_view text) {
  std::string_view t = trim_end(text);
  if (!t.empty() && t.back() == '>') {
    std::size_t gt = t.size() - 1;
    std::size_t lt = t.rfind('<');
    if (lt != std::string_view::npos && lt < gt)
      return {std::string(trim(text.substr(0, lt))), std::string(trim(t.substr(lt + 1, gt - lt - 1)))};
  }
  return {std::string(text), std::nullopt};
}

}  // namespace brenk_readers::rst::inline_helpers
