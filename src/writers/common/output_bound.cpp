#include "writers/common/output_bound.hpp"

#include "core/budget.hpp"

namespace brenk_writers::common {

bool output_fits(std::size_t bytes) {
  auto state = brenk_core::budget::current();
  if (!state) return bytes <= kMaxUnbudgetedBytes;
  std::size_t left = state->used >= state->limit ? 0 : state->limit - state->used;
  if (bytes <= left) return true;
  brenk_core::budget::charge(bytes);
  return false;
}

}  // namespace brenk_writers::common
