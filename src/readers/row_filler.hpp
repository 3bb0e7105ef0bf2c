// One allowance per document for the cells a reader invents to square up table rows, tied to
// the input length, so that a few kB of wide spans cannot ask for 10^9 empty cells.
#pragma once

#include <algorithm>
#include <cstddef>

namespace brenk_readers::row_filler {

class Allowance {
 public:
  // max(2^20, 16 x the input's characters) units of grid work.
  explicit Allowance(std::size_t input_chars)
      : left_(std::max<std::size_t>(std::size_t{1} << 20, 16 * input_chars)) {}
  // Takes n units; false (and nothing taken) once the allowance cannot cover them.
  bool take(std::size_t n = 1) {
    if (n > left_) {
      left_ = 0;
      return false;
    }
    left_ -= n;
    return true;
  }
  bool exhausted() const { return left_ == 0; }

 private:
  std::size_t left_;
};

}  // namespace brenk_readers::row_filler
