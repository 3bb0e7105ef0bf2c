// An allowance: a countdown of the units (bytes, cells, steps) one piece of work may still use.
// Readers bound the work hostile input can ask for (markup a package may expand to, copies of
// notes, filler cells of ragged tables, evaluation steps) with one of these sized by their input:
// take() what a step costs, and stop or fall back when it is not there.
#pragma once

#include <cstdint>

namespace brenk_base {

class Allowance {
 public:
  // What a take that does not fit leaves behind.
  enum class Short {
    Spend,  // nothing: the work was cut short, and the allowance is spent from then on
    Keep,   // the rest, untouched: the caller does without this step, and smaller ones still fit
  };

  constexpr explicit Allowance(std::uint64_t units, Short on_short = Short::Spend)
      : left_(units), on_short_(on_short) {}

  // Takes n units when that many are left and answers true; else takes none, leaves what
  // `Short` says, and answers false.
  constexpr bool take(std::uint64_t n) {
    if (n > left_) {
      if (on_short_ == Short::Spend) {
        left_ = 0;
        short_ = true;
      }
      return false;
    }
    left_ -= n;
    return true;
  }

  // Whether a take of an allowance that spends on a short take has fallen short.
  constexpr bool exhausted() const { return short_; }
  constexpr std::uint64_t left() const { return left_; }

 private:
  std::uint64_t left_;
  Short on_short_;
  bool short_ = false;
};

}  // namespace brenk_base
