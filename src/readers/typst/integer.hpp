// Arbitrary-precision integers of Typst values: sign and magnitude, limbs of nine decimal digits.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::typst::integer {

inline constexpr std::uint32_t kBase = 1'000'000'000;
inline constexpr std::size_t kMaxLimbs = 2'500;  // 22,500 digits: products and powers stay fast

using Limbs = std::vector<std::uint32_t>;  // least significant first, no zero limb at the top

class Integer {
 public:
  Integer() = default;
  static Integer from(std::int64_t v);
  static Integer one() { return from(1); }
  // Decimal digits with an optional leading '-' (or '+'); nothing for any other text.
  static std::optional<Integer> from_str(std::string_view text);
  // The integer part of a finite float (truncated toward zero); zero for NaN and infinities.
  static Integer from_f64(double v);

  std::string to_string() const;
  std::optional<std::int64_t> to_i64() const;
  std::optional<std::size_t> to_usize() const;
  double to_f64() const;  // from the top limb down with a fused multiply-add, negated when negative

  bool is_zero() const { return limbs_.empty(); }
  bool negative() const { return negative_; }
  const Limbs& limbs() const { return limbs_; }
  std::size_t limb_count() const { return limbs_.size(); }

  Integer abs() const;
  Integer negated() const;
  static Integer add(const Integer& a, const Integer& b);
  static Integer subtract(const Integer& a, const Integer& b);
  static Integer multiply(const Integer& a, const Integer& b);
  // Truncating division: the quotient rounds toward zero, the remainder has the dividend's sign.
  // Long division with each quotient limb estimated from the leading limbs; nothing for zero.
  static std::optional<std::pair<Integer, Integer>> divide(const Integer& a, const Integer& b);
  // Never negative; Euclid's algorithm, taking several steps at once from the leading limbs.
  static Integer greatest_common_divisor(const Integer& a, const Integer& b);
  static std::optional<Integer> checked_pow(const Integer& a, std::uint32_t exponent);
  static std::optional<Integer> checked_factorial(std::uint32_t n);

  friend std::strong_ordering operator<=>(const Integer& a, const Integer& b);
  friend bool operator==(const Integer& a, const Integer& b) = default;

 private:
  Limbs limbs_;
  bool negative_ = false;
  friend Integer from_parts(Limbs limbs, bool negative);
};

// An integer from limbs (trimmed here) and a sign (dropped for zero).
Integer from_parts(Limbs limbs, bool negative);
Limbs multiply_magnitude(const Limbs& a, const Limbs& b);
Limbs subtract_magnitude(const Limbs& a, const Limbs& b);  // a >= b

}  // namespace brenk_readers::typst::integer
