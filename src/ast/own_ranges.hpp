// Whether a conversion may keep memory in ranges of its own (the tree's region, the Markdown
// reader's block range, pages mapped for large lists), and the mappings they are made of. Builds
// for a sanitizer that must see every allocation, or asked for the plain heap, leave all of it to
// the heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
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

}  // namespace brenk_ast::ast::own_ranges
