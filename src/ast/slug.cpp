// Heading identifiers made from text, in the two styles readers use.
#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "ast/ast.hpp"
#include "base/unicode/case.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_ast::ast {

namespace {

// Full lower-case mapping of each character (one character may become several).
template <class F>
void lower_each(std::string_view text, F&& emit) {
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // ASCII lower-cases one to one, without the Unicode tables.
      ++i;
      emit(static_cast<UChar32>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      continue;
    }
    char32_t c = brenk_base::utf8::decode(text, i);
    brenk_base::unicode::for_each_lower(c, [&](char32_t d) { emit(static_cast<UChar32>(d)); });
  }
}

void append_utf8(std::string& out, UChar32 c) { brenk_base::utf8::append(out, static_cast<char32_t>(c)); }

// ASCII answers are written out: headings are mostly ASCII and the property lookups cost more.
bool is_letter(UChar32 c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}
bool is_number(UChar32 c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return (U_GET_GC_MASK(c) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}
bool is_white(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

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
  append_slug_gfm(text, out);
  return out;
}

void append_slug_gfm(std::string_view text, std::string& out) {
  // ASCII bytes map through a table (lower-cased letters, digits, '-' and '_' kept, white space
  // made '-', the rest dropped); others go through the Unicode properties.
  static constexpr auto kAscii = [] {
    std::array<char, 128> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c + 32);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char>(c);
    t['-'] = '-';
    t['_'] = '_';
    t[' '] = '-';
    for (int c = 0x09; c <= 0x0D; ++c) t[c] = '-';
    return t;
  }();
  // The ASCII start is written straight into room for all of it, through plain pointers (a
  // store through the string's own would make every byte reload its data pointer).
  const std::size_t start = out.size();
  out.resize(start + text.size());
  const char* p = text.data();
  const char* const end = p + text.size();
  char* const first = out.data() + start;
  char* w = first;
  // Eight bytes at a time while all are ASCII, then byte by byte up to the first that is not.
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) break;
    for (int j = 0; j < 8; ++j) {
      const char m = kAscii[static_cast<unsigned char>(p[j])];
      *w = m;
      w += m != 0;
    }
    p += 8;
  }
  for (; p != end; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (b >= 0x80) break;
    const char m = kAscii[b];
    *w = m;
    w += m != 0;
  }
  out.resize(start + static_cast<std::size_t>(w - first));
  std::size_t i = static_cast<std::size_t>(p - text.data());
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      if (char m = kAscii[b]) out.push_back(m);
      continue;
    }
    char32_t c = brenk_base::utf8::decode(text, i);
    brenk_base::unicode::for_each_lower(c, [&](char32_t d) {
      auto u = static_cast<UChar32>(d);
      if (is_white(u) || u == 0xA0) {
        out += '-';
        return;
      }
      auto gc = U_GET_GC_MASK(u);
      if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || is_number(u) ||
          (gc & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) || u == '-' || u == '_') {
        append_utf8(out, u);
      }
    });
  }
}

}  // namespace brenk_ast::ast
