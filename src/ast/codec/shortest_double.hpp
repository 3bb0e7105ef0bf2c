// The shortest decimal digits of a double, shared by the writers of the interchange forms.
#pragma once

#include <string>

namespace brenk_ast::codec::number {

// A finite double as digits d1 d2 ... dn (no leading or trailing zeros; "0" for zero) and the
// exponent e with |x| = d1.d2...dn * 10^e. The digits are the shortest that read back as |x|.
struct Decimal {
  std::string digits;
  int exponent = 0;
  bool negative = false;  // the sign bit, so negative zero counts
};

Decimal shortest(double x);

}  // namespace brenk_ast::codec::number
