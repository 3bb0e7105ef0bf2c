// An allocator for the reader's few large passing buffers (the normalized input, the list of its
// lines): above a size they take pages straight from the system and give them back when freed,
// so a buffer that goes early neither stays in the heap nor makes the heap keep later ones.
#pragma once

#include <cstddef>
#include <new>
#include <string>

#include "ast/own_ranges.hpp"

namespace brenk_readers::commonmark {

template <class T>
struct PageAllocator {
  using value_type = T;
  static constexpr std::size_t kPagedFrom = 256 * 1024;  // bytes

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(brenk_ast::ast::own_ranges::map_pages(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) ::operator delete(p, bytes);
    else brenk_ast::ast::own_ranges::unmap_pages(p, bytes);
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

using PageString = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

}  // namespace brenk_readers::commonmark
