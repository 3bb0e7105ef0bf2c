// UTF-8 and Unicode helpers of the highlighter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text/utf8.hpp"

namespace brenk_highlight::text {

struct Decoded {
  char32_t cp;
  std::size_t len;  // bytes; at least 1 for any non-empty input
};

// The character at `pos` (which must be inside `s`); a malformed sequence gives U+FFFD of one byte.
inline Decoded decode_at(std::string_view s, std::size_t pos) {
  Decoded d;
  d.cp = brenk_base::utf8::decode_at(s, pos, &d.len);
  return d;
}

using brenk_base::utf8::last_char;

// Full Unicode lower-casing, one character at a time (no context rules).
std::string lower(std::string_view s);
void append_lower(std::string& out, char32_t cp);

// Unicode Alphabetic, or a number (general categories Nd, Nl, No).
bool is_alnum(char32_t cp);
// Unicode White_Space.
bool is_white_space(char32_t cp);
// "_" or alphanumeric: the characters that make words.
inline bool is_word_char(char32_t cp) {
  if (cp < 0x80)
    return cp == '_' || (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return is_alnum(cp);
}


// Calls `line` with each line of code as highlighting splits it: at line feeds, with no line
// after a final one (empty code has no lines).
template <class F>
void each_line(std::string_view code, F&& line) {
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t nl = code.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? code.size() : nl;
    line(code.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

}  // namespace brenk_highlight::text
