// The mappings kept between the reader's large buffers.
#include "readers/commonmark/page_alloc.hpp"

#include <array>
#include <bit>
#include <mutex>
#include <utility>

#include "ast/own_ranges.hpp"

namespace brenk_readers::commonmark::kept_pages {
namespace {

// At most this many mappings are kept, this many of one size (a reading holds a few buffers of
// one size at once; more of them kept would outlast what the next reading asks).
constexpr std::size_t kSlots = 12;
constexpr std::size_t kPerSize = 4;

struct Kept {
  void* at = nullptr;
  std::size_t size = 0;
};

std::mutex g_lock;
std::array<Kept, kSlots> g_kept{};
std::size_t g_total = 0;

std::size_t mapping_size(std::size_t bytes) noexcept {
  return bytes <= kLargestKept ? std::bit_ceil(bytes) : bytes;
}

}  // namespace

void* take(std::size_t bytes) {
  const std::size_t size = mapping_size(bytes);
  if (ZZ_OWN_RANGES && size <= kLargestKept) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (Kept& k : g_kept) {
      if (k.at && k.size == size) {
        g_total -= size;
        return std::exchange(k.at, nullptr);
      }
    }
  }
  return brenk_ast::ast::own_ranges::map_pages(size);
}

void give_back(void* p, std::size_t bytes) noexcept {
  const std::size_t size = mapping_size(bytes);
  if (ZZ_OWN_RANGES && size <= kLargestKept) {
    std::lock_guard<std::mutex> hold(g_lock);
    Kept* free_slot = nullptr;
    std::size_t same = 0;
    for (Kept& k : g_kept) {
      if (!k.at) free_slot = free_slot ? free_slot : &k;
      else if (k.size == size) ++same;
    }
    if (free_slot && same < kPerSize && g_total + size <= kMaxKept) {
      *free_slot = Kept{p, size};
      g_total += size;
      return;
    }
  }
  brenk_ast::ast::own_ranges::unmap_pages(p, size);
}

void drop() noexcept {
  std::array<Kept, kSlots> gone{};
  {
    std::lock_guard<std::mutex> hold(g_lock);
    gone.swap(g_kept);
    g_total = 0;
  }
  for (const Kept& k : gone)
    if (k.at) brenk_ast::ast::own_ranges::unmap_pages(k.at, k.size);
}

std::size_t kept_bytes() noexcept {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_total;
}

}  // namespace brenk_readers::commonmark::kept_pages
