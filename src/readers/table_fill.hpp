// Padding ragged table rows to a column count. Every table reader draws the filler cells of
// one read from one allowance sized by its input, so a wide first row over many short rows
// cannot ask for more cells than the input could ever describe.
#pragma once

#include <cstddef>

#include "base/allowance.hpp"
#include "base/saturating.hpp"

namespace brenk_readers::table_fill {

inline constexpr std::size_t kBaseCells = std::size_t{1} << 16;  // small inputs pad freely
inline constexpr std::size_t kCellsPerByte = 1;                  // at most doubles the cells of a table

class FillAllowance {
 public:
  // An allowance for an input of `input_size` bytes (or characters).
  explicit FillAllowance(std::size_t input_size)
      : left_(brenk_base::saturating_add(kBaseCells, brenk_base::saturating_mul(kCellsPerByte, input_size)),
              brenk_base::Allowance::Short::Keep) {}

  // Takes `cells` filler cells when that many remain, else takes none and answers false: the
  // caller then leaves the row with the cells it has.
  bool take(std::size_t cells) { return left_.take(cells); }
  std::size_t left() const { return static_cast<std::size_t>(left_.left()); }
  // The cells a row that has `have` of them holds in a table of `columns` columns: all the
  // columns when the allowance covers the filler, else only its own.
  std::size_t row_width(std::size_t have, std::size_t columns) {
    return have < columns && take(columns - have) ? columns : have;
  }

 private:
  brenk_base::Allowance left_;
};

}  // namespace brenk_readers::table_fill
