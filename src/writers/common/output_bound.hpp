// A guard for text that grows with widths rather than with the document (padded table rows,
// rules, grids): such output is checked against the output budget before it is built.
#pragma once

#include <cstddef>

namespace brenk_writers::common {

// Output allowed for one such piece when no output budget is running.
inline constexpr std::size_t kMaxUnbudgetedBytes = std::size_t{256} << 20;

// Whether `bytes` more output fits in the running budget (or kMaxUnbudgetedBytes when none
// runs). When it does not, the budget is charged with them, so that the conversion fails with
// the output-too-large error; the caller then builds a trivial result instead.
bool output_fits(std::size_t bytes);

}  // namespace brenk_writers::common
