// An allocator for the reader's few large passing buffers (the normalized input, the list of its
// lines): above a size they take pages straight from the system and give them back when freed,
// so a buffer that goes early neither stays in the heap nor makes the heap keep later ones.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <string>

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
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) ::operator delete(p, bytes);
    else ::munmap(p, bytes);
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

using PageString = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

}  // namespace brenk_readers::commonmark
