// Escaping text for XML and HTML: one scanner and one set of reference spellings for every
// writer. Callers differ in which quotes they escape, whether tab and line ends become
// references, and whether the characters XML 1.0 forbids are left out; each says so by flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk_base::xml_escape {

// "&", "<" and ">" are always escaped. The flags add:
enum Flag : unsigned {
  kQuotes = 1u,          // '"' as "&quot;" (attribute values)
  kApostrophes = 2u,     // '\'' as "&#39;" (HTML attribute values in either quote)
  kLineRefs = 4u,        // tab, line feed, carriage return as "&#9;", "&#10;", "&#13;", which an
                         // attribute value would otherwise fold to spaces
  kDropForbidden = 8u,   // C0 controls other than tab, line feed, carriage return, and U+FFFE and
                         // U+FFFF, left out: XML 1.0 has no way to write them
  kStopMarkers = 16u,    // the scan also stops at bytes 0 to 3, which the caller handles itself
                         // (the HTML writer keeps its own markers apart from literal ones)
};

namespace detail {

// What a byte asks under a set of flags: 0 copy, 1 a reference, 2 left out, 3 the lead byte of
// a sequence that may be U+FFFE or U+FFFF, 4 handed back to the caller (a marker byte).
template <unsigned F>
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  t['&'] = t['<'] = t['>'] = 1;
  if (F & kQuotes) t['"'] = 1;
  if (F & kApostrophes) t['\''] = 1;
  if (F & kDropForbidden) {
    for (int c = 0; c < 0x20; ++c) t[c] = 2;
    t['\t'] = t['\n'] = t['\r'] = 0;
    t[0xEF] = 3;
  }
  if (F & kLineRefs) t['\t'] = t['\n'] = t['\r'] = 1;
  if (F & kStopMarkers)
    for (int c = 0; c < 4; ++c) t[c] = 4;
  return t;
}
template <unsigned F>
inline constexpr std::array<std::uint8_t, 256> kClasses = make_classes<F>();

}  // namespace detail

// The reference for a byte that class 1 names.
inline std::string_view reference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return {};
  }
}

// Length of the longest prefix of `text` that the flags leave as it is (every byte of class 0).
// Inline: the HTML writer runs it once per word.
template <unsigned F>
inline std::size_t clean_prefix(std::string_view text) {
  const auto& table = detail::kClasses<F>;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time; a candidate the table copies after all (a tab, say) is looked at
  // again below. Short texts (most words) skip the setup.
  if (n >= 16) {
    constexpr bool kLow = (F & (kDropForbidden | kLineRefs | kStopMarkers)) != 0;
    constexpr char kLowMax = (F & (kDropForbidden | kLineRefs)) ? 0x1F : 3;
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    const __m128i quote = _mm_set1_epi8((F & kQuotes) ? '"' : '&');
    const __m128i apos = _mm_set1_epi8((F & kApostrophes) ? '\'' : '&');
    const __m128i lead = _mm_set1_epi8((F & kDropForbidden) ? static_cast<char>(0xEF) : '&');
    const __m128i low_max = _mm_set1_epi8(kLowMax);
    while (i + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                 _mm_cmpeq_epi8(v, gt));
      // Bytes up to low_max are the only ones a saturating subtraction of it turns into zero.
      if constexpr (kLow)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_subs_epu8(v, low_max), _mm_setzero_si128()));
      if constexpr ((F & (kQuotes | kApostrophes)) != 0)
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apos)));
      if constexpr ((F & kDropForbidden) != 0) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, lead));
      int mask = _mm_movemask_epi8(hit);
      if (mask) {
        std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        if (table[p[at]]) return at;
        i = at + 1;
        continue;
      }
      i += 16;
    }
  }
#endif
  while (i + 4 <= n) {
    if (table[p[i]]) return i;
    if (table[p[i + 1]]) return i + 1;
    if (table[p[i + 2]]) return i + 2;
    if (table[p[i + 3]]) return i + 3;
    i += 4;
  }
  while (i < n && !table[p[i]]) ++i;
  return i;
}

// Appends `text` escaped under the flags (without kStopMarkers, which asks for a caller's loop).
template <unsigned F>
void escape_into(std::string& out, std::string_view text) {
  static_assert((F & kStopMarkers) == 0, "marker bytes are the caller's to write");
  const auto& table = detail::kClasses<F>;
  while (!text.empty()) {
    std::size_t clean = clean_prefix<F>(text);
    out.append(text.data(), clean);
    if (clean == text.size()) return;
    const char c = text[clean];
    std::size_t skip = 1;
    switch (table[static_cast<unsigned char>(c)]) {
      case 1: out.append(reference(c)); break;
      case 3:
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF; every other EF sequence is a character.
        if (clean + 2 < text.size() && static_cast<unsigned char>(text[clean + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[clean + 2]) & 0xFE) == 0xBE)
          skip = 3;
        else
          out.push_back(c);
        break;
      default: break;  // a character left out
    }
    text.remove_prefix(clean + skip);
  }
}

// The same with the flags chosen at run time (kStopMarkers ignored).
void escape_into(std::string& out, std::string_view text, unsigned flags);
std::string escape(std::string_view text, unsigned flags);

}  // namespace brenk_base::xml_escape
