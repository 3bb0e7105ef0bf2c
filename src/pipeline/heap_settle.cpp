#include "pipeline/heap_settle.hpp"

#include <cstddef>
#include <cstdlib>

namespace brenk::heap_settle {

namespace {
constexpr std::size_t kSizes = 64;  // requests of 16 k + 8 bytes, k = 1 to 64: blocks of 32 to 1040
constexpr std::size_t kPerSize = 7;
}  // namespace

void fill_small_block_cache() {
  void* taken[kSizes][2 * kPerSize];
  for (std::size_t k = 0; k < kSizes; ++k)
    for (std::size_t j = 0; j < 2 * kPerSize; ++j) {
      taken[k][j] = std::malloc(16 * (k + 1) + 8);
      // Kept from being paired with its free and left out by the compiler.
      asm volatile("" : : "r"(taken[k][j]) : "memory");
    }
  // The first ones taken are those the cache held; the later ones, made together, go back first
  // and fill it, so that the earlier ones return to the heap itself.
  for (std::size_t k = 0; k < kSizes; ++k) {
    for (std::size_t j = 2 * kPerSize; j-- > kPerSize;) std::free(taken[k][j]);
    for (std::size_t j = 0; j < kPerSize; ++j) std::free(taken[k][j]);
  }
}

}  // namespace brenk::heap_settle
