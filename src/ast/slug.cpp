// Heading identifiers made from text, in the two styles readers use.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "ast/ast.hpp"

namespace brenk_ast::ast {

namespace {

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t n = 0;
  UBool err = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, c, err);
  if (!err) out.append(buf, static_cast<std::size_t>(n));
}

// Full lower-case mapping of one character (one character may become several).
template <class F>
void lower_each(std::string_view text, F&& emit) {
  int32_t i = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  auto len = static_cast<int32_t>(text.size());
  while (i < len) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c < 0) c = 0xFFFD;
    if (c < 0x80) {
      emit(c >= 'A' && c <= 'Z' ? c + 32 : c);
      continue;
    }
    UChar src[2];
    int32_t sl = 0;
    U16_APPEND_UNSAFE(src, sl, c);
    UChar dst[16];
    UErrorCode ec = U_ZERO_ERROR;
    int32_t dl = u_strToLower(dst, 16, src, sl, "", &ec);
    if (U_FAILURE(ec)) {
      emit(c);
      continue;
    }
    for (int32_t j = 0; j < dl;) {
      UChar32 d;
      U16_NEXT(dst, j, dl, d);
      emit(d);
    }
  }
}

bool is_letter(UChar32 c) {
  return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}
bool is_number(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}
bool is_white(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::string slug(std::string_view text) {
  // Steps: lower-case, keep letters, numbers, white space and "-_.", split at white space and
  // join with "-", then drop everything before the first letter.
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  bool seen_letter = false;
  lower_each(text, [&](UChar32 c) {
    if (c == 0xA0 || is_white(c)) {
      pending_space = true;
      return;
    }
    bool letter = is_letter(c);
    if (!(letter || is_number(c) || c == '-' || c == '_' || c == '.')) return;
    if (!seen_letter) {
      if (!letter) {
        pending_space = false;
        return;
      }
      seen_letter = true;
      pending_space = false;
    }
    if (pending_space) {
      out += '-';
      pending_space = false;
    }
    append_utf8(out, c);
  });
  return out;
}

std::string slug_gfm(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  lower_each(text, [&](UChar32 c) {
    if (is_white(c) || c == 0xA0) {
      out += '-';
      return;
    }
    auto gc = U_GET_GC_MASK(c);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || is_number(c) ||
        (gc & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) || c == '-' || c == '_') {
      append_utf8(out, c);
    }
  });
  return out;
}

}  // namespace brenk_ast::ast
