/*
 * Compares a planned output size with what is left of the budget, charging it only when it does
 * not fit.
 */
#include "writers/common/output_bound.hpp"

#include "base/budget.hpp"

namespace brenk_writers::common {

bool output_fits(std::size_t bytes) {
  auto rest = brenk_base::budget::left();
  if (!rest) return bytes <= kMaxUnbudgetedBytes;
  std::size_t left = *rest;
  if (bytes <= left) return true;
  brenk_base::budget::charge(bytes);
  return false;
}

}  // namespace brenk_writers::common
