/*
 * Converts between doubles and decimal text. One direction splits a double into sign, significant
 * digits and a power of ten; the other reads a whole text as a double, giving no value when it is
 * malformed. Text that is well formed but out of range still yields a result, worked out from its
 * digits and exponent.
 */
#include "ast/codec/shortest_double.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace brenk_ast::codec::number {

Decimal shortest(double x) {
  Decimal out;
  out.negative = std::signbit(x);
  // Zero returns early but keeps its sign, so -0.0 comes out negative with digits "0".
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
  // from_chars accepts a leading '-' but not '+'. For 1234.5 the text "1.2345e+03" gives digits
  // "12345" and exponent 3.
  if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp);
  out.exponent = exp;
  return out;
}

namespace {

// A number too large or too small for a double: an infinity or a zero of its sign.
double out_of_range_value(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  std::size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  long long exp = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = text.substr(e + 1);
    bool neg_exp = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
    for (char c : ex) {
      exp = exp * 10 + (c - '0');
      // Stopping here keeps exp from overflowing on a very long exponent.
      if (exp > 1000000000) break;  // far beyond any double either way
    }
    if (neg_exp) exp = -exp;
  }
  std::size_t point = mantissa.find('.');
  long long int_len =
      static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
  long long first = 0;
  for (char c : mantissa) {
    if (c == '.') continue;
    if (c != '0') break;
    ++first;
  }
  // Power of ten of the first nonzero digit: "123e400" gives 3 - 0 - 1 + 400 = 402, so infinity;
  // "0.001e-400" gives 1 - 3 - 1 - 400 = -403, so zero.
  long long order = int_len - first - 1 + exp;
  double v = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -v : v;
}

}  // namespace

std::optional<double> parse(std::string_view text) {
  if (text.empty() || text[0] == '+') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars leaves v unchanged here, so overflow and underflow must be told apart from the
  // text, already known to be fully matched.
  if (r.ec == std::errc::result_out_of_range) return out_of_range_value(text);
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace brenk_ast::codec::number
