#include "ast/codec/shortest_double.hpp"

#include <charconv>
#include <cmath>

namespace brenk_ast::codec::number {

Decimal shortest(double x) {
  Decimal out;
  out.negative = std::signbit(x);
  if (x == 0) {
    out.digits = "0";
    return out;
  }
  // Scientific to_chars gives the shortest round-trip digits as "d.ddde[+-]XX".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = s.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (s[i] != '.') out.digits.push_back(s[i]);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  int exp = 0;
  std::string_view ex = s.substr(e + 1);
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp);
  out.exponent = exp;
  return out;
}

}  // namespace brenk_ast::codec::number
