/*
 * Lower-cases UTF-8 text and classifies code points, settling ASCII by range checks and leaving
 * other characters to Unicode property lookups.
 */
#include "highlight/text.hpp"
#include "base/unicode/case.hpp"
#include "base/unicode/utf8.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace brenk_highlight::text {

void append_lower(std::string& out, char32_t cp) { brenk_base::unicode::append_lower(out, cp); }

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    Decoded d = decode_at(s, i);
    // Characters from 0x80 up take at least two bytes in UTF-8, so length 1 here means a malformed
    // sequence.
    if (d.len == 1) {
      out += static_cast<char>(c);  // keep stray bytes as they are
    } else {
      append_lower(out, d.cp);
    }
    i += d.len;
  }
  return out;
}

bool is_alnum(char32_t cp) {
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) return true;
  int8_t t = u_charType(static_cast<UChar32>(cp));
  // Numbers that are not alphabetic count too, such as superscript two, U+00B2, through
  // U_OTHER_NUMBER.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_white_space(char32_t cp) {
  // 9 to 13 covers tab through carriage return.
  if (cp < 0x80) return cp == ' ' || (cp >= 9 && cp <= 13);
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

}  // namespace brenk_highlight::text
