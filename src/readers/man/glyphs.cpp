/*
 * Turns the names of roff character escapes into code points, by binary search in a sorted table
 * or, for names starting with u, by reading hexadecimal digits.
 */
#include <algorithm>

#include "readers/man/glyph_table.hpp"
#include "readers/man/inline.hpp"

namespace brenk_readers::man::inline_text {

namespace {

constexpr bool glyphs_sorted() {
  for (std::size_t i = 1; i < glyphs::kGlyphs.size(); ++i)
    if (!(glyphs::kGlyphs[i - 1].name < glyphs::kGlyphs[i].name)) return false;
  return true;
}
// lower_bound in special_char relies on this order.
static_assert(glyphs_sorted(), "glyph names must be sorted and unique");

}  // namespace

std::optional<char32_t> special_char(std::string_view name) {
  if (name.size() != 2) return std::nullopt;
  auto it = std::lower_bound(glyphs::kGlyphs.begin(), glyphs::kGlyphs.end(), name,
                             [](const glyphs::Glyph& g, std::string_view n) { return g.name < n; });
  if (it == glyphs::kGlyphs.end() || it->name != name) return std::nullopt;
  return it->code;
}

std::optional<char32_t> bracket_char(std::string_view name) {
  if (name.empty() || name[0] != 'u') return special_char(name);
  std::string_view hex = name.substr(1);
  // Both "u00E9" and "u+00E9" give 0xE9.
  if (!hex.empty() && hex[0] == '+') hex.remove_prefix(1);
  if (hex.empty() || hex.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
    // Checked after each digit, so the next v * 16 + d cannot overflow 32 bits; "u110000" fails at
    // its sixth digit.
    if (v > 0x10FFFF) return std::nullopt;
  }
  // Surrogates are not characters and have no valid UTF-8 form.
  if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
  if (v == 0) return char32_t{0xFFFD};  // U+0000 never reaches the tree
  return static_cast<char32_t>(v);
}

}  // namespace brenk_readers::man::inline_text
