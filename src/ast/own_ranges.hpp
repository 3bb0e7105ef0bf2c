// Whether a conversion may keep memory in ranges of its own (the tree's region, the Markdown
// reader's block range, pages mapped for large lists), and the mappings they are made of. Builds
// for a sanitizer that must see every allocation, or asked for the plain heap, leave all of it to
// the heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(ZUREZOR_PLAIN_HEAP) || defined(__SANITIZE_ADDRESS__)
#define ZZ_OWN_RANGES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZZ_OWN_RANGES 0
#endif
#endif
#ifndef ZZ_OWN_RANGES
#define ZZ_OWN_RANGES 1
#endif

namespace brenk_ast::ast::own_ranges {

// Address space of `bytes` with no pages behind it yet (made usable in steps by the owner), or
// nullptr when the system refuses it.
inline char* reserve(std::size_t bytes) noexcept {
  void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// `most` bytes of address space, or where the system refuses that much (a process whose address
// space is capped, a tool watching memory), a quarter of the largest power-of-two part of it
// that could be had, when that is at least `least`: the rest stays for the heap and everything
// else the process maps. Its size goes to *got; nullptr when there is none.
inline char* reserve_within(std::size_t most, std::size_t least, std::size_t* got) noexcept {
  if (char* p = reserve(most)) {
    *got = most;
    return p;
  }
  for (std::size_t bytes = most / 2; bytes / 4 >= least && bytes / 4 > 0; bytes /= 2) {
    char* p = reserve(bytes);
    if (!p) continue;
    ::munmap(p, bytes);
    char* q = reserve(bytes / 4);
    if (q) *got = bytes / 4;
    return q;
  }
  return nullptr;
}

// Pages of their own for a large piece; unmap_pages gives them back to the system.
inline void* map_pages(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

inline void unmap_pages(void* p, std::size_t bytes) noexcept { ::munmap(p, bytes); }

// Buffers from this size, about to be written from end to end, ask for large pages.
inline constexpr std::size_t kLargePagesFrom = std::size_t{4} << 20;

// Asks for 2 MB pages behind the whole 2 MB steps of [p, p + bytes), a buffer not yet written:
// writing it then costs the system one fault per 2 MB instead of one per 4 KB page, which for a
// buffer of tens of megabytes is most of the time spent filling it. Advice only: where large
// pages are off or none is free, small pages serve as before.
inline void advise_large_pages(void* p, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  if (bytes < kLargePagesFrom) return;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (at + kLarge - 1) & ~(kLarge - 1);
  const std::uintptr_t to = (at + bytes) & ~(kLarge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace brenk_ast::ast::own_ranges
