/*
 * Maps case through ICU's string functions, one code point per call, so a result can be several
 * characters but does not depend on its neighbours. The append functions write the mapping as
 * UTF-8, and lower() handles ASCII itself.
 */
#include "base/unicode/case.hpp"

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/unicode/utf8.hpp"

namespace brenk_base::unicode {

namespace {

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

int map_case(CaseMap map, char32_t c, char32_t out[8]) {
  UChar src[2];
  int32_t sl = 0;
  // One unit up to U+FFFF, two above: U+10400 becomes D801 DC00.
  U16_APPEND_UNSAFE(src, sl, static_cast<UChar32>(c));
  UChar dst[16];
  UErrorCode ec = U_ZERO_ERROR;
  int32_t dl = map(dst, 16, src, sl, "", &ec);
  // On failure the character maps to itself.
  if (U_FAILURE(ec) || dl > 16) {
    out[0] = c;
    return 1;
  }
  int n = 0;
  // The bound on n keeps writes inside the caller's eight slots.
  for (int32_t j = 0; j < dl && n < 8;) {
    UChar32 d;
    U16_NEXT(dst, j, dl, d);
    out[n++] = static_cast<char32_t>(d);
  }
  return n;
}

}  // namespace

int lower_mapping(char32_t c, char32_t out[8]) { return map_case(&u_strToLower, c, out); }
int upper_mapping(char32_t c, char32_t out[8]) { return map_case(&u_strToUpper, c, out); }

void append_upper(std::string& out, char32_t c) {
  char32_t buf[8];
  int n = upper_mapping(c, buf);
  for (int i = 0; i < n; ++i) utf8::append(out, buf[i]);
}

void append_lower(std::string& out, char32_t c) {
  for_each_lower(c, [&](char32_t d) { utf8::append(out, d); });
}

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    // decode() moves i past the sequence, so the loop advances.
    append_lower(out, utf8::decode(text, i));
  }
  return out;
}

}  // namespace brenk_base::unicode
