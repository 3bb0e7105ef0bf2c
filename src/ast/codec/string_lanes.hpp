// The bytes a JSON string cannot hold as they are: control characters, '"' and '\\'. The reader
// stops its fast scan at them and the writer escapes them, sixteen bytes at a time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace brenk_ast::codec {

// Bit i set where byte i of `v` is a control character, '"' or '\\'.
inline unsigned string_special_lanes(__m128i v) {
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}

}  // namespace brenk_ast::codec
#endif
