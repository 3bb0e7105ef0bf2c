// Typst call trees that double at every level (a default or the body calls the function again):
// a document of a few bytes ends once its evaluation budget is spent, and the budget holds few
// enough calls for that to take a second or two. Judged by the steps a call takes, not by a clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "readers/typst/eval_budget.hpp"
#include "readers/typst/parser.hpp"

namespace test_typst_call_trees {

namespace typst = brenk_readers::typst;
namespace budget = brenk_readers::typst::eval_budget;

namespace {

std::u32string u32(const std::string& s) { return std::u32string(s.begin(), s.end()); }

// The steps reading `text` spends out of its own budget, and whether it spent them all.
struct Spent {
  std::uint64_t steps;
  bool exhausted;
};

Spent spend(const std::string& text) {
  typst::Parser parser(u32(text), std::nullopt);
  budget::State& state = parser.evaluation_budget();
  state = budget::for_input(text.size());
  const std::uint64_t before = state.steps.left();
  budget::Scope scope(state);
  parser.blocks(0);
  return Spent{before - state.steps.left(), state.exhausted()};
}

}  // namespace

TEST(TypstCallTrees, TinyDoublingInputsEndWithinAMillionCalls) {
  // What one call costs: the same document with and without it.
  const std::string defined = "#let f(a, b) = 1\n";
  const std::uint64_t per_call = spend(defined + "#f()").steps - spend(defined).steps;
  EXPECT_GE(per_call, budget::kStepsPerCall);
  for (const std::string text : {"#let f(a: f(), b: f()) = 1\n#f()", "#let f(a: f(), b: f(), c: f()) = 1\n#f()",
                                 "#let f() = { f(); f(); 1 }\n#f()", "#let f(n) = f(n) + f(n)\n#f(1)"}) {
    Spent s = spend(text);
    // The tree stops only because the budget is spent ...
    EXPECT_TRUE(s.exhausted) << text;
    // ... and the budget of a few bytes buys at most about half a million calls.
    EXPECT_LE(budget::for_input(text.size()).steps.left() / per_call, std::uint64_t{1} << 20) << text;
  }
}

}  // namespace test_typst_call_trees
