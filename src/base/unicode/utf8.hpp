// The UTF-8 module: checking input once at the gate, decoding and appending code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_base::utf8 {

// nullopt when `bytes` is valid UTF-8; otherwise the position report
// ("invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index I").
std::optional<std::string> validate(std::string_view bytes);

// Decodes the code point at `pos` of valid UTF-8 and advances `pos` past it. Invalid bytes decode
// as U+FFFD one byte at a time.
char32_t decode(std::string_view s, std::size_t& pos);

// The bytes as valid UTF-8: each invalid byte becomes U+FFFD (package parts are read this way).
std::string decode_lossy(std::string_view bytes);
// The same, kept in place when the bytes are valid UTF-8 already (no copy).
std::string repaired(std::string bytes);

// Appends the UTF-8 encoding of `c` (U+FFFD for values that are not scalar values).
inline void append(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  char buf[4];
  std::size_t n;
  if (c < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (c >> 6));
    n = 2;
  } else if (c < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (c >> 12));
    buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (c >> 18));
    buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    n = 4;
  }
  buf[n - 1] = static_cast<char>(0x80 | (c & 0x3F));
  out.append(buf, n);
}

// Number of code points in valid UTF-8.
std::size_t count(std::string_view s);

}  // namespace brenk_base::utf8
