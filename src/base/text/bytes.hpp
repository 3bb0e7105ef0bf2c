// Counting one byte value in a text. Parsers size their lists by such counts (lines, spaces)
// before filling them, so the count runs over every byte of the input once more: sixteen bytes
// are compared at a time where the processor allows, and short texts take eight at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <array>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk_base::bytes {

namespace bytes_detail {

// Sixteen zero bytes, then sixteen 0xFF: loaded from offset k it keeps the last k lanes.
inline constexpr unsigned char kLastLanes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Eight bytes at a time, then one at a time.
inline std::size_t count_small(const char* p, std::size_t n, char c) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t total = 0, i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, p + i, 8);
    x ^= kOnes * static_cast<unsigned char>(c);
    // High bit of each byte set exactly where the byte is zero (no carries between bytes).
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    total += static_cast<std::size_t>(((zero >> 7) * kOnes) >> 56);
  }
  for (; i < n; ++i) total += p[i] == c;
  return total;
}

}  // namespace bytes_detail

// How many bytes of text equal c.
inline std::size_t count(std::string_view text, char c) noexcept {
  const char* p = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i needle = _mm_set1_epi8(c);
    const __m128i zero = _mm_setzero_si128();
    // Matches are summed per lane (a match compares as -1), and the lanes folded after at most
    // 255 blocks, before any can overflow.
    auto fold = [&](__m128i acc) {
      const __m128i sums = _mm_sad_epu8(acc, zero);
      return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    };
    std::size_t total = 0;
    const char* q = p;
    for (std::size_t blocks = n / 16; blocks > 0;) {
      const std::size_t run = blocks < 255 ? blocks : 255;
      blocks -= run;
      const char* const run_end = q + run * 16;
      // Two sums, one for each half of a pair of blocks, so that one need not wait for the other.
      __m128i even = zero, odd = zero;
      for (; run_end - q >= 32; q += 32) {
        even = _mm_sub_epi8(even, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), needle));
        odd = _mm_sub_epi8(odd, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), needle));
      }
      if (q != run_end) {
        even = _mm_sub_epi8(even, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), needle));
        q += 16;
      }
      total += fold(_mm_add_epi8(even, odd));
    }
    if (const auto left = static_cast<std::size_t>(p + n - q)) {
      // The last sixteen bytes, of which only those not yet counted.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
      const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_detail::kLastLanes + left));
      total += fold(_mm_sub_epi8(zero, _mm_and_si128(_mm_cmpeq_epi8(v, needle), keep)));
    }
    return total;
  }
#endif
  return bytes_detail::count_small(p, n, c);
}

// Whether every byte of `text` is marked in `table` (a nonzero entry), four bytes a test.
template <class T>
inline bool every_byte_in(std::string_view text, const std::array<T, 256>& table) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    if (!(table[p[i]] & table[p[i + 1]] & table[p[i + 2]] & table[p[i + 3]])) return false;
  for (; i < n; ++i)
    if (!table[p[i]]) return false;
  return true;
}

}  // namespace brenk_base::bytes
