/*
 * Formats the number and delimiter of an ordered-list marker, pads markers, and joins rendered
 * items. ordered_marker picks the numerals by style through alpha and roman, which fall back to
 * decimal for numbers they cannot express, so a marker always has a number.
 */
#include "writers/common/lists.hpp"

#include <array>

namespace brenk_writers::common::lists {

namespace ast = brenk_ast::ast;

std::string alpha(std::int64_t n, bool upper) {
  if (n < 1) return std::to_string(n);
  std::string out;
  auto v = static_cast<std::uint64_t>(n);
  while (v > 0) {
    // There is no zero digit, so each round shifts the value down by one first. For 28: 27 gives
    // "b" and leaves 1, then 0 gives "a"; reversed, "ab".
    --v;
    out.push_back(static_cast<char>((upper ? 'A' : 'a') + v % 26));
    v /= 26;
  }
  return std::string(out.rbegin(), out.rend());
}

std::string roman(std::int64_t n, bool upper) {
  if (n < 1 || n > 3999) return std::to_string(n);
  struct Numeral {
    int value;
    const char* lower;
    const char* upper;
  };
  // Must stay in falling order with the subtractive pairs as entries of their own, since the loop
  // below takes the largest value that fits: 1994 becomes m, cm, xc, iv.
  static constexpr std::array<Numeral, 13> kNumerals{{
      {1000, "m", "M"}, {900, "cm", "CM"}, {500, "d", "D"}, {400, "cd", "CD"},
      {100, "c", "C"},  {90, "xc", "XC"},  {50, "l", "L"},  {40, "xl", "XL"},
      {10, "x", "X"},   {9, "ix", "IX"},   {5, "v", "V"},   {4, "iv", "IV"},
      {1, "i", "I"},
  }};
  std::string out;
  for (const Numeral& num : kNumerals)
    while (n >= num.value) {
      out += upper ? num.upper : num.lower;
      n -= num.value;
    }
  return out;
}

std::string ordered_marker(std::int64_t start, ast::ListNumberStyle style,
                           ast::ListNumberDelimiter delimiter) {
  std::string number;
  switch (style) {
    case ast::ListNumberStyle::LowerRoman: number = roman(start, false); break;
    case ast::ListNumberStyle::UpperRoman: number = roman(start, true); break;
    case ast::ListNumberStyle::LowerAlpha: number = alpha(start, false); break;
    case ast::ListNumberStyle::UpperAlpha: number = alpha(start, true); break;
    // Every other style is written in decimal.
    default: number = std::to_string(start); break;
  }
  switch (delimiter) {
    case ast::ListNumberDelimiter::OneParen: return number + ")";
    case ast::ListNumberDelimiter::TwoParens: return "(" + number + ")";
    default: return number + ".";
  }
}

std::string pad_marker(std::string_view marker, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char b : marker)
    if ((b & 0xC0) != 0x80) ++chars;
  std::string out(marker);
  // A marker already as wide as `width` gets no space at all.
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::string join_loose(std::span<const Item> items) {
  std::string out;
  bool have_previous = false;
  bool previous_plain = false;
  bool skipped = false;
  for (const Item& item : items) {
    if (item.second.empty()) {
      skipped = true;
      continue;
    }
    // A Plain "a", an empty item and "b" give "a", one line feed, "b". Empty items before the
    // first text add nothing.
    if (have_previous) out += (previous_plain && skipped) ? "\n" : "\n\n";
    out += item.second;
    have_previous = true;
    previous_plain = item.first;
    skipped = false;
  }
  return out;
}

}  // namespace brenk_writers::common::lists
