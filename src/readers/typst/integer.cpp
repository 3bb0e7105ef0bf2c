// Big integers with limbs of nine decimal digits.
#include "readers/typst/integer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ast/codec/shortest_double.hpp"

namespace brenk_readers::typst::integer {

namespace integer_detail {

constexpr std::uint64_t kB = kBase;

// Magnitudes compared: more limbs is larger, then limbs from the most significant down.
int compare_magnitude(const std::uint32_t* a, std::size_t na, const std::uint32_t* b, std::size_t nb) {
  if (na != nb) return na < nb ? -1 : 1;
  for (std::size_t i = na; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

int compare_magnitude(const Limbs& a, const Limbs& b) {
  return compare_magnitude(a.data(), a.size(), b.data(), b.size());
}

void trim(Limbs& l) {
  while (!l.empty() && l.back() == 0) l.pop_back();
}

Limbs add_magnitude(const Limbs& a, const Limbs& b) {
  const Limbs& big = a.size() >= b.size() ? a : b;
  const Limbs& small = a.size() >= b.size() ? b : a;
  Limbs out;
  out.reserve(big.size() + 1);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < big.size(); ++i) {
    std::uint32_t s = big[i] + (i < small.size() ? small[i] : 0) + carry;  // < 2 * 10^9 + 1 fits
    carry = s >= kBase ? 1 : 0;
    out.push_back(carry ? s - kBase : s);
  }
  if (carry) out.push_back(carry);
  return out;
}

// The quotient of a magnitude by one limb d (> 0); returns the remainder.
std::uint32_t divide_by_limb(const Limbs& u, std::uint32_t d, Limbs* q) {
  std::uint64_t rem = 0;
  if (q) q->assign(u.size(), 0);
  for (std::size_t i = u.size(); i-- > 0;) {
    std::uint64_t cur = rem * kB + u[i];
    if (q) (*q)[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  if (q) trim(*q);
  return static_cast<std::uint32_t>(rem);
}

// Scratch space of long division, kept across the steps of Euclid's algorithm.
struct Division {
  Limbs un;  // the normalized dividend, one limb longer than the dividend
  Limbs vn;  // the normalized divisor
};

// Long division of magnitudes (Knuth's algorithm D): u = q * v + r with r < v; v is not empty.
// Each quotient limb is estimated from the two leading limbs of the remainder and the leading
// limb of the normalized divisor, refined with its second limb, and corrected at most once more
// after the subtraction. q may be null when only the remainder is wanted.
void divide_magnitude(const Limbs& u, const Limbs& v, Limbs* q, Limbs& r, Division& work) {
  const std::size_t n = v.size();
  if (compare_magnitude(u, v) < 0) {
    if (q) q->clear();
    r = u;
    return;
  }
  if (n == 1) {
    std::uint32_t rem = divide_by_limb(u, v[0], q);
    r.clear();
    if (rem) r.push_back(rem);
    return;
  }
  const std::size_t m = u.size() - n;
  // Normalize so that the leading limb of the divisor is at least half the base.
  const std::uint64_t d = kB / (static_cast<std::uint64_t>(v[n - 1]) + 1);
  Limbs& vn = work.vn;
  Limbs& un = work.un;
  vn.resize(n);
  un.resize(u.size() + 1);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t t = v[i] * d + carry;
    vn[i] = static_cast<std::uint32_t>(t % kB);
    carry = t / kB;
  }
  carry = 0;
  for (std::size_t i = 0; i < u.size(); ++i) {
    std::uint64_t t = u[i] * d + carry;
    un[i] = static_cast<std::uint32_t>(t % kB);
    carry = t / kB;
  }
  un[u.size()] = static_cast<std::uint32_t>(carry);
  if (q) q->assign(m + 1, 0);
  const std::uint64_t v1 = vn[n - 1];
  const std::uint64_t v2 = vn[n - 2];
  for (std::size_t j = m + 1; j-- > 0;) {
    const std::uint64_t top = un[j + n] * kB + un[j + n - 1];
    std::uint64_t qhat = top / v1;
    std::uint64_t rhat = top % v1;
    while (qhat >= kB || qhat * v2 > rhat * kB + un[j + n - 2]) {
      --qhat;
      rhat += v1;
      if (rhat >= kB) break;
    }
    if (qhat == 0) continue;  // the remainder is below the divisor here: nothing to subtract
    // un[j .. j+n] -= qhat * vn
    std::uint64_t mul_carry = 0;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t p = qhat * vn[i] + mul_carry;
      mul_carry = p / kB;
      std::int64_t t = static_cast<std::int64_t>(un[i + j]) - static_cast<std::int64_t>(p % kB) - borrow;
      borrow = t < 0 ? 1 : 0;
      un[i + j] = static_cast<std::uint32_t>(t < 0 ? t + static_cast<std::int64_t>(kB) : t);
    }
    std::int64_t t = static_cast<std::int64_t>(un[j + n]) - static_cast<std::int64_t>(mul_carry) - borrow;
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      std::uint32_t c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t s = un[i + j] + vn[i] + c;
        c = s >= kBase ? 1 : 0;
        un[i + j] = c ? s - kBase : s;
      }
      t += c;  // the carry out of the addition cancels the borrow
    }
    un[j + n] = static_cast<std::uint32_t>(t);
    if (q) (*q)[j] = static_cast<std::uint32_t>(qhat);
  }
  if (q) trim(*q);
  // Unnormalize the remainder: un[0 .. n) / d.
  r.assign(n, 0);
  std::uint64_t rem = 0;
  for (std::size_t i = n; i-- > 0;) {
    std::uint64_t cur = rem * kB + un[i];
    r[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  trim(r);
}

// out = a * x + b * y for cofactors of at most kB in magnitude, when the result is known to be
// non-negative and no longer than x (y no longer than x).
void combine_cofactors(const Limbs& x, const Limbs& y, std::int64_t a, std::int64_t b, Limbs& out) {
  constexpr auto kSB = static_cast<std::int64_t>(kB);
  out.resize(x.size());
  std::int64_t carry = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::int64_t t = a * x[i] + (i < y.size() ? b * y[i] : 0) + carry;  // |t| < 2.1 * 10^18
    std::int64_t q = t / kSB;
    std::int64_t r = t % kSB;
    if (r < 0) {
      r += kSB;
      --q;
    }
    out[i] = static_cast<std::uint32_t>(r);
    carry = q;
  }
  trim(out);
}

// One round of Lehmer's method on x >= y > 0 (x of at least three limbs): the Euclid quotients
// that the two leading limbs decide, gathered into cofactors and applied to x and y at once.
// False when the leading limbs decide no quotient (a plain division step is needed then).
bool lehmer_round(Limbs& x, Limbs& y, Limbs& t1, Limbs& t2) {
  const std::size_t n = x.size();
  if (y.size() + 1 < n) return false;
  using I128 = __int128;
  const auto xh = static_cast<std::int64_t>(x[n - 1] * kB + x[n - 2]);
  const auto yh = static_cast<std::int64_t>((y.size() == n ? y[n - 1] * kB : 0) + y[n - 2]);
  constexpr auto kLimit = static_cast<std::int64_t>(kB);
  std::int64_t u = xh, v = yh;
  std::int64_t a = 1, b = 0, c = 0, d = 1;
  while (true) {
    if (v + c <= 0 || v + d <= 0 || u + a < 0 || u + b < 0) break;
    const std::int64_t q = (u + a) / (v + c);
    if (q != (u + b) / (v + d)) break;
    const I128 nc = static_cast<I128>(a) - static_cast<I128>(q) * c;
    const I128 nd = static_cast<I128>(b) - static_cast<I128>(q) * d;
    if (nc > kLimit || nc < -kLimit || nd > kLimit || nd < -kLimit) break;
    a = c;
    b = d;
    c = static_cast<std::int64_t>(nc);
    d = static_cast<std::int64_t>(nd);
    const std::int64_t w = u - q * v;
    u = v;
    v = w;
  }
  if (b == 0) return false;
  combine_cofactors(x, y, a, b, t1);
  combine_cofactors(x, y, c, d, t2);
  std::swap(x, t1);
  std::swap(y, t2);
  return true;
}

std::uint64_t gcd_u64(std::uint64_t a, std::uint64_t b) {
  while (b) {
    std::uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace integer_detail

using namespace integer_detail;

Integer from_parts(Limbs limbs, bool negative) {
  trim(limbs);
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

std::optional<Integer> Integer::from_str(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  Limbs limbs;
  limbs.reserve(text.size() / 9 + 1);
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end >= 9 ? end - 9 : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = start; i < end; ++i) limb = limb * 10 + static_cast<std::uint32_t>(text[i] - '0');
    limbs.push_back(limb);
    end = start;
  }
  return from_parts(std::move(limbs), negative);
}

Integer Integer::from_f64(double v) {
  if (!std::isfinite(v)) return {};
  double t = std::trunc(v);
  if (std::fabs(t) < 9e18) return from(static_cast<std::int64_t>(t));
  // Plain positional text of the truncated float: its shortest digits, then zeros.
  brenk_ast::codec::number::Decimal dec = brenk_ast::codec::number::shortest(t);
  std::string text;
  if (dec.negative) text.push_back('-');
  text += dec.digits;
  const long long width = static_cast<long long>(dec.exponent) + 1;
  if (width > static_cast<long long>(dec.digits.size())) {
    text.append(static_cast<std::size_t>(width) - dec.digits.size(), '0');
  }
  auto parsed = from_str(text);
  return parsed ? std::move(*parsed) : Integer{};
}

std::string Integer::to_string() const {
  if (limbs_.empty()) return "0";
  std::string out;
  out.reserve(limbs_.size() * 9 + 1);
  if (negative_) out.push_back('-');
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(limbs_.back()));
  out.append(buf, static_cast<std::size_t>(len));
  for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
    std::uint32_t limb = limbs_[i];
    char digits[9];
    for (int k = 8; k >= 0; --k) {
      digits[k] = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
    out.append(digits, 9);
  }
  return out;
}

std::optional<std::int64_t> Integer::to_i64() const {
  std::uint64_t value = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    if (value > (UINT64_MAX - limbs_[i]) / kB) return std::nullopt;
    value = value * kB + limbs_[i];
  }
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  if (!negative_) {
    if (value >= kTop) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (value > kTop) return std::nullopt;
  if (value == kTop) return INT64_MIN;
  return -static_cast<std::int64_t>(value);
}

std::optional<std::size_t> Integer::to_usize() const {
  auto v = to_i64();
  if (!v || *v < 0) return std::nullopt;
  if (static_cast<std::uint64_t>(*v) > SIZE_MAX) return std::nullopt;
  return static_cast<std::size_t>(*v);
}

double Integer::to_f64() const {
  double value = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) value = std::fma(value, 1e9, static_cast<double>(limbs_[i]));
  return negative_ ? -value : value;
}

Integer Integer::abs() const { return from_parts(limbs_, false); }
Integer Integer::negated() const { return from_parts(limbs_, !negative_); }

Integer Integer::add(const Integer& a, const Integer& b) {
  if (a.negative_ == b.negative_) return from_parts(add_magnitude(a.limbs_, b.limbs_), a.negative_);
  int c = compare_magnitude(a.limbs_, b.limbs_);
  if (c == 0) return {};
  if (c > 0) return from_parts(subtract_magnitude(a.limbs_, b.limbs_), a.negative_);
  return from_parts(subtract_magnitude(b.limbs_, a.limbs_), b.negative_);
}

Integer Integer::subtract(const Integer& a, const Integer& b) { return add(a, b.negated()); }

Integer Integer::multiply(const Integer& a, const Integer& b) {
  if (a.is_zero() || b.is_zero()) return {};
  return from_parts(multiply_magnitude(a.limbs_, b.limbs_), a.negative_ != b.negative_);
}

std::optional<std::pair<Integer, Integer>> Integer::divide(const Integer& a, const Integer& b) {
  if (b.is_zero()) return std::nullopt;
  Limbs q;
  Limbs r;
  Division work;
  divide_magnitude(a.limbs_, b.limbs_, &q, r, work);
  return std::make_pair(from_parts(std::move(q), a.negative_ != b.negative_), from_parts(std::move(r), a.negative_));
}

Integer Integer::greatest_common_divisor(const Integer& a, const Integer& b) {
  Limbs x = a.limbs_;
  Limbs y = b.limbs_;
  Limbs r;
  Limbs t;
  Division work;
  while (!y.empty()) {
    if (x.size() <= 2 && y.size() <= 2) {
      // Both fit in 64 bits: finish with machine words.
      auto word = [](const Limbs& l) {
        std::uint64_t w = 0;
        for (std::size_t i = l.size(); i-- > 0;) w = w * kB + l[i];
        return w;
      };
      std::uint64_t g = gcd_u64(word(x), word(y));
      return from_parts({static_cast<std::uint32_t>(g % kB), static_cast<std::uint32_t>(g / kB)}, false);
    }
    if (x.size() >= 3 && compare_magnitude(x, y) >= 0 && lehmer_round(x, y, r, t)) continue;
    divide_magnitude(x, y, nullptr, r, work);
    std::swap(x, y);
    std::swap(y, r);
  }
  return from_parts(std::move(x), false);
}

std::optional<Integer> Integer::checked_pow(const Integer& a, std::uint32_t exponent) {
  if (static_cast<std::uint64_t>(a.limbs_.size()) * exponent > kMaxLimbs) return std::nullopt;
  Integer result = one();
  Integer base = a;
  std::uint32_t e = exponent;
  while (e) {
    if (e & 1) result = multiply(result, base);
    e >>= 1;
    if (e) base = multiply(base, base);
  }
  return result;
}

std::optional<Integer> Integer::checked_factorial(std::uint32_t n) {
  Limbs acc{1};
  Limbs f;
  for (std::uint64_t k = 2; k <= n; ++k) {
    f.clear();
    for (std::uint64_t m = k; m; m /= kB) f.push_back(static_cast<std::uint32_t>(m % kB));
    if (acc.size() + f.size() > kMaxLimbs) return std::nullopt;
    if (f.size() == 1) {
      // One-limb factor: multiply in place.
      std::uint64_t carry = 0;
      for (auto& limb : acc) {
        std::uint64_t t = static_cast<std::uint64_t>(limb) * f[0] + carry;
        limb = static_cast<std::uint32_t>(t % kB);
        carry = t / kB;
      }
      while (carry) {
        acc.push_back(static_cast<std::uint32_t>(carry % kB));
        carry /= kB;
      }
    } else {
      acc = multiply_magnitude(acc, f);
    }
  }
  return from_parts(std::move(acc), false);
}

std::strong_ordering operator<=>(const Integer& a, const Integer& b) {
  if (a.negative_ != b.negative_) return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
  int c = compare_magnitude(a.limbs_, b.limbs_);
  if (a.negative_) c = -c;
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

Limbs multiply_magnitude(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs out(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint64_t ai = a[i];
    if (ai == 0) continue;
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      std::uint64_t t = out[i + j] + ai * b[j] + carry;  // < 10^18 + 2 * 10^9: no overflow
      out[i + j] = static_cast<std::uint32_t>(t % kB);
      carry = t / kB;
    }
    std::size_t k = i + b.size();
    while (carry) {
      std::uint64_t t = out[k] + carry;
      out[k] = static_cast<std::uint32_t>(t % kB);
      carry = t / kB;
      ++k;
    }
  }
  trim(out);
  return out;
}

Limbs subtract_magnitude(const Limbs& a, const Limbs& b) {
  Limbs out;
  out.reserve(a.size());
  std::uint32_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint32_t sub = (i < b.size() ? b[i] : 0) + borrow;
    if (a[i] >= sub) {
      out.push_back(a[i] - sub);
      borrow = 0;
    } else {
      out.push_back(a[i] + kBase - sub);
      borrow = 1;
    }
  }
  trim(out);
  return out;
}

}  // namespace brenk_readers::typst::integer
