// The region that holds the node lists of the conversion in progress.
#include "ast/tree_memory.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "ast/ast.hpp"
#include "ast/own_ranges.hpp"
#include "base/stack/deep_stack.hpp"

namespace brenk_ast::ast::tree_memory {
namespace {

// Address space only: pages are made usable as the top climbs, in steps. Where that much cannot
// be had, less will do, down to kLeastReserve; below it the heap serves.
constexpr std::size_t kReserve = std::size_t{64} << 30;
constexpr std::size_t kLeastReserve = std::size_t{4} << 30;
constexpr std::size_t kCommitStep = std::size_t{8} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
static_assert(kCommitStep % kLargePage == 0);
// Touched pages kept for the next conversion; the rest go back to the system when one ends.
constexpr std::size_t kKeep = std::size_t{128} << 20;
// Pieces given back in the middle of a conversion are reused: up to kSmallMax by exact size,
// larger ones from lists by power of two, cut to the size asked for (the rest is a free piece
// again). Nothing is joined: the region empties as a whole when the conversion's lists are gone.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kSmallMax = 4096;
constexpr std::size_t kClasses = kSmallMax / kGrain;
constexpr int kLargeLists = 64;
constexpr int kLargeLooks = 8;  // pieces looked at in the list of the size asked for
// Lists from this size take pages of their own, given back to the system as the list goes: pieces
// are never joined, so a reader that builds a long list again and again, a little longer each
// time (nested elements, each holding all that follows), would otherwise leave every earlier one
// in the region.
constexpr std::size_t kOwnPagesFrom = std::size_t{256} << 10;

struct LargePiece {
  LargePiece* next;
  std::size_t size;
};

struct Region {
  std::atomic<char*> base{nullptr};
  std::atomic<std::size_t> size{0};     // of the reserved range, set before base
  std::atomic<unsigned long> owner{0};  // the thread whose session holds the region, or 0
  std::atomic<bool> busy{false};
  bool unusable = false;  // could not be reserved, or pieces outlived a session
  Session* session = nullptr;
  char* top = nullptr;
  char* committed = nullptr;  // end of the read-write part
  char* high = nullptr;       // pages up to here have been touched and not given back
  char* reach = nullptr;      // the highest top of any session so far
  std::size_t room = 0;
  // Pieces handed out on the owner's thread minus those it took back; pieces given back on other
  // threads, or after their session, are counted apart (the region is idle then).
  std::size_t out = 0;
  std::atomic<std::size_t> returned_elsewhere{0};
  void* free_small[kClasses] = {};
  LargePiece* free_large[kLargeLists] = {};
};

constinit Region g;

// Every piece given and taken asks whose thread it is on: where the compiler can read the
// thread's own pointer (distinct for each live thread) that is one load instead of a call.
inline unsigned long self_id() noexcept {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  return reinterpret_cast<unsigned long>(__builtin_thread_pointer());
#else
  return static_cast<unsigned long>(pthread_self());
#endif
}

inline bool in_region(const void* p, const char* base) noexcept {
  return base && reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base) <
                     g.size.load(std::memory_order_relaxed);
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
  // Started on a 2 MB boundary, the steps it is made usable in are whole large pages.
  const std::size_t skip = (kLargePage - reinterpret_cast<std::uintptr_t>(base) % kLargePage) % kLargePage;
  base += skip;
  size -= skip;
  g.size.store(size, std::memory_order_relaxed);
  g.top = g.committed = g.high = g.reach = base;
  g.base.store(base, std::memory_order_release);
  return true;
}

bool commit(std::size_t size) noexcept {
  char* base = g.base.load(std::memory_order_relaxed);
  std::size_t need = static_cast<std::size_t>(g.top + size - g.committed);
  std::size_t step = (need + kCommitStep - 1) / kCommitStep * kCommitStep;
  if (static_cast<std::size_t>(g.committed - base) + step > g.size.load(std::memory_order_relaxed)) return false;
  if (::mprotect(g.committed, step, PROT_READ | PROT_WRITE) != 0) return false;
  // The tree is written from the bottom of the region up and its pages are faulted in again by
  // each conversion that reaches past those kept from the last: 2 MB at a time, not 4 KB.
  brenk_ast::ast::own_ranges::advise_large_pages(g.committed, step);
  g.committed += step;
  return true;
}

void empty_out() noexcept {
  g.top = g.base.load(std::memory_order_relaxed);
  g.out = 0;
  g.returned_elsewhere.store(0, std::memory_order_relaxed);
  for (void*& head : g.free_small) head = nullptr;
  for (LargePiece*& head : g.free_large) head = nullptr;
}

inline int large_list(std::size_t size) noexcept { return 63 - __builtin_clzll(size); }

// A free piece of `size` bytes at p (a multiple of kGrain).
void keep_free(char* p, std::size_t size) noexcept {
  if (size <= kSmallMax) {
    void*& head = g.free_small[size / kGrain - 1];
    *reinterpret_cast<void**>(p) = head;
    head = p;
  } else {
    LargePiece*& head = g.free_large[large_list(size)];
    auto* piece = reinterpret_cast<LargePiece*>(p);
    piece->next = head;
    piece->size = size;
    head = piece;
  }
}

void* take_large(std::size_t size) noexcept {
  int k = large_list(size);
  // The list of this power of two holds pieces both smaller and larger than size.
  LargePiece** link = &g.free_large[k];
  for (int looks = 0; *link && looks < kLargeLooks; ++looks, link = &(*link)->next) {
    if ((*link)->size >= size) break;
  }
  if (!*link || (*link)->size < size) {
    link = nullptr;
    for (int j = k + 1; j < kLargeLists; ++j) {
      if (g.free_large[j]) {
        link = &g.free_large[j];
        break;
      }
    }
    if (!link) return nullptr;
  }
  LargePiece* piece = *link;
  *link = piece->next;
  const std::size_t rest = piece->size - size;
  char* p = reinterpret_cast<char*>(piece);
  if (rest) keep_free(p + size, rest);
  return p;
}

inline std::size_t piece_size(std::size_t bytes) noexcept {
  return bytes == 0 ? kGrain : (bytes + kGrain - 1) & ~(kGrain - 1);
}

void* take(std::size_t bytes) noexcept {
  const std::size_t size = piece_size(bytes);
  if (size <= kSmallMax) {
    void*& head = g.free_small[size / kGrain - 1];
    if (void* p = head) {
      head = *static_cast<void**>(p);
      ++g.out;
      return p;
    }
  } else if (void* p = take_large(size)) {
    ++g.out;
    return p;
  }
  if (size > static_cast<std::size_t>(g.committed - g.top) && !commit(size)) return nullptr;
  char* p = g.top;
  g.top += size;
  if (g.top > g.high) {
    g.high = g.top;
    if (g.top > g.reach) g.reach = g.top;
  }
  ++g.out;
  return p;
}

void give_back(void* p, std::size_t bytes) noexcept {
  const std::size_t size = piece_size(bytes);
  --g.out;
  if (g.out == g.returned_elsewhere.load(std::memory_order_relaxed)) {
    empty_out();
    return;
  }
  char* c = static_cast<char*>(p);
  if (c + size == g.top) g.top = c;
  else keep_free(c, size);
}

// Pages of their own for a list of 2 MB or more, started on a 2 MB boundary so that all of them
// can be large pages: such a list is filled as soon as it is made (moved into from its shorter
// self). What is mapped around it to find the boundary goes back at once, so that the list is
// given back as any other (unmap_pages of its own bytes).
void* map_large_list(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t own = (bytes + page - 1) / page * page;
  const std::size_t span = own + kLargePage;
  char* p = static_cast<char*>(brenk_ast::ast::own_ranges::map_pages(span));
  const std::size_t skip = (kLargePage - reinterpret_cast<std::uintptr_t>(p) % kLargePage) % kLargePage;
  if (skip) ::munmap(p, skip);
  if (span - skip > own) ::munmap(p + skip + own, span - skip - own);
  brenk_ast::ast::own_ranges::advise_large_pages(p + skip, own);
  return p + skip;
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (ZZ_OWN_RANGES && bytes >= kOwnPagesFrom) {
    return bytes >= kLargePage ? map_large_list(bytes) : brenk_ast::ast::own_ranges::map_pages(bytes);
  }
  if (ZZ_OWN_RANGES && g.owner.load(std::memory_order_relaxed) == self_id()) {
    if (void* p = take(bytes)) return p;
  }
  return ::operator new(bytes);
}

void deallocate(void* p, std::size_t bytes) noexcept {
  if (ZZ_OWN_RANGES && bytes >= kOwnPagesFrom) {
    brenk_ast::ast::own_ranges::unmap_pages(p, bytes);
    return;
  }
  if (ZZ_OWN_RANGES && in_region(p, g.base.load(std::memory_order_relaxed))) {
    if (g.owner.load(std::memory_order_relaxed) == self_id()) give_back(p, bytes);
    else g.returned_elsewhere.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ::operator delete(p, bytes);
}

Session::Session() noexcept {
  if (!ZZ_OWN_RANGES) return;
  if (g.owner.load(std::memory_order_relaxed) == self_id()) return;  // an outer session holds it
  if (g.busy.exchange(true, std::memory_order_acquire)) return;     // another thread converts
  if (g.unusable || !reserve()) {
    g.busy.store(false, std::memory_order_release);
    return;
  }
  holds_ = true;
  reach_before_ = g.reach;
  g.session = this;
  g.room = 0;
  g.owner.store(self_id(), std::memory_order_relaxed);
}

Session::~Session() {
  if (!holds_) return;
  g.owner.store(0, std::memory_order_relaxed);
  g.session = nullptr;
  if (g.out == g.returned_elsewhere.load(std::memory_order_relaxed)) {
    empty_out();
    char* base = g.base.load(std::memory_order_relaxed);
    std::size_t used = static_cast<std::size_t>(g.high - base);
    std::size_t keep = used < kKeep ? used : kKeep;
    // Room asked for is made only by a conversion that reached further than any before it: after
    // one that did not, what the caller builds next fits where its like went before.
    if (g.reach > reach_before_) keep = keep > g.room ? keep - g.room : 0;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    keep = keep / page * page;
    if (used > keep && ::madvise(base + keep, used - keep, MADV_DONTNEED) == 0) g.high = base + keep;
  } else {
    // Lists made during the conversion outlived it: their pieces stay where they are and are
    // never handed out again; later conversions use the heap.
    g.unusable = true;
  }
  g.busy.store(false, std::memory_order_release);
}

void Session::make_room(std::size_t bytes) noexcept {
  if (holds_) g.room += bytes;
}

Session* current() noexcept {
  return ZZ_OWN_RANGES && g.owner.load(std::memory_order_relaxed) == self_id() ? g.session : nullptr;
}

unsigned long lender() noexcept {
  return ZZ_OWN_RANGES && g.owner.load(std::memory_order_relaxed) == self_id() ? self_id() : 0;
}

void borrow() noexcept {
  if (ZZ_OWN_RANGES) g.owner.store(self_id(), std::memory_order_relaxed);
}

void give_back_to(unsigned long lender) noexcept {
  if (ZZ_OWN_RANGES) g.owner.store(lender, std::memory_order_relaxed);
}

// A worker with a deep stack builds the tree in the region of the thread that waits for it.
[[maybe_unused]] const bool kHandsOverRegion = [] {
  brenk_base::stack::set_handover({&lender, &borrow, &give_back_to});
  return true;
}();

std::size_t bytes_in_use() noexcept {
  if (!ZZ_OWN_RANGES || g.owner.load(std::memory_order_relaxed) != self_id()) return 0;
  return static_cast<std::size_t>(g.top - g.base.load(std::memory_order_relaxed));
}

std::size_t pieces_out() noexcept {
  return g.out - g.returned_elsewhere.load(std::memory_order_relaxed);
}

}  // namespace brenk_ast::ast::tree_memory
