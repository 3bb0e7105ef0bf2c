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

inline constexpr char32_t kReplacement = 0xFFFD;

// How a decoder reads bytes that are not well-formed UTF-8. Under both readings a byte no
// sequence starts with (a stray continuation byte, 0xC0, 0xC1), a sequence cut short by the end
// of the text and a lead byte whose continuation bytes are missing give U+FFFD for that one
// byte, so a scan always moves on and never reads past the end.
enum class Sequences {
  // Only well-formed sequences decode: an overlong form, a surrogate or a value past U+10FFFF
  // also gives U+FFFD for its lead byte alone.
  WellFormed,
  // The lead byte alone gives the length (0xF5 to 0xFF lead three bytes) and the bits decode as
  // they stand: an overlong form gives its small value, a surrogate or a value past U+10FFFF
  // comes back as it is for the caller to judge (append() writes it as U+FFFD), in one piece.
  ByLeadByte,
};

namespace detail {

// The multi-byte half of the decoders, for a lead byte of 0x80 or more at `pos`; `len` receives
// the sequence's size in bytes. Kept apart so the callers' ASCII test inlines small.
template <Sequences kRead>
inline char32_t decode_multi(std::string_view s, std::size_t pos, std::size_t& len) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  len = 1;
  std::size_t need;
  char32_t c;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && (b0 <= 0xEF || (kRead == Sequences::ByLeadByte && b0 >= 0xF5))) {
    need = 2;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
  } else {
    return kReplacement;
  }
  if (need >= s.size() - pos) return kReplacement;
  for (std::size_t k = 1; k <= need; ++k) {
    auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (b & 0x3F);
  }
  if constexpr (kRead == Sequences::WellFormed) {
    if ((need == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (need == 3 && (c < 0x10000 || c > 0x10FFFF)))
      return kReplacement;
  }
  len = need + 1;
  return c;
}

}  // namespace detail

// The code point at `pos` (pos < s.size()), read by lead byte (see Sequences::ByLeadByte);
// advances `pos` past it. Text that passed the input gate is well-formed, where both readings
// agree; decode_lossy's repair of package parts depends on this one.
char32_t decode(std::string_view s, std::size_t& pos);

// The bytes as valid UTF-8, each code point as decode() reads it (package parts are read this
// way): a byte that starts no sequence becomes U+FFFD, a sequence that decodes to no scalar value
// one U+FFFD.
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
