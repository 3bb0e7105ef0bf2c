// Doubles as decimal text and back, shared by the interchange forms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenk_ast::codec::number {

// A finite double as digits d1 d2 ... dn (no leading or trailing zeros; "0" for zero) and the
// exponent e with |x| = d1.d2...dn * 10^e. The digits are the shortest that read back as |x|.
struct Decimal {
  std::string digits;
  int exponent = 0;
  bool negative = false;  // the sign bit, so negative zero counts
};

Decimal shortest(double x);

// A decimal number ("-0.5e-3", "1.", "7"; no leading plus, no white space) as the nearest
// double; beyond the range of doubles an infinity or a zero of its sign. nullopt when the text
// is not such a number as a whole.
std::optional<double> parse(std::string_view text);

}  // namespace brenk_ast::codec::number
