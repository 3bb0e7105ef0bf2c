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

// a + b and a × b, saturating.
inline std::size_t sat_add(std::size_t a, std::size_t b) {
  return a + b < a ? static_cast<std::size_t>(-1) : a + b;
}
inline std::size_t sat_mul(std::size_t a, std::size_t b) {
  if (a != 0 && b > static_cast<std::size_t>(-1) / a) return static_cast<std::size_t>(-1);
  return a * b;
}

}  // namespace brenk_writers::common
