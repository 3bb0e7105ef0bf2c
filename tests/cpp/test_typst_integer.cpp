// Typst big integers and the calc functions: cases computed by Python's int (written by
// tools/gen_typst_integer_cases.py), identities over random operands, the edge cases of the
// integer type and of every calc function.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/media/sha1.hpp"
#include "growth.hpp"
#include "readers/typst/calc.hpp"
#include "readers/typst/integer.hpp"

namespace test_typst_integer {

namespace typst = brenk_readers::typst;
using typst::integer::Integer;
using typst::integer::Limbs;

namespace {

// A limb holds nine decimal digits and stays below this value. Limbs run from least to most
// significant, so 1000000000 is stored as {0, 1}.
constexpr std::uint32_t kBase = 1'000'000'000;

// Dereferences the parse result without a check, so the text must be a valid integer. Malformed
// text goes to from_str directly, where the empty result can be tested.
Integer num(const std::string& text) { return *Integer::from_str(text); }

// The operand "seed:limbs:kind:sign" of the generator, rebuilt with its LCG.
Integer operand(const std::string& spec) {
  std::istringstream in(spec);
  std::uint64_t state = 0;
  std::size_t limbs = 0;
  int kind = 0;
  char colon = 0;
  char sign = '+';
  in >> state >> colon >> limbs >> colon >> kind >> colon >> sign;
  // Limbs at the ends and the middle of the range, where carries, borrows and quotient estimates
  // are most easily wrong.
  static constexpr std::uint32_t kEdge[] = {0, 1, 2, 499'999'999, 500'000'000, 999'999'998, 999'999'999};
  Limbs l;
  for (std::size_t i = 0; i < limbs; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, which is part of the sequence. The state advances
    // once per limb whatever the kind, so the constants and this order must stay in step with the
    // generator, or the expected results no longer belong to these operands.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::uint32_t limb = 0;
    if (kind == 0) limb = static_cast<std::uint32_t>((state >> 32) % kBase);
    if (kind == 1) limb = kEdge[(state >> 32) % 7];
    // The top limb is forced to be nonzero, so the operand really has the requested length. Kind 2
    // fills in only this limb and leaves the lower ones zero: three limbs give {0, 0, x}. With a
    // limb count of 0 the loop body does not run, so limbs - 1 cannot wrap.
    if (i == limbs - 1) {
      if (kind == 2) limb = static_cast<std::uint32_t>((state >> 32) % kBase);
      if (limb == 0) limb = 1;
    }
    l.push_back(limb);
  }
  return typst::integer::from_parts(std::move(l), sign == '-');
}

// Numbers of more than 120 characters, sign included, are reduced to "#length:sha1" of their
// decimal text. The expected column of the case file has to use the same form and the same
// threshold.
std::string show(const Integer& v) {
  std::string t = v.to_string();
  if (t.size() <= 120) return t;
  return "#" + std::to_string(t.size()) + ":" + brenk_core::media::sha1::hex(std::string_view(t));
}

// Splits the lines at whitespace and drops blank ones. A file that cannot be opened gives an empty
// list rather than an error, so the caller has to check the number of cases.
std::vector<std::vector<std::string>> case_lines() {
  std::ifstream in(std::string(ZUREZOR_SOURCE_DIR) + "/tests/cpp/data/typst_integer_cases.txt");
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    std::string w;
    while (words >> w) fields.push_back(w);
    if (!fields.empty()) lines.push_back(std::move(fields));
  }
  return lines;
}

// A random integer of 1 to max_limbs limbs, often with edge limbs that stress carries and
// quotient estimates.
Integer random_integer(std::mt19937_64& rng, std::size_t max_limbs) {
  // Unlike operand(), nothing keeps the top limb from being zero here. from_parts therefore also
  // gets lists with leading zero limbs, and the value itself can be zero, which callers must allow
  // for before dividing.
  static constexpr std::uint32_t kEdge[] = {0, 1, 499'999'999, 500'000'000, 999'999'999};
  std::size_t n = 1 + rng() % max_limbs;
  // Chosen once per number: about one number in three consists of edge limbs alone, so long runs
  // of 0 or 999999999 do occur.
  bool edge = rng() % 3 == 0;
  Limbs l;
  for (std::size_t i = 0; i < n; ++i) l.push_back(edge ? kEdge[rng() % 5] : static_cast<std::uint32_t>(rng() % kBase));
  return typst::integer::from_parts(std::move(l), rng() % 2 == 0);
}

// Positional values come first and carry no name; the named ones follow in the given order.
typst::Args args(std::vector<typst::Value> positional, std::vector<std::pair<std::string, typst::Value>> named = {}) {
  typst::Args out;
  for (auto& v : positional) out.push_back(typst::Arg{std::nullopt, std::move(v)});
  for (auto& [k, v] : named) out.push_back(typst::Arg{k, std::move(v)});
  return out;
}

typst::Value I(std::int64_t v) { return typst::Value::integer(v); }
typst::Value F(double v, std::string unit = {}) { return typst::Value::number(v, std::move(unit)); }

// Returns a marker text for a value of another kind, so a wrong result type shows up as a readable
// mismatch instead of a null dereference.
std::string int_text(const typst::Value& v) {
  const Integer* i = v.get<Integer>();
  return i ? i->to_string() : "<not int>";
}

// NaN compares unequal to everything, itself included, so a result that is not a number fails any
// EXPECT_EQ on this value.
double float_of(const typst::Value& v) {
  const auto* n = v.get<typst::Number>();
  return n ? n->magnitude : std::nan("");
}

// Takes the bare function name, such as "pow", whereas calc_constant expects the full "calc.pi".
typst::Value call(const std::string& name, std::vector<typst::Value> positional,
                  std::vector<std::pair<std::string, typst::Value>> named = {}) {
  return typst::calc_call(name, args(std::move(positional), std::move(named)));
}

}  // namespace

TEST(TypstInteger, CasesComputedByPython) {
  auto lines = case_lines();
  // Without this check a missing or cut-off case file would leave the loop with nothing to do, and
  // the test would pass.
  ASSERT_GT(lines.size(), 400u);
  for (const auto& f : lines) {
    SCOPED_TRACE(f[0] + " " + f[1] + " " + (f.size() > 2 ? f[2] : ""));
    const std::string& op = f[0];
    // Rows for pow and fact hold plain decimal numbers, not operand specs, so they are handled
    // before operand() is called. "none" stands for a result that the checked function refuses to
    // compute.
    if (op == "pow") {
      auto r = Integer::checked_pow(num(f[1]), static_cast<std::uint32_t>(std::stoull(f[2])));
      EXPECT_EQ(r ? show(*r) : "none", f[3]);
      continue;
    }
    if (op == "fact") {
      auto r = Integer::checked_factorial(static_cast<std::uint32_t>(std::stoull(f[1])));
      EXPECT_EQ(r ? show(*r) : "none", f[2]);
      continue;
    }
    Integer a = operand(f[1]);
    Integer b = operand(f[2]);
    if (op == "add") EXPECT_EQ(show(Integer::add(a, b)), f[3]);
    if (op == "sub") EXPECT_EQ(show(Integer::subtract(a, b)), f[3]);
    if (op == "mul") EXPECT_EQ(show(Integer::multiply(a, b)), f[3]);
    if (op == "gcd") EXPECT_EQ(show(Integer::greatest_common_divisor(a, b)), f[3]);
    // Both operands are multiplied by a third one, so the expected divisor, in the fifth field,
    // contains that common factor.
    if (op == "gcdmul") {
      Integer c = operand(f[3]);
      EXPECT_EQ(show(Integer::greatest_common_divisor(Integer::multiply(a, c), Integer::multiply(b, c))), f[4]);
    }
    // The ordering is turned into the text -1, 0 or 1 to match the expected column.
    if (op == "cmp") {
      auto o = a <=> b;
      EXPECT_EQ(o < 0 ? "-1" : o > 0 ? "1" : "0", f[3]);
    }
    // Two expected columns: the quotient, then the remainder.
    if (op == "divmod") {
      auto qr = Integer::divide(a, b);
      ASSERT_TRUE(qr);
      EXPECT_EQ(show(qr->first), f[3]);
      EXPECT_EQ(show(qr->second), f[4]);
    }
  }
}

TEST(TypstInteger, DivisionIdentitiesOnRandomOperands) {
  std::mt19937_64 rng(17108);
  for (int i = 0; i < 4000; ++i) {
    Integer a = random_integer(rng, 24);
    // Odd rounds allow divisors as long as the dividend, even rounds at most 4 limbs, so that
    // short divisors with long quotients are covered as well.
    Integer b = random_integer(rng, i % 2 ? 24 : 4);
    // divide has no result for a zero divisor, and the ASSERT_TRUE below would stop the test.
    if (b.is_zero()) continue;
    auto qr = Integer::divide(a, b);
    ASSERT_TRUE(qr);
    const auto& [q, r] = *qr;
    // This identity alone would also hold for a wrong quotient with a matching remainder, such as
    // 7 = 2 * 2 + 3. The bound on |r| and the two sign checks after it leave only the quotient
    // truncated toward zero.
    ASSERT_EQ(Integer::add(Integer::multiply(q, b), r), a) << a.to_string() << " / " << b.to_string();
    ASSERT_LT(r.abs(), b.abs());
    // The remainder takes the sign of the dividend, and a zero remainder or quotient is exempt
    // because zero has no sign.
    ASSERT_TRUE(r.is_zero() || r.negative() == a.negative());
    ASSERT_TRUE(q.is_zero() || q.negative() == (a.negative() != b.negative()));
    // (a * b) / b gives a back with no remainder.
    auto back = Integer::divide(Integer::multiply(a, b), b);
    ASSERT_EQ(back->first, a);
    ASSERT_TRUE(back->second.is_zero());
    ASSERT_EQ(Integer::subtract(Integer::add(a, b), b), a);
  }
}

TEST(TypstInteger, GcdIdentitiesOnRandomOperands) {
  std::mt19937_64 rng(17109);
  for (int i = 0; i < 300; ++i) {
    Integer c = random_integer(rng, 6);
    // Building both numbers as multiples of c guarantees a known common divisor, which the result
    // must itself be divisible by.
    Integer a = Integer::multiply(random_integer(rng, 12), c);
    Integer b = Integer::multiply(random_integer(rng, 12), c);
    Integer g = Integer::greatest_common_divisor(a, b);
    ASSERT_FALSE(g.negative());
    // The gcd is zero only if both numbers are zero, which includes the case c = 0. Past this line
    // g and c are both nonzero, so the divisions below have a result to dereference.
    if (g.is_zero()) continue;
    ASSERT_TRUE(Integer::divide(a, g)->second.is_zero());
    ASSERT_TRUE(Integer::divide(b, g)->second.is_zero());
    ASSERT_TRUE(Integer::divide(g, c)->second.is_zero());
    // Being a common divisor does not make g the greatest one. Dividing it out must leave numbers
    // whose gcd is 1; with 12 and 18, a wrong answer of 3 would leave 4 and 6, whose gcd is 2.
    Integer coprime = Integer::greatest_common_divisor(Integer::divide(a, g)->first, Integer::divide(b, g)->first);
    ASSERT_EQ(coprime.to_string(), "1");
  }
}

TEST(TypstInteger, ParsingAndText) {
  EXPECT_EQ(num("-0").to_string(), "0");
  // Zero has a single form without a sign, so equality and printing need no special case for "-0".
  EXPECT_FALSE(num("-0").negative());
  EXPECT_EQ(num("+5").to_string(), "5");
  EXPECT_EQ(num("00012").to_string(), "12");
  // The parser takes one optional sign followed by decimal digits and nothing else: no blanks,
  // separators, exponents or second sign.
  for (const char* bad : {"", "-", "+", "1_000", "1.0", " 5", "5 ", "--5", "+-5", "1e3"}) {
    EXPECT_FALSE(Integer::from_str(bad)) << bad;
  }
  Integer billion = num("1000000000");
  EXPECT_EQ(billion.limbs(), (Limbs{0, 1}));
  EXPECT_EQ(billion.to_string(), "1000000000");
  // A carry out of the last limb must add a new one.
  EXPECT_EQ(Integer::add(num("999999999"), num("1")).limbs(), (Limbs{0, 1}));
  // Limbs below the top one have to be printed with all nine digits, or the zeros between 123 and
  // 4 would be lost.
  EXPECT_EQ(num("-123000000000000000004").to_string(), "-123000000000000000004");
  EXPECT_EQ(Integer::from(0).to_string(), "0");
  EXPECT_TRUE(Integer::one() == num("1"));
}

TEST(TypstInteger, SignsOfSumsAndDivision) {
  // Operands that cancel must give the unsigned zero, even when both are negative as in the
  // subtraction below.
  Integer z = Integer::add(num("5"), num("-5"));
  EXPECT_TRUE(z.is_zero());
  EXPECT_FALSE(z.negative());
  EXPECT_TRUE(Integer::subtract(num("-3"), num("-3")).is_zero());
  EXPECT_FALSE(Integer::subtract(num("-3"), num("-3")).negative());
  EXPECT_EQ(Integer::subtract(num("3"), Integer{}).to_string(), "3");
  EXPECT_EQ(Integer::subtract(Integer{}, num("3")).to_string(), "-3");
  // Division by zero is reported by an empty optional, not by an exception or a special value.
  EXPECT_FALSE(Integer::divide(num("7"), Integer{}));
  struct Row {
    const char *a, *b, *q, *r;
  };
  // Quotients are truncated toward zero: -7 / 2 is -3 with remainder -1, not -4 with remainder 1.
  for (Row row : {Row{"-7", "2", "-3", "-1"}, Row{"7", "-2", "-3", "1"}, Row{"-7", "-2", "3", "-1"},
                  Row{"7", "2", "3", "1"}, Row{"0", "-5", "0", "0"}, Row{"-4", "2", "-2", "0"},
                  Row{"3", "1000000000000", "0", "3"},
                  // The first estimate of a quotient limb is one too large here: added back.
                  Row{"499999999500000000000000001499999999000000001000000001", "999999999000000000999999999999999999",
                      "499999999999999999", "500000000500000000500000001000000000"}}) {
    auto qr = Integer::divide(num(row.a), num(row.b));
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->first.to_string(), row.q) << row.a << " / " << row.b;
    EXPECT_EQ(qr->second.to_string(), row.r) << row.a << " / " << row.b;
    EXPECT_FALSE(qr->first.is_zero() == false && qr->first.to_string() == "-0");
  }
  EXPECT_EQ(Integer::multiply(num("-3"), Integer{}).to_string(), "0");
  EXPECT_FALSE(Integer::multiply(num("-3"), Integer{}).negative());
  // gcd(0, 0) is defined as 0, and with one zero operand the result is the absolute value of the
  // other.
  EXPECT_EQ(Integer::greatest_common_divisor(Integer{}, Integer{}).to_string(), "0");
  EXPECT_EQ(Integer::greatest_common_divisor(num("-12"), Integer{}).to_string(), "12");
  EXPECT_EQ(Integer::greatest_common_divisor(Integer{}, num("-12")).to_string(), "12");
  EXPECT_EQ(Integer::greatest_common_divisor(num("-12"), num("18")).to_string(), "6");
}

TEST(TypstInteger, MachineConversions) {
  // The magnitude of INT64_MIN is one more than INT64_MAX, so negating it as a signed 64-bit value
  // would overflow. Both directions of the conversion have to cope with that.
  Integer min = Integer::from(INT64_MIN);
  EXPECT_EQ(min.to_string(), "-9223372036854775808");
  EXPECT_EQ(min.to_i64(), INT64_MIN);
  EXPECT_EQ(Integer::from(INT64_MAX).to_i64(), INT64_MAX);
  // One past either end of the signed range must be refused, not wrapped.
  EXPECT_FALSE(num("9223372036854775808").to_i64());
  EXPECT_FALSE(num("-9223372036854775809").to_i64());
  // This is 2^64, which would come out as 0 if the limbs were summed in 64 bits without an
  // overflow check.
  EXPECT_FALSE(num("18446744073709551616").to_i64());
  EXPECT_FALSE(num("1000000000000000000000000000").to_i64());
  EXPECT_EQ(num("-5").to_i64(), -5);
  EXPECT_FALSE(num("-5").to_usize());
  EXPECT_EQ(num("42").to_usize(), 42u);
  EXPECT_EQ(Integer{}.to_usize(), 0u);
  EXPECT_EQ(num("1000000000000000000000").to_f64(), 1e21);
  EXPECT_EQ(num("-2500").to_f64(), -2500.0);
  // 10^400 is beyond the largest double, about 1.8e308, so the conversion gives infinity.
  EXPECT_TRUE(std::isinf(Integer::checked_pow(num("10"), 400)->to_f64()));
}

TEST(TypstInteger, FromFloat) {
  EXPECT_EQ(Integer::from_f64(1e20).to_string(), "100000000000000000000");
  EXPECT_EQ(Integer::from_f64(1e300).to_string(), "1" + std::string(300, '0'));
  EXPECT_EQ(Integer::from_f64(-1e20).to_string(), "-100000000000000000000");
  // The fraction is cut off toward zero, so -2.7 gives -2, and -0.5 gives a zero that must not
  // keep the minus sign.
  EXPECT_EQ(Integer::from_f64(-2.7).to_string(), "-2");
  EXPECT_EQ(Integer::from_f64(2.7).to_string(), "2");
  EXPECT_EQ(Integer::from_f64(-0.5).to_string(), "0");
  EXPECT_FALSE(Integer::from_f64(-0.5).negative());
  // NaN and both infinities have no integer value and become 0.
  EXPECT_EQ(Integer::from_f64(std::nan("")).to_string(), "0");
  EXPECT_EQ(Integer::from_f64(INFINITY).to_string(), "0");
  EXPECT_EQ(Integer::from_f64(-INFINITY).to_string(), "0");
  // 8.9e18 still fits a signed 64-bit integer and 9.5e18 does not, so these two lines test both
  // sides of that boundary.
  EXPECT_EQ(Integer::from_f64(8.9e18).to_string(), "8900000000000000000");
  EXPECT_EQ(Integer::from_f64(9.5e18).to_string(), "9500000000000000000");
  EXPECT_EQ(Integer::from_f64(1.2345678901234566e25).to_string(), "12345678901234566000000000");  // shortest digits, then zeros
}

TEST(TypstInteger, PowerAndFactorialLimits) {
  // The accepted and refused exponents fit a bound on the limbs of the base times the exponent,
  // not on the size of the result. One limb times 2500 passes and times 2501 fails, although
  // 2^2501 has only 753 digits; the two-limb base 10^9 passes at 1250 and fails at 1251.
  EXPECT_TRUE(Integer::checked_pow(num("2"), 2500));
  EXPECT_FALSE(Integer::checked_pow(num("2"), 2501));
  EXPECT_EQ(Integer::checked_pow(Integer{}, 1000000)->to_string(), "0");
  // An exponent of 0 gives 1 for any base tried here, zero included.
  EXPECT_EQ(Integer::checked_pow(num("-7"), 0)->to_string(), "1");
  EXPECT_EQ(Integer::checked_pow(Integer{}, 0)->to_string(), "1");
  EXPECT_EQ(Integer::checked_pow(num("-2"), 3)->to_string(), "-8");
  EXPECT_EQ(Integer::checked_pow(num("-2"), 4)->to_string(), "16");
  EXPECT_TRUE(Integer::checked_pow(num("1000000000"), 1250));
  EXPECT_FALSE(Integer::checked_pow(num("1000000000"), 1251));
  EXPECT_EQ(Integer::checked_factorial(0)->to_string(), "1");
  EXPECT_EQ(Integer::checked_factorial(1)->to_string(), "1");
  // The product stops as soon as it would pass the limb cap.
  EXPECT_FALSE(Integer::checked_factorial(UINT32_MAX));
}

TEST(TypstInteger, OrderIsTotal) {
  // Strictly ascending, so the order of two indices is the expected order of the two values. The
  // list crosses limb boundaries on both sides of zero, since a negative number with more limbs is
  // the smaller one.
  std::vector<Integer> sorted{num("-1000000000000"), num("-999999999"), num("-1"), Integer{},
                              num("1"), num("999999999"), num("1000000000"), num("1000000000000")};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(sorted[i] <=> sorted[j], i <=> j) << i << " " << j;
    }
  }
}

// F(k) and F(k + 1) by doubling: F(2k) = F(k)(2F(k+1) - F(k)), F(2k+1) = F(k)^2 + F(k+1)^2.
std::pair<Integer, Integer> fibonacci_pair(std::uint64_t k) {
  // Starts from F(0) = 0 and F(1) = 1 and reads k from its highest bit down. For k = 5, binary
  // 101, the pair goes (1, 1), (1, 2), (5, 8), which are the pairs for 1, 2 and 5.
  Integer x;
  Integer y = Integer::one();
  for (int bit = 63; bit >= 0; --bit) {
    // Leading zero bits would leave the pair at (0, 1), so skipping them only saves work.
    if ((k >> bit) == 0) continue;
    Integer two_k = Integer::multiply(x, Integer::subtract(Integer::add(y, y), x));
    Integer two_k1 = Integer::add(Integer::multiply(x, x), Integer::multiply(y, y));
    // A set bit moves the pair one step on, to F(2k+1) and F(2k+2) = F(2k) + F(2k+1). The sum must
    // read x, because two_k1 has just been moved from.
    if ((k >> bit) & 1) {
      x = std::move(two_k1);
      y = Integer::add(two_k, x);
    } else {
      x = std::move(two_k);
      y = std::move(two_k1);
    }
  }
  return {std::move(x), std::move(y)};
}

// Schoolbook division and Euclid's gcd take time that grows with the square of the size; a worse
// method would show at full size.
TEST(TypstInteger, FullSizeGcdAndDivisionGrowWithTheSquare) {
  struct Operands {
    Integer a, b, divisor;
  };
  auto random_operands = [](std::size_t limbs) {
    // The fixed seed makes the operands of a given size the same in every call.
    std::mt19937_64 rng(2500);
    auto full = [&] {
      Limbs l;
      for (std::size_t i = 0; i < limbs; ++i) l.push_back(static_cast<std::uint32_t>(rng() % kBase));
      // Keeps the operand at its full limb count, on which the growth measurement depends.
      if (l.back() == 0) l.back() = 7;
      return typst::integer::from_parts(std::move(l), false);
    };
    Operands o{full(), full(), {}};
    // 3^2000 has 955 digits, about 107 limbs. Dividing b by it leaves a divisor somewhat shorter
    // than a, so the quotient of a / divisor is also about 107 limbs long. Divisor and quotient
    // then both grow with the size, as the quadratic cost needs. The exponent stays below the limb
    // count, so checked_pow accepts it.
    auto power = static_cast<std::uint32_t>(limbs * 4 / 5);  // 3^2000 at full size
    o.divisor = Integer::divide(o.b, Integer::checked_pow(num("3"), power).value())->first;
    return o;
  };
  // Runs both operations once at the limb cap itself, apart from the growth check.
  Operands full = random_operands(typst::integer::kMaxLimbs);
  EXPECT_FALSE(Integer::greatest_common_divisor(full.a, full.b).is_zero());
  ASSERT_TRUE(Integer::divide(full.a, full.divisor));
  // The size passed is 2500 / 16 = 156 limbs, which leaves room below the cap for larger operands.
  EXPECT_TRUE(growth::scales(random_operands, [](const Operands& o) {
    EXPECT_FALSE(Integer::greatest_common_divisor(o.a, o.b).is_zero());
    EXPECT_TRUE(Integer::divide(o.a, o.divisor));
  }, typst::integer::kMaxLimbs / 16, growth::kSizeFactor, growth::kSquareTimeFactor));
  // A gcd that takes the longest road: consecutive Fibonacci numbers near the limit.
  auto consecutive = [](std::size_t k) { return fibonacci_pair(k); };
  // Consecutive Fibonacci numbers make Euclid's quotients 1 nearly all the way, as in 8, 5, 3, 2,
  // 1, so the numbers shrink as slowly as possible. The index 107,000 gives about 22,360 digits,
  // just under the cap of 2500 limbs, and the next check confirms the length.
  auto [x, y] = consecutive(107'000);
  ASSERT_GT(y.limb_count(), 2480u);
  EXPECT_EQ(Integer::greatest_common_divisor(x, y).to_string(), "1");
  // The size is the index k here, not a limb count. The length of F(k) is proportional to k, so
  // the square law still applies.
  EXPECT_TRUE(growth::scales(consecutive, [](const std::pair<Integer, Integer>& f) {
    EXPECT_TRUE(Integer::greatest_common_divisor(f.first, f.second) == Integer::one());
  }, 107'000 / 16, growth::kSizeFactor, growth::kSquareTimeFactor));
}

// ---- calc ----

TEST(TypstCalc, Constants) {
  EXPECT_EQ(typst::calc_constant("calc.pi"), M_PI);
  EXPECT_EQ(typst::calc_constant("calc.e"), M_E);
  EXPECT_EQ(typst::calc_constant("calc.tau"), 2 * M_PI);
  // Infinity and NaN are not offered as constants, and a name without its "calc." prefix is not
  // found either.
  EXPECT_FALSE(typst::calc_constant("calc.inf"));
  EXPECT_FALSE(typst::calc_constant("calc.nan"));
  EXPECT_FALSE(typst::calc_constant("pi"));
}

TEST(TypstCalc, ExactIntegers) {
  struct Row {
    const char* name;
    std::vector<std::int64_t> operands;
    const char* result;
  };
  // Integer operands stay exact, so 21! is correct although it no longer fits 64 bits. Arguments
  // out of range give a value instead of an error: fact of a negative number is 1, and binom or
  // perm with a negative or too large count is 0.
  const Row rows[] = {
      {"pow", {2, 10}, "1024"},     {"quo", {-7, 2}, "-3"},    {"rem", {-7, 2}, "-1"},
      {"floor", {5}, "5"},          {"round", {7}, "7"},       {"fact", {20}, "2432902008176640000"},
      {"fact", {21}, "51090942171709440000"},                  {"fact", {-3}, "1"},
      {"binom", {5, 2}, "10"},      {"binom", {5, 7}, "0"},    {"perm", {5, 2}, "20"},
      {"perm", {5, -1}, "0"},       {"gcd", {12, 18}, "6"},    {"lcm", {0, 0}, "0"},
      {"lcm", {4, -6}, "12"},       {"lcm", {-4, 6}, "12"},    {"clamp", {5, 0, 3}, "3"},
      {"clamp", {-1, 0}, "0"},      {"clamp", {2, 0}, "2"},    {"abs", {-4}, "4"},
      {"fract", {9}, "0"},          {"trunc", {-9}, "-9"},     {"ceil", {-9}, "-9"},
      {"binom", {-5, 2}, "0"},      {"binom", {5, -2}, "0"},   {"binom", {60, 30}, "118264581564861424"},
      {"perm", {0, 0}, "1"},        {"binom", {0, 0}, "1"},    {"rem", {7, -2}, "1"},
      {"gcd", {0, -9}, "9"},        {"min", {3, 1, 2}, "1"},   {"max", {3, 1, 2}, "3"},
      {"pow", {-2, 3}, "-8"},       {"pow", {0, 0}, "1"},
  };
  for (const auto& row : rows) {
    std::vector<typst::Value> vs;
    for (auto v : row.operands) vs.push_back(I(v));
    EXPECT_EQ(int_text(call(row.name, vs)), row.result) << row.name;
  }
  EXPECT_EQ(*call("even", {I(0)}).get<bool>(), true);
  EXPECT_EQ(*call("even", {I(-4)}).get<bool>(), true);
  EXPECT_EQ(*call("odd", {I(-3)}).get<bool>(), true);
  EXPECT_EQ(*call("odd", {I(1000000000)}).get<bool>(), false);
  // An integer has no decimals to round, so digits leaves it unchanged and it stays an integer.
  EXPECT_EQ(int_text(call("round", {I(7)}, {{"digits", I(2)}})), "7");
  // Exact on big operands.
  typst::Value big(Integer::checked_pow(num("10"), 30).value());
  EXPECT_EQ(int_text(call("quo", {big, I(7)})), "142857142857142857142857142857");
  // 10^6 leaves remainder 1 when divided by 7, and so does 10^30 = (10^6)^5.
  EXPECT_EQ(int_text(call("rem", {big, I(7)})), "1");
  EXPECT_EQ(int_text(call("gcd", {big, I(6)})), "2");
  EXPECT_EQ(int_text(call("binom", {I(100), I(50)})), "100891344545564193334812497256");
}

TEST(TypstCalc, FloatPath) {
  // A zero divisor or a missing operand gives none, for integers and floats alike.
  EXPECT_TRUE(call("rem", {I(7), I(0)}).is_none());
  EXPECT_TRUE(call("quo", {F(7.0), I(0)}).is_none());
  EXPECT_TRUE(call("quo", {I(7)}).is_none());
  EXPECT_EQ(float_of(call("rem", {F(7.5), I(2)})), 1.5);
  EXPECT_EQ(float_of(call("rem", {F(-7.5), I(2)})), -1.5);
  // quo truncates the quotient: -7.5 / 2 = -3.75 becomes -3, where floor would give -4.
  EXPECT_EQ(int_text(call("quo", {F(-7.5), I(2)})), "-3");
  EXPECT_EQ(int_text(call("floor", {F(2.7)})), "2");
  EXPECT_EQ(int_text(call("floor", {F(-2.5)})), "-3");
  EXPECT_EQ(int_text(call("ceil", {F(2.1)})), "3");
  EXPECT_EQ(int_text(call("trunc", {F(-2.7)})), "-2");
  EXPECT_EQ(float_of(call("fract", {F(-2.5)})), -0.5);
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(int_text(call("round", {F(2.5)})), "2");
  EXPECT_EQ(int_text(call("round", {F(3.5)})), "4");
  EXPECT_EQ(int_text(call("round", {F(-2.5)})), "-2");
  EXPECT_EQ(float_of(call("round", {F(3.14159)}, {{"digits", I(2)}})), 3.14);
  EXPECT_EQ(float_of(call("round", {F(0.125)}, {{"digits", I(2)}})), 0.12);
  EXPECT_EQ(float_of(call("round", {F(0.375)}, {{"digits", F(2.9)}})), 0.38);
  // A request for 40 digits is cut down to a smaller number of decimals.
  EXPECT_EQ(float_of(call("round", {F(1.0 / 3)}, {{"digits", I(40)}})), 0.333333333333333);
  // A digits value that is negative, NaN or not a number at all falls back to rounding to a whole
  // number, and the result is then an integer.
  EXPECT_EQ(int_text(call("round", {F(2.6)}, {{"digits", I(-3)}})), "3");
  EXPECT_EQ(int_text(call("round", {F(2.6)}, {{"digits", F(std::nan(""))}})), "3");
  EXPECT_EQ(int_text(call("round", {F(2.6)}, {{"digits", typst::Value::text("2")}})), "3");
  // Scaling 1e300 by 10^15 would overflow to infinity, so the value has to come back unchanged.
  EXPECT_EQ(float_of(call("round", {F(1e300)}, {{"digits", I(15)}})), 1e300);
  EXPECT_TRUE(std::isinf(float_of(call("round", {F(INFINITY)}, {{"digits", I(2)}}))));
  EXPECT_EQ(int_text(call("fact", {F(20.0)})), "2432902008176640000");
  // 21! does not fit 64 bits. The float path ends there with none, while the integer path returns
  // the exact number.
  EXPECT_TRUE(call("fact", {F(21.0)}).is_none());
  EXPECT_EQ(int_text(call("fact", {F(-3.5)})), "1");
  EXPECT_EQ(int_text(call("fact", {F(std::nan(""))})), "1");
  EXPECT_TRUE(call("fact", {F(1e300)}).is_none());
  // Cutting the operands to 7 and 2 beforehand would give 1, so the conversion to whole numbers
  // must not be moved to that point.
  EXPECT_EQ(int_text(call("gcd", {F(7.5), F(2.5)})), "2");
  EXPECT_EQ(int_text(call("gcd", {F(12), I(18)})), "6");
  EXPECT_EQ(int_text(call("lcm", {F(4), I(6)})), "12");
  // The gcd of two zeros is 0, so the lcm must not divide by it.
  EXPECT_EQ(int_text(call("lcm", {F(0), F(0)})), "0");
  EXPECT_EQ(int_text(call("perm", {F(5), F(2)})), "20");
  EXPECT_EQ(int_text(call("perm", {F(5), F(7)})), "0");
  EXPECT_EQ(int_text(call("binom", {F(5), F(2)})), "10");
  EXPECT_EQ(int_text(call("binom", {F(5), F(-2)})), "0");
  EXPECT_EQ(*call("even", {F(4.0)}).get<bool>(), true);
  EXPECT_EQ(*call("odd", {F(std::nan(""))}).get<bool>(), true);
  EXPECT_EQ(*call("odd", {F(3.0)}).get<bool>(), true);
  EXPECT_EQ(float_of(call("sqrt", {I(16)})), 4.0);
  EXPECT_TRUE(std::isnan(float_of(call("sqrt", {I(-1)}))));
  EXPECT_EQ(float_of(call("exp", {I(0)})), 1.0);
  EXPECT_EQ(float_of(call("ln", {I(1)})), 0.0);
  EXPECT_EQ(float_of(call("log", {I(100)})), 2.0);
  EXPECT_EQ(float_of(call("log", {I(8)}, {{"base", I(2)}})), 3.0);
  // A base that is not a number is ignored, and the default of 10 applies.
  EXPECT_EQ(float_of(call("log", {I(100)}, {{"base", typst::Value::text("x")}})), 2.0);
  EXPECT_EQ(float_of(call("sin", {F(90, "deg")})), std::sin(90.0));
  EXPECT_EQ(float_of(call("cos", {I(0)})), 1.0);
  EXPECT_EQ(float_of(call("tanh", {I(0)})), 0.0);
  typst::Value asin = call("asin", {I(1)});
  EXPECT_EQ(float_of(asin), M_PI / 2);
  EXPECT_EQ(asin.get<typst::Number>()->unit, "deg");
  typst::Value atan2 = call("atan2", {I(1), I(0)});
  EXPECT_EQ(float_of(atan2), M_PI / 2);
  EXPECT_EQ(atan2.get<typst::Number>()->unit, "deg");
  EXPECT_EQ(float_of(call("norm", {I(3), I(4)})), 5.0);
  EXPECT_EQ(float_of(call("norm", {F(-0.0)})), 0.0);
  EXPECT_EQ(float_of(call("abs", {F(-2.5)})), 2.5);
  EXPECT_EQ(float_of(call("abs", {F(-2.5, "pt")})), 2.5);
  EXPECT_EQ(float_of(call("clamp", {F(2.5), I(0), I(1)})), 1.0);
  EXPECT_TRUE(std::isnan(float_of(call("clamp", {F(std::nan("")), I(0), I(1)}))));
  // Comparisons with NaN are false, so a NaN bound does not limit the value, while the other bound
  // still does, as the next line shows.
  EXPECT_EQ(float_of(call("clamp", {F(0.5), F(std::nan("")), F(std::nan(""))})), 0.5);
  EXPECT_EQ(float_of(call("clamp", {F(-0.5), F(0), F(std::nan(""))})), 0.0);
  EXPECT_TRUE(std::isnan(float_of(call("clamp", {F(std::nan("")), F(std::nan(""))}))));
  // clamp needs at least one bound. With exactly one, it acts as the lower bound.
  EXPECT_TRUE(call("clamp", {F(1)}).is_none());
  // Unknown names, missing operands, text operands and constants called as functions all give
  // none.
  EXPECT_TRUE(call("nosuch", {I(1)}).is_none());
  EXPECT_TRUE(call("sqrt", {}).is_none());
  EXPECT_TRUE(call("sqrt", {typst::Value::text("4")}).is_none());
  EXPECT_TRUE(call("pi", {}).is_none());
}

TEST(TypstCalc, Extremes) {
  typst::Value m = call("min", {I(3), F(1.5), I(2)});
  EXPECT_EQ(float_of(m), 1.5);
  typst::Value tie = call("max", {I(1), F(1.0)});
  // On a tie the first operand wins and keeps its type, so the integer 1 is returned and not the
  // float 1.0.
  EXPECT_EQ(int_text(tie), "1");
  // Operands that are not numbers are skipped; if none remain, the result is none.
  EXPECT_EQ(int_text(call("min", {typst::Value::text("a"), I(2)})), "2");
  EXPECT_TRUE(call("min", {typst::Value::text("a")}).is_none());
  typst::Value len = call("max", {F(2, "pt"), F(5, "cm")});
  // The winning operand is returned whole, with its unit.
  EXPECT_EQ(len.get<typst::Number>()->unit, "cm");
  // A NaN in first place stays, since no later value compares greater, and for the same reason a
  // later NaN cannot replace a number.
  EXPECT_TRUE(std::isnan(float_of(call("max", {F(std::nan("")), F(5)}))));
  EXPECT_EQ(float_of(call("max", {F(5), F(std::nan(""))})), 5.0);
  typst::Value big(Integer::checked_pow(num("10"), 40).value());
  // 10^40 and 10^40 + 1 are the same double, so only an exact comparison can tell them apart.
  typst::Value bigger(Integer::add(Integer::checked_pow(num("10"), 40).value(), Integer::one()));
  EXPECT_EQ(int_text(call("max", {big, bigger})), bigger.get<Integer>()->to_string());
}

TEST(TypstCalc, FallBacksAtTheLimit) {
  // A factorial past the limb limit goes to the 64-bit float factorial, which overflows.
  EXPECT_TRUE(call("fact", {I(100000)}).is_none());
  // This is the largest argument checked_factorial can take. INT64_MAX on the next line does not
  // fit 32 bits and must not be truncated into a small valid argument.
  EXPECT_TRUE(call("fact", {I(4294967295)}).is_none());
  EXPECT_TRUE(call("fact", {I(INT64_MAX)}).is_none());
  // perm and binom at their limits end with a (float) integer: the exact forms stop at their
  // step and limb caps, the float forms at theirs.
  EXPECT_NE(call("perm", {I(1048576), I(1048576)}).get<Integer>(), nullptr);
  EXPECT_NE(call("binom", {I(4294967295), I(4294967295)}).get<Integer>(), nullptr);
  EXPECT_NE(call("binom", {I(2000000), I(1048577)}).get<Integer>(), nullptr);
  // The result has 902 digits, far beyond the range of a double, so it can only come from the
  // exact path.
  EXPECT_EQ(int_text(call("binom", {I(3000), I(1500)})).size(), 902u);
  // An exact lcm past the limit moves to floats too (there: an infinite float gives 0).
  std::mt19937_64 rng(3);
  Limbs l1, l2;
  for (int i = 0; i < 2000; ++i) {
    // Setting the lowest bit keeps the limb below the base, since 999999999 is itself odd, and
    // makes it nonzero, so both numbers have their full 2000 limbs. Unless they share a large
    // factor, their lcm needs close to 4000.
    l1.push_back(static_cast<std::uint32_t>(rng() % kBase) | 1);
    l2.push_back(static_cast<std::uint32_t>(rng() % kBase) | 1);
  }
  typst::Value a(typst::integer::from_parts(l1, false));
  typst::Value b(typst::integer::from_parts(l2, false));
  typst::Value lcm = call("lcm", {a, b});
  ASSERT_NE(lcm.get<Integer>(), nullptr);
  EXPECT_LE(lcm.get<Integer>()->limb_count(), typst::integer::kMaxLimbs);
}

TEST(TypstCalc, ExactArrangements) {
  // Counts ordered selections: 5 * 4 = 20. A count larger than the first operand, or a negative
  // first operand, gives 0, and a count of 0 gives the empty product 1. An empty optional means
  // that a cap was hit.
  EXPECT_EQ(typst::exact_arrangements(num("5"), num("2"))->to_string(), "20");
  EXPECT_EQ(typst::exact_arrangements(num("5"), num("6"))->to_string(), "0");
  EXPECT_EQ(typst::exact_arrangements(num("-5"), num("2"))->to_string(), "0");
  EXPECT_EQ(typst::exact_arrangements(num("5"), num("0"))->to_string(), "1");
  // One step more than the 2^20 allowed.
  EXPECT_FALSE(typst::exact_arrangements(num("10000000"), num("1048577")));
  EXPECT_FALSE(typst::exact_arrangements(num("10000000"), num("1048576")));  // past the limb limit
}

TEST(TypstCalc, Ranges) {
  // Joins the values with commas, so a whole range compares as one string and an empty range as
  // "".
  auto items = [](std::vector<typst::Value> positional, std::vector<std::pair<std::string, typst::Value>> named = {}) {
    std::string out;
    for (const auto& v : typst::range_values(args(std::move(positional), std::move(named)))) {
      if (!out.empty()) out += ",";
      out += int_text(v);
    }
    return out;
  };
  EXPECT_EQ(items({I(5)}), "0,1,2,3,4");
  EXPECT_EQ(items({I(2), I(5)}), "2,3,4");
  // The end is exclusive in both directions, so counting down from 5 to 0 stops at 1.
  EXPECT_EQ(items({I(5), I(0)}, {{"step", I(-2)}}), "5,3,1");
  EXPECT_EQ(items({I(0), I(10), I(3)}), "0,3,6,9");
  // A named step takes precedence over the third positional value.
  EXPECT_EQ(items({I(0), I(10), I(3)}, {{"step", I(4)}}), "0,4,8");
  // A float step is ignored in favour of the default 1, whereas an integer step of 0 yields an
  // empty range.
  EXPECT_EQ(items({I(0), I(5)}, {{"step", F(2)}}), "0,1,2,3,4");
  EXPECT_EQ(items({I(0), I(5)}, {{"step", I(0)}}), "");
  EXPECT_EQ(items({F(2.5)}), "");
  // The text operand is dropped, which leaves 3 as the only operand and therefore as the end.
  EXPECT_EQ(items({typst::Value::text("a"), I(3)}), "0,1,2");
  EXPECT_EQ(items({I(-2)}), "");
  EXPECT_EQ(items({}), "");
  // Longer ranges are cut off at 2^20 values.
  EXPECT_EQ(typst::range_values(args({I(0), I(INT64_MAX)})).size(), 1048576u);
  // A million values of 2,400 limbs each would take 10 GB: such a range yields nothing.
  const Integer h = num("1" + std::string(21600, '0'));
  typst::Value huge(h);
  EXPECT_TRUE(typst::range_values(args({huge, typst::Value(Integer::multiply(h, num("10")))})).empty());
  // Equally large values are fine when there are few of them, so the limit must weigh the size of
  // the whole range and not of a single value.
  EXPECT_EQ(typst::range_values(args({huge, typst::Value(Integer::add(h, num("3")))})).size(), 3u);
  // The distance between these ends is 2^64 - 1, more than a signed 64-bit integer can hold, so
  // the count must not be computed in one.
  EXPECT_EQ(typst::range_values(args({I(INT64_MAX), I(INT64_MIN), I(-1)})).size(), 1048576u);
}

}  // namespace test_typst_integer
