/*
 * Converts between UTF-8 and arrays of one, two or four byte units, taking ASCII in SSE2 blocks
 * where the platform has them and other characters one at a time. Encoding is a single pass that
 * checks as it writes. Decoding takes two: scan checks the bytes and reports the count and largest
 * code point, from which a caller sizes the array and picks its width, and the decoders then read
 * without checking again. All buffers belong to the caller, and no state is kept between calls.
 */
#include "pipeline/utf_codec.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk::utf_codec {

namespace {

// Expects c from 0x80 to 0x10FFFF; encode_units has already dealt with ASCII and refused
// surrogates. The lead byte carries the top bits and each further byte six more: 0x20AC gives
// 0xE2, 0x82, 0xAC.
inline char* put_multibyte(char* out, std::uint32_t c) {
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return out + 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return out + 4;
}

inline bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the sequence at in[i] (not ASCII) and its length; len 0 when the sequence
// is not strict UTF-8.
inline std::uint32_t decode_checked(const unsigned char* in, std::size_t n, std::size_t i, std::size_t& len) {
  const unsigned b = in[i];
  len = 0;
  // 0x80 to 0xBF are continuation bytes and cannot lead, while 0xC0 and 0xC1 could only begin
  // overlong forms of ASCII.
  if (b < 0xC2) return 0;
  if (b < 0xE0) {
    // The bound is tested before the next byte is read, so a sequence cut off by the end of the
    // input leaves len at 0.
    if (i + 1 >= n || !is_cont(in[i + 1])) return 0;
    len = 2;
    return ((b & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu);
  }
  if (b < 0xF0) {
    if (i + 2 >= n || !is_cont(in[i + 1]) || !is_cont(in[i + 2])) return 0;
    std::uint32_t c = ((b & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
    // The lead byte alone cannot rule these out: 0xE0 0x9F 0xBF decodes to 0x7FF, which fits in
    // two bytes, and 0xED 0xA0 0x80 to the surrogate 0xD800.
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    len = 3;
    return c;
  }
  if (b < 0xF5) {
    if (i + 3 >= n || !is_cont(in[i + 1]) || !is_cont(in[i + 2]) || !is_cont(in[i + 3])) return 0;
    std::uint32_t c = ((b & 0x07u) << 18) | ((in[i + 1] & 0x3Fu) << 12) | ((in[i + 2] & 0x3Fu) << 6) |
                      (in[i + 3] & 0x3Fu);
    // Lead 0xF4 is legal but can still go too far: 0xF4 0x90 0x80 0x80 decodes to 0x110000.
    if (c < 0x10000 || c > 0x10FFFF) return 0;
    len = 4;
    return c;
  }
  return 0;
}

// The code point of the valid sequence at in[i] (not ASCII) and its length.
inline std::uint32_t decode_valid(const unsigned char* in, std::size_t i, std::size_t& len) {
  // The lead byte alone picks the length, with no bounds or continuation checks, so bytes that
  // scan would refuse could cause reads past the end of the input.
  const unsigned b = in[i];
  if (b < 0xE0) {
    len = 2;
    return ((b & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu);
  }
  if (b < 0xF0) {
    len = 3;
    return ((b & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
  }
  len = 4;
  return ((b & 0x07u) << 18) | ((in[i + 1] & 0x3Fu) << 12) | ((in[i + 2] & 0x3Fu) << 6) | (in[i + 3] & 0x3Fu);
}

// The number of ASCII bytes at in[i] within the next sixteen (sixteen when all are), or
// kFailed when fewer than sixteen bytes remain.
inline std::size_t ascii_block(const unsigned char* in, std::size_t n, std::size_t i) {
#if defined(__SSE2__)
  // kFailed is the largest size_t, so callers must compare against it before using the result as a
  // count.
  if (i + 16 > n) return kFailed;
  auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  // Bit j of the mask is the top bit of byte j, so the lowest set bit is the index of the first
  // non-ASCII byte: three letters followed by 0xC3 give 3. The zero test comes first because
  // __builtin_ctz is undefined for 0.
  return m ? static_cast<std::size_t>(__builtin_ctz(m)) : 16;
#else
  (void)in; (void)n; (void)i;
  return kFailed;
#endif
}

// The number of bytes from in[i] on that lie in whole runs of thirty-two ASCII bytes (tested
// sixty-four at a time while they last).
inline std::size_t ascii_run32(const unsigned char* in, std::size_t n, std::size_t i) {
  std::size_t start = i;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(in + i);
    // A top bit set in any of the four blocks survives the OR, so one test covers all sixty-four
    // bytes.
    __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                               _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
    if (_mm_movemask_epi8(any)) break;
  }
  // Picks up an ASCII half of the block that stopped the loop above, or a remainder shorter than
  // sixty-four. For 100 ASCII bytes the loops advance 64 and then 32, and the last 4 are left to
  // the caller.
  for (; i + 32 <= n; i += 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
  }
#else
  (void)in; (void)n;
#endif
  return i - start;
}

#if defined(__SSE2__)
// Sixteen ASCII bytes as sixteen code units of one, two or four bytes.
inline void widen_block(__m128i v, std::uint8_t* o) { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); }
// Interleaving with zero bytes puts each character in the low byte of a little-endian unit: 0x41
// becomes 0x0041.
inline void widen_block(__m128i v, std::uint16_t* o) {
  const __m128i z = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, z));
}
// Widens in two stages, bytes to 16 bits and then to 32, so one input block fills four output
// blocks.
inline void widen_block(__m128i v, std::uint32_t* o) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi16(lo, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpacklo_epi16(hi, z));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm_unpackhi_epi16(hi, z));
}
#endif

// Decodes with code units of type U: ASCII sixteen bytes at a time, the rest one at a time.
template <class U, class Wide>
void decode_into(const char* text, std::size_t n, U* out, Wide widen16) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Runs of thirty-two ASCII bytes widened as they are checked: one pass over the bytes,
    // held as loaded (stores through `out` could otherwise be the bytes read).
    const std::size_t from = i;
    for (; i + 32 <= n; i += 32, out += 32) {
      const auto* p = reinterpret_cast<const __m128i*>(in + i);
      const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
      if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
      widen_block(a, out);
      widen_block(b, out + 16);
    }
    // Progress restarts the outer loop, because i may now equal n and nothing below may read
    // there.
    if (i != from) continue;
#endif
    std::size_t k = ascii_block(in, n, i);
    if (k == 16) {
      widen16(in + i, out);
      i += 16;
      out += 16;
      continue;
    }
    if (k != kFailed) {
      // Copies the ASCII bytes before the first non-ASCII one, possibly none, which leaves i on a
      // lead byte for decode_valid.
      for (std::size_t e = i + k; i < e; ++i) *out++ = in[i];
    } else if (in[i] < 0x80) {
      *out++ = in[i++];
      continue;
    }
    if (i >= n) break;
    // The cast below keeps the value only when U can hold it, so the width must be chosen from the
    // maximum that scan found: 0xC3 0xA9 gives 0xE9, which fits in one byte.
    std::size_t len = 1;
    *out++ = static_cast<U>(decode_valid(in, i, len));
    i += len;
  }
}

// Units [i, e) one at a time. False at a unit that is no character (a surrogate, or past
// U+10FFFF), with i left on it.
template <class Unit>
bool encode_units(const Unit* in, std::size_t& i, std::size_t e, char*& out) {
  // i and out are references, so the caller resumes exactly where this loop stopped.
  for (; i < e; ++i) {
    const std::uint32_t c = in[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else {
      if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
      out = put_multibyte(out, c);
    }
  }
  return true;
}

}  // namespace

std::size_t encode_latin1(const std::uint8_t* in, std::size_t n, char* out) {
  char* const start = out;
  std::size_t i = 0;
  while (i < n) {
    std::size_t k = ascii_block(in, n, i);
    if (k == 16) {
      std::memcpy(out, in + i, 16);
      i += 16;
      out += 16;
      continue;
    }
    // A block with any non-ASCII unit goes through encode_units whole. A count from ascii_block
    // proves that i + 16 is within n; kFailed means the rest is taken in one go.
    std::size_t e = k == kFailed ? n : i + 16;
    encode_units(in, i, e, out);  // every Latin-1 unit is a character
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t encode_ucs2(const std::uint16_t* in, std::size_t n, char* out) {
  char* const start = out;
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (i + 16 <= n) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
      // Keeps only the bits that no ASCII unit has: 0x0041 leaves 0, while 0x00E9 leaves 0x0080
      // and sends the block to the slower path.
      __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
        i += 16;
        out += 16;
        continue;
      }
    }
    // Tried after sixteen units fail, so eight ASCII units ahead of a wider character are still
    // packed together.
    if (i + 8 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
        // Only the low eight bytes are stored, matching the advance of out, so nothing is written
        // beyond the characters encoded.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        i += 8;
        out += 8;
        continue;
      }
    }
#endif
    // Takes at most eight units before the block tests are tried again. Each unit stands for a
    // whole code point: surrogate pairs are not joined, and either half makes the call fail, with
    // the bytes before it already in out.
    std::size_t e = i + 8 < n ? i + 8 : n;
    if (!encode_units(in, i, e, out)) return kFailed;
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t encode_ucs4(const std::uint32_t* in, std::size_t n, char* out) {
  char* const start = out;
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen ASCII units at a time: a text stored four bytes wide is mostly ASCII.
    if (i + 16 <= n) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
      __m128i high = _mm_and_si128(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)),
                                   _mm_set1_epi32(static_cast<int>(0xFFFFFF80u)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF) {
        // Both packing steps saturate, but the mask test has shown every unit to be below 0x80, so
        // no value changes.
        __m128i ab = _mm_packs_epi32(a, b);
        __m128i cd = _mm_packs_epi32(c, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(ab, cd));
        i += 16;
        out += 16;
        continue;
      }
    }
#endif
    std::size_t e = i + 16 < n ? i + 16 : n;
    if (!encode_units(in, i, e, out)) return kFailed;
  }
  return static_cast<std::size_t>(out - start);
}

std::size_t copy_ascii(const char* text, std::size_t n, char* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(in + i);
    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
    const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
    // Tested before storing, so a block with a non-ASCII byte is left to the narrower loops. With
    // the first such byte at index 40 of 70, this loop copies nothing, the next copies 32 bytes,
    // the last copies 8, and the result is 40.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
    auto* o = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(o, a);
    _mm_storeu_si128(o + 1, b);
    _mm_storeu_si128(o + 2, c);
    _mm_storeu_si128(o + 3, d);
  }
  for (; i + 32 <= n; i += 32) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), b);
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
  return i;
}

bool has_four_byte_lead(const char* text, std::size_t n) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(static_cast<char>(0xEF));
  for (; i + 64 <= n; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(in + i);
    // Each lane keeps the largest of its four bytes, compared as unsigned, so a single comparison
    // with 0xEF settles sixty-four bytes.
    __m128i high = _mm_max_epu8(_mm_max_epu8(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                _mm_max_epu8(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
    // A byte above 0xEF is changed by taking the smaller of it and 0xEF.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(high, below), high)) != 0xFFFF) return true;
  }
#endif
  for (; i < n; ++i)
    if (in[i] >= 0xF0) return true;
  return false;
}

Scan scan(const char* text, std::size_t n) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  Scan s;
  std::size_t i = 0;
  while (i < n) {
    // Long ASCII runs raise only the count. max is left alone by ASCII, so it stays 0 for text
    // that is all ASCII or empty.
    if (std::size_t run = ascii_run32(in, n, i)) {
      i += run;
      s.count += run;
      continue;
    }
    std::size_t k = ascii_block(in, n, i);
    if (k != kFailed) {
      i += k;
      s.count += k;
      // With fewer than sixteen, in[i] is the non-ASCII byte that ended the run, and it is decoded
      // below.
      if (k == 16) continue;
    } else if (in[i] < 0x80) {
      ++i;
      ++s.count;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t c = decode_checked(in, n, i, len);
    // Stops at the first bad sequence, so count and max then describe only the text before it;
    // callers must look at valid first.
    if (!len) {
      s.valid = false;
      return s;
    }
    if (c > s.max) s.max = c;
    ++s.count;
    i += len;
  }
  return s;
}

void decode_latin1(const char* in, std::size_t n, std::uint8_t* out) {
  // Needs text whose largest code point is at most 0xFF. The lambda receives only blocks of
  // sixteen ASCII bytes, which a plain copy already decodes.
  decode_into(in, n, out, [](const unsigned char* p, std::uint8_t* o) { std::memcpy(o, p, 16); });
}

void decode_ucs2(const char* in, std::size_t n, std::uint16_t* out) {
  // Needs text with no code point above 0xFFFF, since a larger one would be cut to its low sixteen
  // bits.
  decode_into(in, n, out, [](const unsigned char* p, std::uint16_t* o) {
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i z = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, z));
#else
    for (int j = 0; j < 16; ++j) o[j] = p[j];
#endif
  });
}

void decode_ucs4(const char* in, std::size_t n, std::uint32_t* out) {
  // Four-byte units hold every code point, so this width suits any text that scan accepted.
  decode_into(in, n, out, [](const unsigned char* p, std::uint32_t* o) {
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i z = _mm_setzero_si128();
    __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(lo, z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi16(lo, z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpacklo_epi16(hi, z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm_unpackhi_epi16(hi, z));
#else
    for (int j = 0; j < 16; ++j) o[j] = p[j];
#endif
  });
}

}  // namespace brenk::utf_codec
