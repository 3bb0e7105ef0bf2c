// The evaluation budget of one Typst read: a count of steps (statements, loop rounds, calls,
// searches, rewrites) and a count of value bytes produced by repetition and joining. Both are
// tied to the input's length; once either is spent, evaluation yields none from then on.
#pragma once

#include <cstdint>

#include "base/allowance.hpp"

namespace brenk_readers::typst::eval_budget {

// Spending either allowance spends the budget: evaluation stops as a whole.
struct State {
  brenk_base::Allowance steps{UINT64_MAX};
  brenk_base::Allowance bytes{UINT64_MAX};
  bool exhausted() const { return steps.exhausted() || bytes.exhausted(); }
};

// The budget of the read running on this thread; none outside a read (no limit then).
inline thread_local State* current = nullptr;

inline constexpr std::uint64_t kStepsPerChar = 64;
inline constexpr std::uint64_t kStepsBase = std::uint64_t{1} << 26;
// What a call of a user function takes, on top of one step per declared parameter and one per
// character of the body it reads again (a default it evaluates pays for its own characters): about
// what a call costs next to a loop round. Calls are where work can double at every level without
// a loop round to pay for it (a function whose defaults or body call it twice); at this price a
// read makes at most about 524,288 calls, plus one for every two characters of input, and such a
// call tree spends the budget in about a second instead of a minute.
inline constexpr std::uint64_t kStepsPerCall = 128;
// What a round of a `for` or `while` loop takes: a round reads its body again and binds its
// names, the cheapest way to spend steps in bulk; at this price nested loops with empty bodies
// spend the budget in about two seconds instead of eight.
inline constexpr std::uint64_t kStepsPerRound = 4;
// What searching a text for a text rule's string or pattern takes: one step per this many bytes
// searched. Every text rule searches all the text in its scope, so k rules over a text cost k
// times its length; charged, they end with the budget instead of running on.
inline constexpr std::uint64_t kSearchBytesPerStep = 16;
inline constexpr std::uint64_t kBytesPerChar = 256;
inline constexpr std::uint64_t kBytesBase = std::uint64_t{64} << 20;

inline State for_input(std::uint64_t chars) {
  State s;
  s.steps = brenk_base::Allowance(
      kStepsBase + (chars > (UINT64_MAX - kStepsBase) / kStepsPerChar ? UINT64_MAX / 2 : chars * kStepsPerChar));
  s.bytes = brenk_base::Allowance(
      kBytesBase + (chars > (UINT64_MAX - kBytesBase) / kBytesPerChar ? UINT64_MAX / 2 : chars * kBytesPerChar));
  return s;
}

inline bool exhausted() { return current != nullptr && current->exhausted(); }

// Takes n steps; false (and spent from then on) when they are not there.
inline bool step(std::uint64_t n = 1) {
  if (current == nullptr) return true;
  return !current->exhausted() && current->steps.take(n);
}

// Asks for n bytes of produced value; false (and spent from then on) when they are not there.
inline bool charge_bytes(std::uint64_t n) {
  if (current == nullptr) return true;
  return !current->exhausted() && current->bytes.take(n);
}

// Installs a budget for the current thread for the lifetime of the guard.
class Scope {
 public:
  explicit Scope(State& s) : saved_(current) { current = &s; }
  ~Scope() { current = saved_; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  State* saved_;
};

}  // namespace brenk_readers::typst::eval_budget
