#include "writers/html/escape.hpp"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk_writers::html {

namespace {

// Bytes that need a replacement, one table per combination of the quote and apostrophe flags
// (index: quotes + 2 * apostrophes).
constexpr std::array<std::array<bool, 256>, 4> make_escape_tables() {
  std::array<std::array<bool, 256>, 4> t{};
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 4; ++c) t[k][c] = true;
    t[k]['&'] = t[k]['<'] = t[k]['>'] = true;
    if (k & 1) t[k]['"'] = true;
    if (k & 2) t[k]['\''] = true;
  }
  return t;
}
constexpr auto kEscapeTables = make_escape_tables();

// Length of the longest prefix that needs no change under the given table.
std::size_t clean_prefix_len(std::string_view text, const std::array<bool, 256>& table, bool quotes,
                             bool apostrophes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte below 4 or one of the characters to replace stops the run.
  // Short texts (most words) skip the setup.
  if (n >= 16) {
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    const __m128i quote = _mm_set1_epi8(quotes ? '"' : '&');
    const __m128i apos = _mm_set1_epi8(apostrophes ? '\'' : '&');
    const __m128i three = _mm_set1_epi8(3);
    while (i + 16 <= n) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // Bytes 0 to 3 are the only ones that a saturating subtraction of 3 turns into zero.
      __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(v, three), _mm_setzero_si128());
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, gt), low));
      hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apos)));
      int mask = _mm_movemask_epi8(hit);
      if (mask) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      i += 16;
    }
  }
#else
  (void)quotes;
  (void)apostrophes;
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

}  // namespace

void protect_char(char ch, std::string& out) {
  switch (ch) {
    case '\0': out.append("\x01" "0", 2); break;
    case '\x01': append_literal(out, "\x01\x01"); break;
    case '\x02': out.append("\x01" "2", 2); break;
    case '\x03': out.append("\x01" "3", 2); break;
    default: out.push_back(ch);
  }
}

void escape_char(bool quotes, char ch, bool apostrophes, std::string& out) {
  switch (ch) {
    case '&': out.append("&amp;"); return;
    case '<': out.append("&lt;"); return;
    case '>': out.append("&gt;"); return;
    case '"':
      if (quotes) { out.append("&quot;"); return; }
      break;
    case '\'':
      if (apostrophes) { out.append("&#39;"); return; }
      break;
    default: break;
  }
  protect_char(ch, out);
}

void escape_into(std::string_view text, std::string& out, bool quotes, bool apostrophes) {
  const auto& table = kEscapeTables[(quotes ? 1 : 0) + (apostrophes ? 2 : 0)];
  while (!text.empty()) {
    std::size_t clean = clean_prefix_len(text, table, quotes, apostrophes);
    out.append(text.data(), clean);
    if (clean == text.size()) return;
    escape_char(quotes, text[clean], apostrophes, out);
    text.remove_prefix(clean + 1);
  }
}

std::string escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into(text, out, true, true);
  return out;
}

void protect_into(std::string_view text, std::string& out) {
  // Only the marker bytes matter here; "&", "<" and ">" are copied.
  while (!text.empty()) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const __m128i three = _mm_set1_epi8(3);
    for (; i + 16 <= text.size(); i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(v, three), _mm_setzero_si128()));
      if (mask) {
        i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        break;
      }
    }
#endif
    while (i < text.size() && static_cast<unsigned char>(text[i]) > 3) ++i;
    out.append(text.data(), i);
    if (i == text.size()) return;
    protect_char(text[i], out);
    text.remove_prefix(i + 1);
  }
}

std::string protect(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  protect_into(text, out);
  return out;
}

void restore_tail(std::string& out, std::size_t from) {
  char* base = out.data();
  std::size_t n = out.size();
  void* hit = from < n ? std::memchr(base + from, '\x01', n - from) : nullptr;
  if (!hit) return;
  std::size_t r = static_cast<std::size_t>(static_cast<char*>(hit) - base), w = r;
  while (r < n) {
    char c = base[r];
    if (c == '\x01' && r + 1 < n) {
      char d = base[r + 1];
      char v;
      bool known = true;
      switch (d) {
        case '0': v = '\0'; break;
        case '\x01': v = '\x01'; break;
        case '2': v = '\x02'; break;
        case '3': v = '\x03'; break;
        default: known = false; v = 0; break;
      }
      if (known) {
        base[w++] = v;
        r += 2;
        continue;
      }
      // An unknown pair stays as it is, both characters.
      base[w++] = c;
      base[w++] = d;
      r += 2;
      continue;
    }
    base[w++] = c;
    ++r;
  }
  out.resize(w);
}

std::string restore(std::string text) {
  restore_tail(text, 0);
  return text;
}

}  // namespace brenk_writers::html
