// Character decoding and the character classes of the inline level.
#include <unicode/uchar.h>
#include "base/text/utf8.hpp"
#include "base/unicode/utf8.hpp"

#include "readers/commonmark/inline_parser.hpp"

namespace brenk_readers::commonmark::inlines {

// Decodes UTF-8 at or just before a byte offset and sorts the result into the classes that inline
// parsing asks about: space, punctuation, letter or digit. kNoChar stands for the edge of the text
// or malformed bytes, and the class tests here accept it. quote_flanking combines those classes to
// decide what a quote mark between two characters may do.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t* len) {
  if (i >= s.size()) return kNoChar;
  std::size_t n;
  char32_t c = brenk_base::utf8::decode_at(s, i, &n);
  // Off a boundary or malformed: no character, and the length is left as it was.
  if (brenk_base::utf8::is_malformed(c, n)) return kNoChar;
  if (len) *len = n;
  return c;
}

char32_t char_before(std::string_view s, std::size_t i) {
  if (i == 0 || i > s.size()) return kNoChar;
  // An offset inside a multi-byte character has no character before it.
  if (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) return kNoChar;
  std::size_t j = i - 1;
  std::size_t back = 0;
  while (j > 0 && back < 3 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) { --j; ++back; }
  std::size_t len = 0;
  char32_t c = decode_at(s, j, &len);
  // The decoded character must end exactly at i: for byte 0x80 after 'a' and i = 2, j falls to 0,
  // and 0 + 1 is not 2.
  if (c == kNoChar || j + len != i) return kNoChar;
  return c;
}

void append_utf8(std::string& out, char32_t c) { brenk_base::utf8::append(out, c); }

bool is_unicode_space_beyond_ascii(char32_t c) {
  // The edge of the text counts as white space.
  if (c == kNoChar) return true;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_punctuation_beyond_ascii(char32_t c) {
  if (c == kNoChar) return false;
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool is_alphanumeric(char32_t c) {
  if (c == kNoChar) return false;
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  auto uc = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(uc, UCHAR_ALPHABETIC)) return true;
  auto mask = U_GET_GC_MASK(uc);
  return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

Flags quote_flanking(char32_t before, char32_t after) {
  if (is_unicode_space(after)) return {false, !is_unicode_space(before)};
  if (is_unicode_space(before)) return {true, false};
  // With a letter before and a dot after, the result is {false, true}.
  if (is_punctuation(after)) {
    return {is_punctuation(before) && !is_alphanumeric(before), !is_alphanumeric(after)};
  }
  if (is_punctuation(before)) return {!is_alphanumeric(before), false};
  return {!is_alphanumeric(before), !is_alphanumeric(after)};
}

}  // namespace brenk_readers::commonmark::inlines
