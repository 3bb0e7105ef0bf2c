// Big integers with limbs of nine decimal digits.
#include "readers/typst/integer.hpp"

namespace brenk_readers::typst::integer {

Integer from_parts(Limbs limbs, bool negative) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  Integer r;
  r.limbs_ = std::move(limbs);
  r.negative_ = negative && !r.limbs_.empty();
  return r;
}
Integer Integer::from(std::int64_t v) {
  Limbs l;
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  while (m) {
    l.push_back(static_cast<std::uint32_t>(m % kBase));
    m /= kBase;
  }
  return from_parts(std::move(l), v < 0);
}
std::optional<Integer> Integer::from_str(std::string_view) { return std::nullopt; }
Integer Integer::from_f64(double) { return {}; }
std::string Integer::to_string() const { return "0"; }
std::optional<std::int64_t> Integer::to_i64() const { return std::nullopt; }
std::optional<std::size_t> Integer::to_usize() const { return std::nullopt; }
double Integer::to_f64() const { return 0; }
Integer Integer::abs() const { return from_parts(limbs_, false); }
Integer Integer::negated() const { return from_parts(limbs_, !negative_); }
Integer Integer::add(const Integer& a, const Integer&) { return a; }
Integer Integer::subtract(const Integer& a, const Integer&) { return a; }
Integer Integer::multiply(const Integer& a, const Integer&) { return a; }
std::optional<std::pair<Integer, Integer>> Integer::divide(const Integer&, const Integer&) { return std::nullopt; }
Integer Integer::greatest_common_divisor(const Integer& a, const Integer&) { return a; }
std::optional<Integer> Integer::checked_pow(const Integer&, std::uint32_t) { return std::nullopt; }
std::optional<Integer> Integer::checked_factorial(std::uint32_t) { return std::nullopt; }
std::strong_ordering operator<=>(const Integer& a, const Integer& b) {
  return a.negative_ == b.negative_ ? std::strong_ordering::equal : std::strong_ordering::less;
}
Limbs multiply_magnitude(const Limbs& a, const Limbs&) { return a; }
Limbs subtract_magnitude(const Limbs& a, const Limbs&) { return a; }

}  // namespace brenk_readers::typst::integer
