/*
 * Escapes text for markup and encodes the bytes 0 to 3 as pairs that start with \x01. Protected
 * text therefore adds no raw 0, 2 or 3 to the output, and restoring turns the pairs back into the
 * bytes. Text must be protected once on the way in and restored once at the end.
 */
#include "writers/html/escape.hpp"

#include <cstring>

#include "base/text/xml_escape.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk_writers::html {

namespace xml_escape = brenk_base::xml_escape;

void protect_char(char ch, std::string& out) {
  switch (ch) {
    // The literal is split because "\x010" would read as one hex escape.
    case '\0': out.append("\x01" "0", 2); break;
    case '\x01': append_literal(out, "\x01\x01"); break;
    case '\x02': out.append("\x01" "2", 2); break;
    case '\x03': out.append("\x01" "3", 2); break;
    default: out.push_back(ch);
  }
}

// Each kind of quote follows its own flag; a character that needs no reference still passes
// through protect_char.
void escape_char(bool quotes, char ch, bool apostrophes, std::string& out) {
  if (ch == '"' ? quotes : ch == '\'' ? apostrophes : (ch == '&' || ch == '<' || ch == '>')) {
    out.append(xml_escape::reference(ch));
    return;
  }
  protect_char(ch, out);
}

namespace {

// The text escaped by the toolkit's scanner; the marker bytes it stops at are protected here.
template <unsigned F>
void escape_with(std::string_view text, std::string& out) {
  while (!text.empty()) {
    std::size_t clean = xml_escape::clean_prefix<F | xml_escape::kStopMarkers>(text);
    out.append(text.data(), clean);
    if (clean == text.size()) return;
    const char c = text[clean];
    // The scanner stops at markup characters and at marker bytes, and the two need different
    // encodings.
    if (static_cast<unsigned char>(c) < 4) protect_char(c, out);
    else out.append(xml_escape::reference(c));
    text.remove_prefix(clean + 1);
  }
}

}  // namespace

void escape_into(std::string_view text, std::string& out, bool quotes, bool apostrophes) {
  using namespace xml_escape;
  // The flags become template arguments, so each combination gets its own scanner.
  if (quotes) {
    if (apostrophes) escape_with<kQuotes | kApostrophes>(text, out);
    else escape_with<kQuotes>(text, out);
  } else {
    if (apostrophes) escape_with<kApostrophes>(text, out);
    else escape_with<0>(text, out);
  }
}

// Escapes both kinds of quote, so the value fits between either.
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
      // Subtracting 3 with saturation gives 0 just for bytes 0 to 3: 2 becomes 0, while 65 becomes
      // 62. The lowest mask bit is the first such byte; the plain loop below handles the last few
      // bytes.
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

// Decodes in place from the given offset and leaves earlier bytes alone. Writing never overtakes
// reading, since a pair shrinks to one byte. A second run could damage text: a restored \x01
// followed by "2" would become \x02.
void restore_tail(std::string& out, std::size_t from) {
  char* base = out.data();
  std::size_t n = out.size();
  void* hit = from < n ? std::memchr(base + from, '\x01', n - from) : nullptr;
  if (!hit) return;
  std::size_t r = static_cast<std::size_t>(static_cast<char*>(hit) - base), w = r;
  while (r < n) {
    char c = base[r];
    // A \x01 at the very end has no partner and is copied unchanged.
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
