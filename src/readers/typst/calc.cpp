// The Typst calc module: constants, the float path of the functions and their shared helpers.
#include "readers/typst/calc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ast/codec/shortest_double.hpp"
#include "readers/typst/operators.hpp"

namespace brenk_readers::typst {

namespace calc_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.71828182845904523536;
constexpr std::size_t kMaxFloatSteps = 1'048'576;  // float perm and binom: past it the product is inf anyway
constexpr int kMaxRemainderSteps = 512;  // float gcd and lcm: bounds the loop on any input

// The number of an integer or a number value (the unit ignored); nothing for other values.
std::optional<double> number_of(const Value& v) {
  if (const auto* n = v.get<typst::Number>()) return n->magnitude;
  if (const auto* i = v.get<Integer>()) return i->to_f64();
  return std::nullopt;
}

// Returns the first argument with this name, so a repeated name is decided by its first use; null
// means that it was not given.
const Value* named(const Args& arguments, const char* name) {
  for (const auto& arg : arguments) {
    if (arg.name && *arg.name == name) return &arg.value;
  }
  return nullptr;
}

// Euclid on floats, stopping when the remainder drops below 1 or after 512 remainder steps.
double float_gcd(double x, double y) {
  double p = std::fabs(x);
  double q = std::fabs(y);
  // The test on `q` keeps `fmod` from dividing by zero and also ends the loop on NaN. For 12 and
  // 18 the pairs run (12, 18), (18, 12), (12, 6), (6, 0), and the result is 6.
  for (int i = 0; i < kMaxRemainderSteps && q >= 1; ++i) {
    double r = std::fmod(p, q);
    p = q;
    q = r;
  }
  return p;
}

// The float count of arrangements: 0 when k < 0 or k > n.
double float_arrangements(double x, double y) {
  double n = std::trunc(x);
  double k = std::trunc(y);
  // The negated comparison catches a NaN count as well, which `k < 0` would let through.
  if (!(k >= 0) || k > n) return 0;
  double product = 1;
  // Multiplies k factors counting down from n: 5 and 2 give 5 * 4 = 20. With k = 0 the product
  // stays 1.
  for (std::size_t i = 0; static_cast<double>(i) < k && i < kMaxFloatSteps; ++i) product *= n - static_cast<double>(i);
  return product;
}

// Lets a function return an integer when its operands were all integers, even though the float
// path computed it.
Value int_or_number(bool all_int, double x) { return all_int ? Value(Integer::from_f64(x)) : Value::number(x); }

}  // namespace calc_detail

// These names carry the "calc." prefix, while `calc_call` compares bare function names.
std::optional<double> calc_constant(const std::string& name) {
  if (name == "calc.pi") return calc_detail::kPi;
  if (name == "calc.e") return calc_detail::kE;
  if (name == "calc.tau") return 2 * calc_detail::kPi;
  return std::nullopt;
}

Value angle(double x) { return Value::number(x, "deg"); }

Value factorial(const Value& x) {
  auto v = calc_detail::number_of(x);
  if (!v) return {};
  // Negative numbers and NaN count as 0, whose factorial is 1. The upper bound keeps the
  // conversion to an integer defined.
  double clamped = std::isnan(*v) ? 0 : std::fmin(std::fmax(*v, 0.0), 4294967295.0);
  const auto n = static_cast<std::int64_t>(std::trunc(clamped));
  std::int64_t product = 1;
  for (std::int64_t f = 2; f <= n; ++f) {
    // 20! is the last factorial that fits in 64 bits. Overflow at 21 returns a default value,
    // which also ends the loop early for a huge `n`.
    if (__builtin_mul_overflow(product, f, &product)) return {};
  }
  return Value::integer(product);
}

Value round_to_digits(const Args& arguments, double x) {
  double d = 0;
  if (const Value* digits = calc_detail::named(arguments, "digits")) {
    // A `digits` argument that is not numeric is ignored and rounding goes to a whole number. The
    // check also makes the dereference valid.
    if (digits->get<typst::Number>() || digits->get<Integer>()) d = *calc_detail::number_of(*digits);
  }
  // The count is limited to the range 0 to 15 before the cast, and NaN counts as 0.
  int places = std::isnan(d) ? 0 : static_cast<int>(std::trunc(std::fmin(std::fmax(d, 0.0), 15.0)));
  double rounded = x;
  if (std::isfinite(x)) {
    // The exact decimal rounding of the stored value (ties to even), read back as a float.
    char small[64];
    // `snprintf` returns the length it needs even when the buffer is too small. 1e300 needs 301
    // characters, so it takes the second branch, which formats again into a string with room for
    // the terminator and then cuts that off.
    int len = std::snprintf(small, sizeof small, "%.*f", places, x);
    std::string text;
    if (len >= 0 && static_cast<std::size_t>(len) < sizeof small) {
      text.assign(small, static_cast<std::size_t>(len));
    } else if (len >= 0) {
      text.resize(static_cast<std::size_t>(len) + 1);
      std::snprintf(text.data(), text.size(), "%.*f", places, x);
      text.resize(static_cast<std::size_t>(len));
    }
    // If the text cannot be parsed, `rounded` keeps the original value.
    if (auto back = brenk_ast::codec::number::parse(text)) rounded = *back;
  }
  // The kind of the result depends on the digits: 3.14159 with two digits gives the float 3.14,
  // while without digits it gives the integer 3.
  if (places > 0) return Value::number(rounded);
  return Value(Integer::from_f64(rounded));
}

// A negative direction looks for the minimum, any other for the maximum. The winner is returned as
// the original value, so it keeps its kind and unit, and the first of several equal values wins.
Value extreme(const std::vector<Value>& values, int direction) {
  const Value* best = nullptr;
  for (const auto& v : values) {
    if (!v.get<Integer>() && !v.get<typst::Number>()) continue;
    if (best == nullptr) {
      best = &v;
      continue;
    }
    bool replace;
    const Integer* a = v.get<Integer>();
    const Integer* b = best->get<Integer>();
    // Two integers are compared directly, because large ones that differ may round to the same
    // double.
    if (a && b) {
      replace = direction < 0 ? *a < *b : *a > *b;
    } else {
      double x = *calc_detail::number_of(v);
      double y = *calc_detail::number_of(*best);
      replace = direction < 0 ? x < y : x > y;  // a NaN never replaces and is never replaced
    }
    if (replace) best = &v;
  }
  return best ? *best : Value();
}

Value calc_call(const std::string& name, const Args& arguments) {
  std::vector<Value> positional;
  for (const auto& arg : arguments) {
    if (!arg.name) positional.push_back(arg.value);
  }
  // An empty list must not count as all integers, so the exact path is not tried without operands.
  bool all_int = !positional.empty();
  std::vector<double> f;
  f.reserve(positional.size());
  for (const auto& v : positional) {
    if (!v.get<Integer>()) all_int = false;
    // Values that are not numbers are left out, so `f` can be shorter than `positional` and its
    // indices count numeric operands only.
    if (auto n = calc_detail::number_of(v)) f.push_back(*n);
  }
  if (all_int) {
    std::vector<Integer> ints;
    ints.reserve(positional.size());
    for (const auto& v : positional) ints.push_back(*v.get<Integer>());
    // Exact integer arithmetic is tried first. When it has no answer for this function or these
    // operands, control falls through to the float path with `all_int` still set.
    if (auto exact = calc_exact(name, ints)) return std::move(*exact);
  }

  // Passes the values rather than `f`, because `extreme` returns one of them unchanged.
  if (name == "min" || name == "max") return f.empty() ? Value() : extreme(positional, name == "min" ? -1 : 1);
  if (name == "norm") {
    if (f.empty()) return {};
    // Negative zero is the neutral element of float addition, so the first square is added
    // unchanged. Operands 3 and 4 give the square root of 25, which is 5.
    double sum = -0.0;
    for (double v : f) sum += v * v;
    return Value::number(std::sqrt(sum));
  }
  // From here on `f[0]` exists, which the one-operand functions rely on.
  if (f.empty()) return {};
  const double x = f[0];
  // One-operand functions.
  if (name == "abs") return calc_detail::int_or_number(all_int, std::fabs(x));
  if (name == "floor") return Value(Integer::from_f64(std::floor(x)));
  if (name == "ceil") return Value(Integer::from_f64(std::ceil(x)));
  if (name == "trunc") return Value(Integer::from_f64(std::trunc(x)));
  // Truncation goes toward zero, so the fraction keeps the sign: -2.75 gives -0.75.
  if (name == "fract") return calc_detail::int_or_number(all_int, x - std::trunc(x));
  if (name == "round") return round_to_digits(arguments, x);
  if (name == "even") return Value(std::fmod(x, 2.0) == 0);
  // Negates the test for even instead of comparing with 1, since `fmod` gives -1 for -3.
  if (name == "odd") return Value(!(std::fmod(x, 2.0) == 0));
  if (name == "fact") return factorial(Value::number(x));
  if (name == "sqrt") return Value::number(std::sqrt(x));
  if (name == "exp") return Value::number(std::exp(x));
  if (name == "ln") return Value::number(std::log(x));
  if (name == "log") {
    double base = 10;
    if (const Value* b = calc_detail::named(arguments, "base")) {
      // A base that is not a number is ignored and 10 stays in use. The quotient of natural
      // logarithms gives 3 for 8 with base 2, up to float rounding.
      if (auto n = calc_detail::number_of(*b)) base = *n;
    }
    return Value::number(std::log(x) / std::log(base));
  }
  if (name == "sin") return Value::number(std::sin(x));
  if (name == "cos") return Value::number(std::cos(x));
  if (name == "tan") return Value::number(std::tan(x));
  if (name == "sinh") return Value::number(std::sinh(x));
  if (name == "cosh") return Value::number(std::cosh(x));
  if (name == "tanh") return Value::number(std::tanh(x));
  if (name == "asin") return angle(std::asin(x));
  if (name == "acos") return angle(std::acos(x));
  if (name == "atan") return angle(std::atan(x));
  // Two-operand functions.
  if (f.size() < 2) return {};
  const double y = f[1];
  // A zero divisor gives a default value here and in `rem`, so no infinity or NaN from the
  // division reaches the integer conversion.
  if (name == "quo") return y == 0 ? Value() : Value(Integer::from_f64(std::trunc(x / y)));
  if (name == "rem") return y == 0 ? Value() : calc_detail::int_or_number(all_int, std::fmod(x, y));
  if (name == "gcd") return Value(Integer::from_f64(calc_detail::float_gcd(x, y)));
  if (name == "lcm") {
    double g = calc_detail::float_gcd(x, y);
    // Guards the division when both operands are 0. For 4 and 6 the divisor is 2, and 24 / 2 gives
    // 12.
    return Value(g == 0 ? Integer{} : Integer::from_f64(std::fabs(x * y / g)));
  }
  if (name == "perm") return Value(Integer::from_f64(calc_detail::float_arrangements(x, y)));
  if (name == "binom") {
    // Divides the arrangements by k!, here built by counting down from k: 5 and 2 give 20 / 2 =
    // 10. A negative `y` counts as 0 in this factorial, and `float_arrangements` makes the result
    // 0.
    double k = std::trunc(std::fmax(y, 0.0));
    double k_factorial = 1;
    for (std::size_t i = 0; static_cast<double>(i) < k && i < calc_detail::kMaxFloatSteps; ++i) {
      k_factorial *= k - static_cast<double>(i);
    }
    if (k_factorial <= 1) k_factorial = 1;
    return Value(Integer::from_f64(calc_detail::float_arrangements(x, y) / k_factorial));
  }
  if (name == "pow") return power(all_int, x, y);
  if (name == "atan2") return angle(std::atan2(x, y));
  if (name == "clamp") {
    // A NaN on either side makes the maximum (and then the minimum) a NaN, which keeps the
    // value on its left: a NaN bound is ignored and a NaN value stays NaN.
    double r = std::isnan(x) || std::isnan(y) ? x : std::max(x, y);
    // Without a third operand the upper bound is infinite, so only the lower bound takes effect.
    double z = f.size() > 2 ? f[2] : std::numeric_limits<double>::infinity();
    double m = std::isnan(r) || std::isnan(z) ? r : std::min(r, z);
    return calc_detail::int_or_number(all_int, m);
  }
  // Reached with two or more operands when no name matched; the caller gets a default value rather
  // than an error.
  return {};
}

}  // namespace brenk_readers::typst
