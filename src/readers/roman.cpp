/*
 * Turns roman numerals of either case into numbers, with three degrees of tolerance. The strict
 * reading consumes thousands, hundreds, tens and ones in that order and refuses text with anything
 * left over. The loose readings add up digits in whatever order they come: forward subtracts a
 * digit smaller than its right neighbour, reverse one smaller than the largest digit to its right.
 * "IIX" therefore has no strict value, but gives 10 forward and 8 in reverse.
 */
#include "readers/roman.hpp"

namespace brenk_readers::roman {

namespace {

// Beyond this many thousands the value would leave the signed 32-bit range.
constexpr std::uint64_t kMaxThousands = 2147483;

char roman_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int roman_digit(char c) {
  switch (roman_lower(c)) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
  }
}

// One decimal place: nine (e.g. "cm"), four ("cd"), or an optional five and up to four ones.
std::uint64_t roman_place(std::string_view t, std::size_t& i, char one, char five, char ten) {
  // Past the end this yields a character that matches no digit, so looking ahead needs no bounds
  // checks.
  auto at = [&](std::size_t k) { return k < t.size() ? roman_lower(t[k]) : '\0'; };
  if (at(i) == one && at(i + 1) == ten) { i += 2; return 9; }
  if (at(i) == one && at(i + 1) == five) { i += 2; return 4; }
  std::uint64_t v = 0;
  if (at(i) == five) { v = 5; ++i; }
  int ones = 0;
  while (ones < 4 && at(i) == one) { ++ones; ++i; }
  return v + ones;
}

}  // namespace

std::optional<std::uint32_t> roman_value_strict(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t thousands = 0;
  while (i < text.size() && roman_lower(text[i]) == 'm') {
    ++thousands;
    ++i;
    // With the lower places at most 999, the largest result is 2147483999, which fits the unsigned
    // return type.
    if (thousands > kMaxThousands) return std::nullopt;
  }
  std::uint64_t value = thousands * 1000;
  value += roman_place(text, i, 'c', 'd', 'm') * 100;
  value += roman_place(text, i, 'x', 'l', 'c') * 10;
  value += roman_place(text, i, 'i', 'v', 'x');
  // Leftover text means a digit out of order: "IC" reads the "I" as 1 and stops at "C".
  if (i != text.size() || value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> roman_value_loose_forward(std::string_view text) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int d = roman_digit(text[i]);
    if (d == 0) return std::nullopt;
    int next = i + 1 < text.size() ? roman_digit(text[i + 1]) : 0;
    if (i + 1 < text.size() && next == 0) return std::nullopt;
    sum += d < next ? -d : d;
    if (sum > 0xFFFFFFFFll) return std::nullopt;
  }
  if (sum <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(sum);
}

std::optional<std::uint32_t> roman_value_loose_reverse(std::string_view text) {
  std::int64_t sum = 0;
  int max_seen = 0;
  for (std::size_t k = text.size(); k-- > 0;) {
    int d = roman_digit(text[k]);
    if (d == 0) return std::nullopt;
    if (d < max_seen) {
      sum -= d;
    } else {
      sum += d;
      max_seen = d;
    }
    if (sum > 0xFFFFFFFFll) return std::nullopt;
  }
  // Repeated subtraction can use up the value: ten "I" before an "X" give 0.
  if (sum <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(sum);
}

}  // namespace brenk_readers::roman
