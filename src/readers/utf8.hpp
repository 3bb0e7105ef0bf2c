// Small UTF-8 helpers shared by the readers: decode at a byte position, append a code point.
#pragma once

#include <cstddef>
#include "base/unicode/utf8.hpp"
#include <string>
#include <string_view>
#include <vector>

namespace brenk_readers::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Length in bytes of the sequence that starts with lead byte b (1 for stray bytes).
inline std::size_t seq_len(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xE) return 3;
  if ((b >> 3) == 0x1E) return 4;
  return 1;
}

// The code point at byte position pos (the input is valid UTF-8); len receives its size.
inline char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* len = nullptr) {
  unsigned char b = static_cast<unsigned char>(s[pos]);
  std::size_t n = seq_len(b);
  if (pos + n > s.size()) n = 1;
  char32_t c;
  switch (n) {
    case 1: c = b < 0x80 ? b : kReplacement; break;
    case 2: c = (b & 0x1F) << 6 | (static_cast<unsigned char>(s[pos + 1]) & 0x3F); break;
    case 3:
      c = (b & 0x0F) << 12 | (static_cast<unsigned char>(s[pos + 1]) & 0x3F) << 6 |
          (static_cast<unsigned char>(s[pos + 2]) & 0x3F);
      break;
    default:
      c = (b & 0x07) << 18 | (static_cast<unsigned char>(s[pos + 1]) & 0x3F) << 12 |
          (static_cast<unsigned char>(s[pos + 2]) & 0x3F) << 6 |
          (static_cast<unsigned char>(s[pos + 3]) & 0x3F);
  }
  if (len) *len = n;
  return c;
}

// Start of the code point that ends just before byte position pos (pos > 0).
inline std::size_t prev_start(std::string_view s, std::size_t pos) {
  std::size_t p = pos - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  return p;
}

inline bool is_boundary(std::string_view s, std::size_t pos) {
  return pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

inline void append(std::string& out, char32_t c) { brenk_base::utf8::append(out, c); }

inline std::vector<char32_t> to_chars(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n;
    out.push_back(decode_at(s, i, &n));
    i += n;
  }
  return out;
}

// The Unicode White_Space property.
inline constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace brenk_readers::utf8
