// Sums and products of sizes and counts that stop at the largest value instead of wrapping: a
// width, a weight or a limit worked out from hostile input may be huge, and a wrapped total
// would look small and let the work through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace brenk_base {

// a + b and a * b, stopping at the largest size.
constexpr std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}
constexpr std::size_t saturating_mul(std::size_t a, std::size_t b) {
  return b != 0 && a > std::numeric_limits<std::size_t>::max() / b ? std::numeric_limits<std::size_t>::max()
                                                                    : a * b;
}

// a + b for signed counts (line numbers, rows), stopping at the largest or the smallest value.
constexpr std::int64_t saturating_add_signed(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

}  // namespace brenk_base
