/*
 * Writes a double as decimal text by splitting the shortest scientific form into digits and
 * exponent and laying the digits out again.
 */
#include "readers/numeric.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace brenk_readers::numeric {

std::string general_decimal(double x) {
  // Past this line the value is finite and nonzero, so there is a first digit and an exponent to
  // find.
  if (x == 0 || std::isnan(x) || std::isinf(x)) return "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  int e = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int n = static_cast<int>(digits.size());
  std::string out = x < 0 ? "-" : "";
  if (e < -1 || e > 6) {
    out.push_back(digits[0]);
    out.push_back('.');
    if (n > 1) out.append(digits, 1);
    else out.push_back('0');
    out.push_back('e');
    out.append(std::to_string(e));
  } else if (e == -1) {
    out.append("0.");
    out.append(digits);
  } else {
    // 1234.5 has digits 12345 and e 3, so the point goes after four digits; 1200 has digits 12, so
    // two zeros and ".0" follow.
    int p = e + 1;
    if (p < n) {
      out.append(digits, 0, static_cast<std::size_t>(p));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(p));
    } else {
      out.append(digits);
      out.append(static_cast<std::size_t>(p - n), '0');
      out.append(".0");
    }
  }
  return out;
}

}  // namespace brenk_readers::numeric
