// The exact integer path of the calc functions, and ranges.
#include <cstdint>

#include "readers/typst/calc.hpp"
#include "readers/typst/eval_budget.hpp"

namespace brenk_readers::typst {

namespace calc_detail {

constexpr std::uint64_t kMaxSteps = 1'048'576;  // exact perm factors and range values
constexpr std::uint64_t kMaxRangeWideBytes = std::uint64_t{64} << 20;  // limbs of wide range values

// An integer as a factorial argument: negative or wider than 64 bits counts as 0.
std::int64_t factorial_argument(const Integer& a) {
  auto n = a.to_i64();
  return n && *n > 0 ? *n : 0;
}

std::optional<Integer> exact_factorial(const Integer& a) {
  std::int64_t n = factorial_argument(a);
  if (n > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
  return Integer::checked_factorial(static_cast<std::uint32_t>(n));
}

}  // namespace calc_detail

std::optional<Integer> exact_arrangements(const Integer& n, const Integer& k) {
  if (n.negative() || k.negative() || k > n) return Integer{};
  auto steps = k.to_i64();
  if (!steps || *steps > static_cast<std::int64_t>(calc_detail::kMaxSteps)) return std::nullopt;
  Integer product = Integer::one();
  Integer factor = n;
  const Integer one = Integer::one();
  for (std::int64_t i = 0; i < *steps; ++i) {
    if (product.limb_count() + factor.limb_count() > integer::kMaxLimbs) return std::nullopt;
    product = Integer::multiply(product, factor);
    factor = Integer::subtract(factor, one);
  }
  return product;
}

std::optional<Value> calc_exact(const std::string& name, const std::vector<Integer>& operands) {
  if (operands.empty()) return std::nullopt;
  const Integer& a = operands[0];
  const Integer* b = operands.size() > 1 ? &operands[1] : nullptr;
  if (name == "abs") return Value(a.abs());
  if (name == "even" || name == "odd") {
    bool even = a.is_zero() || a.limbs()[0] % 2 == 0;
    return Value(name == "even" ? even : !even);
  }
  if (name == "floor" || name == "ceil" || name == "trunc" || name == "round") return Value(a);
  if (name == "fract") return Value(Integer{});
  if (name == "fact") {
    auto f = calc_detail::exact_factorial(a);
    if (!f) return std::nullopt;
    return Value(std::move(*f));
  }
  if (b == nullptr) return std::nullopt;  // every other exact form needs a second value
  if (name == "pow") {
    if (b->negative()) return std::nullopt;
    auto e = b->to_i64();
    if (!e || *e > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
    auto p = Integer::checked_pow(a, static_cast<std::uint32_t>(*e));
    if (!p) return std::nullopt;
    return Value(std::move(*p));
  }
  if (name == "perm") {
    auto p = exact_arrangements(a, *b);
    if (!p) return std::nullopt;
    return Value(std::move(*p));
  }
  if (name == "binom") {
    auto k_factorial = calc_detail::exact_factorial(*b);
    if (!k_factorial) return std::nullopt;
    auto p = exact_arrangements(a, *b);
    if (!p) return std::nullopt;
    auto qr = Integer::divide(*p, *k_factorial);
    if (!qr) return std::nullopt;
    return Value(std::move(qr->first));
  }
  if (name == "quo" || name == "rem") {
    auto qr = Integer::divide(a, *b);
    if (!qr) return std::nullopt;
    return Value(name == "quo" ? std::move(qr->first) : std::move(qr->second));
  }
  if (name == "gcd") return Value(Integer::greatest_common_divisor(a, *b));
  if (name == "lcm") {
    Integer g = Integer::greatest_common_divisor(a, *b);
    if (g.is_zero()) return Value(Integer{});
    // |a × b| / g computed as |a| / g × |b|: the same value without the double-width product.
    // A result past the limb limit goes to the float path, as products past it do.
    auto qr = Integer::divide(a.abs(), g);
    if (qr->first.limb_count() + b->limb_count() > integer::kMaxLimbs) return std::nullopt;
    return Value(Integer::multiply(qr->first, b->abs()));
  }
  if (name == "clamp") {
    const Integer& lower = *b;
    Integer r = lower > a ? lower : a;
    if (operands.size() > 2 && operands[2] < r) r = operands[2];
    return Value(std::move(r));
  }
  return std::nullopt;
}

std::vector<Value> range_values(const Args& arguments) {
  std::vector<const Integer*> ints;
  const Integer* named_step = nullptr;
  for (const auto& arg : arguments) {
    const Integer* i = arg.value.get<Integer>();
    if (arg.name) {
      if (*arg.name == "step") named_step = i;  // a step of another type counts as absent
      continue;
    }
    if (i) ints.push_back(i);
  }
  std::vector<Value> out;
  if (ints.empty()) return out;
  Integer value = ints.size() == 1 ? Integer{} : *ints[0];
  const Integer& end = ints.size() == 1 ? *ints[0] : *ints[1];
  Integer step = named_step ? *named_step : ints.size() > 2 ? *ints[2] : Integer::one();
  if (step.is_zero()) return out;
  const bool up = !step.negative();
  std::uint64_t wide_bytes = 0;
  while (out.size() < calc_detail::kMaxSteps && (up ? value < end : value > end)) {
    // Values wider than two limbs count against the value-byte budget and a cap of their own,
    // so that a range of huge integers cannot fill the memory (past either the range yields
    // nothing); ordinary ranges never touch them.
    if (value.limb_count() > 2) {
      const std::uint64_t bytes = value.limb_count() * sizeof(std::uint32_t);
      wide_bytes += bytes;
      if (wide_bytes > calc_detail::kMaxRangeWideBytes || !eval_budget::charge_bytes(bytes)) {
        out.clear();
        return out;
      }
    }
    Integer next = Integer::add(value, step);
    out.emplace_back(std::move(value));
    value = std::move(next);
  }
  return out;
}

}  // namespace brenk_readers::typst
