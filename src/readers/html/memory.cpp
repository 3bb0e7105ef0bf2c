#include "readers/html/memory.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace brenk_readers::html::memory {

namespace {

namespace region = brenk_ast::ast::tree_memory;

// Chunks come from tree memory, whose pages stay mapped from one page or chapter to the next,
// and are all of one size below its own-pages bound, so the next tree takes back whole chunks.
constexpr std::size_t kChunk = std::size_t{128} << 10;
// Pieces from this size get a chunk of their own, freed as soon as the piece goes: a list that
// grows by doubling would otherwise leave every earlier copy behind until the tree goes.
constexpr std::size_t kOwnChunkFrom = std::size_t{64} << 10;

// One arena for the process, held by one thread at a time: asking which thread holds it is a
// load and a compare, cheaper than a thread-local lookup from a shared library.
std::atomic<unsigned long> g_owner{0};
Arena* g_arena = nullptr;  // read only by the owner

unsigned long self_id() noexcept { return static_cast<unsigned long>(pthread_self()); }

std::size_t rounded(std::size_t bytes) { return (bytes + 15) & ~std::size_t{15}; }

}  // namespace

Arena* current() noexcept {
  return g_owner.load(std::memory_order_relaxed) == self_id() ? g_arena : nullptr;
}

Arena::Arena() noexcept {
  unsigned long none = 0;
  if (!g_owner.compare_exchange_strong(none, self_id(), std::memory_order_acquire)) return;
  holds_ = true;
  g_arena = this;
}

Arena::~Arena() {
  if (!holds_) return;
  for (const Chunk& c : chunks_) region::deallocate(c.begin, c.size);
  g_arena = nullptr;
  g_owner.store(0, std::memory_order_release);
}

void* Arena::allocate(std::size_t bytes) {
  const std::size_t size = rounded(bytes == 0 ? 1 : bytes);
  if (size <= static_cast<std::size_t>(limit_ - top_)) {
    void* p = top_;
    top_ += size;
    return p;
  }
  return allocate_slow(size);
}

void* Arena::allocate_slow(std::size_t size) {
  if (size >= kOwnChunkFrom) {
    char* p = static_cast<char*>(region::allocate(size));
    // Kept before the chunk being cut, so that the newest chunk stays last.
    chunks_.insert(chunks_.empty() ? chunks_.end() : chunks_.end() - 1, Chunk{p, size});
    return p;
  }
  char* p = static_cast<char*>(region::allocate(kChunk));
  chunks_.push_back(Chunk{p, kChunk});
  top_ = p + size;
  limit_ = p + kChunk;
  return p;
}

bool Arena::release(void* p, std::size_t bytes) noexcept {
  char* c = static_cast<char*>(p);
  const std::size_t size = rounded(bytes == 0 ? 1 : bytes);
  for (std::size_t i = chunks_.size(); i-- > 0;) {
    const Chunk& k = chunks_[i];
    if (c < k.begin || c >= k.begin + k.size) continue;
    if (size >= kOwnChunkFrom && c == k.begin && k.size == size) {
      region::deallocate(k.begin, k.size);
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (c + size == top_) {
      top_ = c;  // the last piece cut: its room is cut again next
    }
    return true;
  }
  return false;
}

}  // namespace brenk_readers::html::memory
