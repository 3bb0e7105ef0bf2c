// The UTF-8 helpers every reader and writer shares: decode at a byte position, append a code
// point, step over and back across characters.
//
// decode_at reads only well-formed sequences (Sequences::WellFormed): a well-formed sequence
// gives its code point and its length; anything else (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, a value past U+10FFFF) gives U+FFFD and a length of one
// byte, so a scan always moves on and never reads past the end. Text that passed the input gate
// is well-formed, where this and decode() agree.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode/utf8.hpp"

namespace brenk_base::utf8 {

// Length in bytes of the sequence that starts with lead byte b (1 for stray bytes).
inline std::size_t seq_len(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 0x6) return 2;
  if ((b >> 4) == 0xE) return 3;
  if ((b >> 3) == 0x1E) return 4;
  return 1;
}

// The code point at byte position pos (pos < s.size()); len receives its size in bytes.
inline char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* len = nullptr) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    if (len) *len = 1;
    return b;
  }
  std::size_t n;
  char32_t c = detail::decode_multi<Sequences::WellFormed>(s, pos, n);
  if (len) *len = n;
  return c;
}

// Whether a decode_at result stands for malformed bytes rather than a U+FFFD in the text (which
// takes three bytes).
inline bool is_malformed(char32_t c, std::size_t len) { return c == kReplacement && len == 1; }

// Whether the text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid(std::string_view s);

// The code point when the text is exactly one well-formed character.
inline std::optional<char32_t> single_char(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t n;
  char32_t c = decode_at(s, 0, &n);
  if (n != s.size() || is_malformed(c, n)) return std::nullopt;
  return c;
}

// Start of the code point that ends just before byte position pos (pos > 0).
inline std::size_t prev_start(std::string_view s, std::size_t pos) {
  std::size_t p = pos - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  return p;
}

// The last code point of a non-empty text (a run of stray continuation bytes is looked into no
// further than a sequence can be long).
inline char32_t last_char(std::string_view s) {
  std::size_t i = s.size() - 1;
  std::size_t stop = s.size() >= 4 ? s.size() - 4 : 0;
  while (i > stop && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return decode_at(s, i);
}

inline bool is_boundary(std::string_view s, std::size_t pos) {
  return pos >= s.size() || (static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80;
}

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

// The code points as UTF-8 (U+FFFD for values that are not scalar values).
inline std::string from_chars(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append(out, c);
  return out;
}

// The Unicode White_Space property.
inline constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Text with White_Space characters taken off its start, its end, or both. ASCII is tested
// without decoding.
inline std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b != ' ' && (b < 0x09 || b > 0x0D)) break;
      ++i;
      continue;
    }
    std::size_t n;
    if (!is_white_space(decode_at(s, i, &n))) break;
    i += n;
  }
  return s.substr(i);
}

inline std::string_view trim_end(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0) {
    const auto b = static_cast<unsigned char>(s[e - 1]);
    if (b < 0x80) {
      if (b != ' ' && (b < 0x09 || b > 0x0D)) break;
      --e;
      continue;
    }
    std::size_t p = prev_start(s, e);
    if (!is_white_space(decode_at(s, p))) break;
    e = p;
  }
  return s.substr(0, e);
}

inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

}  // namespace brenk_base::utf8
