// The shared counting vocabulary of the floor: allowances and saturating arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/allowance.hpp"
#include "base/saturating.hpp"
#include "readers/typst/eval_budget.hpp"

namespace test_allowance {

namespace {

using brenk_base::Allowance;
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// One take after another: what it answers, what is left, whether the allowance is spent.
struct TakeCase {
  Allowance::Short on_short;
  std::uint64_t start;
  std::uint64_t take;
  bool taken;
  std::uint64_t left;
  bool exhausted;
};

TEST(Allowance, TakesWholeOrNothing) {
  const TakeCase cases[] = {
      {Allowance::Short::Spend, 10, 3, true, 7, false},
      {Allowance::Short::Spend, 10, 10, true, 0, false},  // taking all of it is not falling short
      {Allowance::Short::Spend, 10, 11, false, 0, true},  // short: spent from here on
      {Allowance::Short::Spend, 0, 0, true, 0, false},
      {Allowance::Short::Spend, kMax64, kMax64, true, 0, false},
      {Allowance::Short::Keep, 10, 11, false, 10, false},  // short: the rest stays for smaller takes
      {Allowance::Short::Keep, 10, 10, true, 0, false},
      {Allowance::Short::Keep, 0, 1, false, 0, false},
  };
  for (const TakeCase& c : cases) {
    Allowance a(c.start, c.on_short);
    EXPECT_EQ(a.take(c.take), c.taken) << c.start << " take " << c.take;
    EXPECT_EQ(a.left(), c.left) << c.start << " take " << c.take;
    EXPECT_EQ(a.exhausted(), c.exhausted) << c.start << " take " << c.take;
  }
}

TEST(Allowance, AfterFallingShort) {
  // Spent: every take that costs something fails; one that costs nothing (an empty note copied)
  // still goes through, as it did when the readers kept a bare count.
  Allowance spent(5);
  EXPECT_FALSE(spent.take(6));
  EXPECT_FALSE(spent.take(1));
  EXPECT_TRUE(spent.take(0));
  EXPECT_TRUE(spent.exhausted());
  // Kept: smaller takes still fit, down to the last unit.
  Allowance kept(5, Allowance::Short::Keep);
  EXPECT_FALSE(kept.take(6));
  EXPECT_TRUE(kept.take(4));
  EXPECT_FALSE(kept.take(2));
  EXPECT_TRUE(kept.take(1));
  EXPECT_EQ(kept.left(), 0u);
  EXPECT_FALSE(kept.exhausted());
}

TEST(Allowance, TypstBudgetStopsWhenEitherCountIsSpent) {
  namespace budget = brenk_readers::typst::eval_budget;
  for (bool bytes_first : {false, true}) {
    budget::State state;
    state.steps = Allowance(10);
    state.bytes = Allowance(10);
    budget::Scope scope(state);
    EXPECT_TRUE(budget::step(4));
    EXPECT_TRUE(budget::charge_bytes(4));
    EXPECT_FALSE(bytes_first ? budget::charge_bytes(7) : budget::step(7));
    EXPECT_TRUE(budget::exhausted());
    // The other count has units left but gives none once the budget is spent.
    EXPECT_FALSE(budget::step(1));
    EXPECT_FALSE(budget::charge_bytes(1));
    EXPECT_EQ((bytes_first ? state.steps : state.bytes).left(), 6u);
  }
  EXPECT_TRUE(budget::step(kMax64));  // no read running: no limit
  EXPECT_FALSE(budget::exhausted());
}

TEST(Saturating, StopsAtTheEnds) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t a, b, sum, product;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {2, 3, 5, 6},
      {kMax, 0, kMax, 0},
      {kMax, 1, kMax, kMax},
      {kMax - 1, 1, kMax, kMax - 1},
      {kMax / 2 + 1, kMax / 2 + 1, kMax, kMax},
      {std::size_t{1} << 32, std::size_t{1} << 32, std::size_t{1} << 33, kMax},
      {(std::size_t{1} << 32) - 1, (std::size_t{1} << 32) + 1, std::size_t{1} << 33, kMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brenk_base::saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(brenk_base::saturating_add(c.b, c.a), c.sum) << c.b << " + " << c.a;
    EXPECT_EQ(brenk_base::saturating_mul(c.a, c.b), c.product) << c.a << " * " << c.b;
    EXPECT_EQ(brenk_base::saturating_mul(c.b, c.a), c.product) << c.b << " * " << c.a;
  }
  constexpr std::int64_t kHigh = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLow = std::numeric_limits<std::int64_t>::min();
  struct SignedCase {
    std::int64_t a, b, sum;
  };
  const SignedCase signed_cases[] = {
      {1, -1, 0}, {kHigh, 1, kHigh}, {kHigh, -1, kHigh - 1}, {kLow, -1, kLow}, {kLow, 1, kLow + 1},
      {kHigh, kHigh, kHigh}, {kLow, kLow, kLow}, {kHigh, kLow, -1},
  };
  for (const SignedCase& c : signed_cases)
    EXPECT_EQ(brenk_base::saturating_add_signed(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace

}  // namespace test_allowance
