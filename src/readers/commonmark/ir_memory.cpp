// The range that holds the small pieces of the intermediate blocks of a long document.
#include "readers/commonmark/ir_memory.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "ast/own_ranges.hpp"

namespace brenk_readers::commonmark::ir_memory {
namespace {

// Address space only: pages are made usable as the top climbs, in steps. Where that much cannot
// be had, less will do, down to kLeastReserve; below it the heap serves.
constexpr std::size_t kReserve = std::size_t{64} << 30;
constexpr std::size_t kLeastReserve = std::size_t{4} << 30;
constexpr std::size_t kCommitStep = std::size_t{8} << 20;
// Pieces are handed out from chunks of this size, each starting with the count of its pieces
// still out; a piece never straddles two chunks.
constexpr std::size_t kChunk = std::size_t{64} << 10;
constexpr std::size_t kHeader = 16;
constexpr std::size_t kGrain = 16;
constexpr std::size_t kMaxPiece = 4096;
// Pieces from this size take a mapping of their own whatever the scope, and leave the process
// when given back.
constexpr std::size_t kPagedFrom = std::size_t{256} << 10;
// Inputs below this size keep their blocks on the heap.
constexpr std::size_t kMinInput = std::size_t{256} << 10;

struct Range {
  std::atomic<char*> base{nullptr};
  std::atomic<std::size_t> size{0};     // of the reserved range, set before base
  std::atomic<unsigned long> owner{0};  // the thread whose scope holds the range, or 0
  std::atomic<bool> busy{false};
  bool unusable = false;  // could not be reserved, or pieces outlived a scope
  char* top = nullptr;        // where the next piece goes (in the current chunk)
  char* chunk = nullptr;      // the current chunk
  char* committed = nullptr;  // end of the read-write part
  std::size_t out = 0;        // pieces handed out and not given back
};

constinit Range g;

inline unsigned long self_id() noexcept { return static_cast<unsigned long>(pthread_self()); }

inline bool in_range(const void* p, const char* base) noexcept {
  return base && reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base) <
                     g.size.load(std::memory_order_relaxed);
}

inline std::uint32_t& live(char* chunk) noexcept { return *reinterpret_cast<std::uint32_t*>(chunk); }

inline char* chunk_of(void* p) noexcept {
  char* base = g.base.load(std::memory_order_relaxed);
  const std::size_t offset = static_cast<std::size_t>(static_cast<char*>(p) - base);
  return base + offset / kChunk * kChunk;
}

bool reserve() noexcept {
  if (g.base.load(std::memory_order_relaxed)) return true;
  if (g.unusable) return false;
  std::size_t size = 0;
  char* base = brenk_ast::ast::own_ranges::reserve_within(kReserve, kLeastReserve, &size);
  if (!base) {
    g.unusable = true;
    return false;
  }
  g.size.store(size, std::memory_order_relaxed);
  g.committed = base;
  g.base.store(base, std::memory_order_release);
  return true;
}

// Gives the pages of an empty chunk back to the system.
void release(char* chunk) noexcept { ::madvise(chunk, kChunk, MADV_DONTNEED); }

// Makes the chunk at `next` current, committing its pages first.
bool enter(char* next) noexcept {
  char* base = g.base.load(std::memory_order_relaxed);
  if (next + kChunk > g.committed) {
    if (static_cast<std::size_t>(g.committed - base) + kCommitStep > g.size.load(std::memory_order_relaxed))
      return false;
    if (::mprotect(g.committed, kCommitStep, PROT_READ | PROT_WRITE) != 0) return false;
    g.committed += kCommitStep;
  }
#if defined(MADV_POPULATE_WRITE)
  // The chunk is filled from end to end: its pages are all made at once, which costs the system
  // about a third less than faulting each in as it is first written. Advice only: a system
  // without it faults them in as before.
  ::madvise(next, kChunk, MADV_POPULATE_WRITE);
#endif
  char* old = g.chunk;
  g.chunk = next;
  live(next) = 0;
  g.top = next + kHeader;
  if (old && live(old) == 0) release(old);
  return true;
}

void* take(std::size_t bytes) noexcept {
  const std::size_t size = bytes == 0 ? kGrain : (bytes + kGrain - 1) & ~(kGrain - 1);
  if (static_cast<std::size_t>(g.chunk + kChunk - g.top) < size && !enter(g.chunk + kChunk)) return nullptr;
  char* p = g.top;
  g.top += size;
  ++live(g.chunk);
  ++g.out;
  return p;
}

void give_back(void* p) noexcept {
  char* chunk = chunk_of(p);
  --g.out;
  if (--live(chunk) == 0 && chunk != g.chunk) release(chunk);
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes >= kPagedFrom) {
    return brenk_ast::ast::own_ranges::map_pages(bytes);
  }
  if (ZZ_OWN_RANGES && bytes <= kMaxPiece && g.owner.load(std::memory_order_relaxed) == self_id()) {
    if (void* p = take(bytes)) return p;
  }
  return ::operator new(bytes);
}

void deallocate(void* p, std::size_t bytes) noexcept {
  if (bytes >= kPagedFrom) {
    brenk_ast::ast::own_ranges::unmap_pages(p, bytes);
    return;
  }
  if (ZZ_OWN_RANGES && in_range(p, g.base.load(std::memory_order_relaxed))) {
    // A piece given back after its scope ended (never expected) stays where it is: the range
    // is not handed out again then.
    if (g.owner.load(std::memory_order_relaxed) == self_id()) give_back(p);
    return;
  }
  ::operator delete(p, bytes);
}

Scope::Scope(std::size_t input_size) noexcept {
  if (!ZZ_OWN_RANGES || input_size < kMinInput) return;
  if (g.owner.load(std::memory_order_relaxed) == self_id()) return;  // an outer scope holds it
  if (g.busy.exchange(true, std::memory_order_acquire)) return;      // another thread reads
  if (g.unusable || !reserve()) {
    g.busy.store(false, std::memory_order_release);
    return;
  }
  g.chunk = nullptr;
  if (!enter(g.base.load(std::memory_order_relaxed))) {
    g.busy.store(false, std::memory_order_release);
    return;
  }
  holds_ = true;
  g.owner.store(self_id(), std::memory_order_relaxed);
}

Scope::~Scope() {
  if (!holds_) return;
  g.owner.store(0, std::memory_order_relaxed);
  if (g.out == 0) {
    release(g.chunk);
  } else {
    // Blocks outlived the scope: their pieces stay where they are, and later scopes use the heap.
    g.unusable = true;
  }
  g.chunk = nullptr;
  g.busy.store(false, std::memory_order_release);
}

std::size_t pieces_out() noexcept { return g.out; }

}  // namespace brenk_readers::commonmark::ir_memory
