/*
 * Checks bytes for well-formed UTF-8, reporting the first fault by position, and decodes, repairs
 * and counts code points. validate() is strict, while decode() takes the length from the lead byte
 * and lets odd values through. The repair functions run validate() first and rebuild the text
 * through decode() and append() only when it reports a fault.
 */
#include "base/unicode/utf8.hpp"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk_base::utf8 {

namespace {
bool cont(unsigned char c) { return (c & 0xC0) == 0x80; }
std::string invalid(std::size_t len, std::size_t at) {
  return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(at);
}
std::string incomplete(std::size_t at) {
  return "incomplete utf-8 byte sequence from index " + std::to_string(at);
}
}  // namespace

// The reported length counts the bytes accepted before the bad one: E2 82 41 gives 2 bytes from
// index 0. E2 82 at the end of the text is incomplete instead.
std::optional<std::string> validate(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // ASCII, by far the most common: sixty-four bytes at a time where vectors are there (a part
    // of a package is megabytes of markup), then eight at a time.
#if defined(__SSE2__)
    while (i + 64 <= n) {
      const auto* q = reinterpret_cast<const __m128i*>(p + i);
      __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                 _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
      // A high bit in one of the 64 bytes survives the OR. i stays at the block's start, and the
      // steps below find the byte.
      if (_mm_movemask_epi8(any)) break;
      i += 64;
    }
#endif
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 are left out: they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 >= n) return incomplete(i);
      if (!cont(p[i + 1])) return invalid(1, i);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 1 >= n) return incomplete(i);
      unsigned char c1 = p[i + 1];
      // After E0 a second byte below A0 would be overlong; after ED one above 9F would give a
      // surrogate, as ED A0 80 is U+D800.
      bool ok = b == 0xE0 ? (c1 >= 0xA0 && c1 <= 0xBF)
                : b == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)
                            : cont(c1);
      if (!ok) return invalid(1, i);
      if (i + 2 >= n) return incomplete(i);
      if (!cont(p[i + 2])) return invalid(2, i);
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (i + 1 >= n) return incomplete(i);
      unsigned char c1 = p[i + 1];
      // F0 needs 90 or more to reach U+10000, and F4 90 would already pass U+10FFFF.
      bool ok = b == 0xF0 ? (c1 >= 0x90 && c1 <= 0xBF)
                : b == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)
                            : cont(c1);
      if (!ok) return invalid(1, i);
      if (i + 2 >= n) return incomplete(i);
      if (!cont(p[i + 2])) return invalid(2, i);
      if (i + 3 >= n) return incomplete(i);
      if (!cont(p[i + 3])) return invalid(3, i);
      i += 4;
    } else {
      return invalid(1, i);
    }
  }
  return std::nullopt;
}

char32_t decode(std::string_view s, std::size_t& pos) {
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  std::size_t n;
  char32_t c = detail::decode_multi<Sequences::ByLeadByte>(s, pos, n);
  pos += n;
  return c;
}

std::string decode_lossy(std::string_view bytes) {
  // validate() returns a report only on a fault, so an empty result means valid text.
  if (!validate(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) append(out, decode(bytes, pos));
  return out;
}

std::string repaired(std::string bytes) {
  if (!validate(bytes)) return bytes;
  return decode_lossy(bytes);
}

std::size_t count(std::string_view s) {
  std::size_t n = 0;
  // Continuation bytes are skipped, so E2 82 AC counts once.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace brenk_base::utf8
