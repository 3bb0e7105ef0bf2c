// An allocator for the reader's few large passing buffers (the normalized input, the list of its
// lines, the block parser's node chunks): above a size they take pages straight from the system,
// so a buffer that goes early neither stays in the heap nor makes the heap keep later ones.
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace brenk_readers::commonmark {

// Pages for the large buffers. Fresh pages cost a fault each (and the system zeroes them) when
// first written, and a reading of a megabyte writes a few hundred of them in buffers that all go
// by the end of the call. A few mappings given back are therefore kept for the next buffer of
// their size, here or in the next call, up to a small total; the rest leave the process at once.
namespace kept_pages {

inline constexpr std::size_t kPagedFrom = 256 * 1024;  // bytes; below this the heap serves
// Buffers up to this size take a mapping of the next power of two: the pages past the buffer's
// end are never written, so they cost address space only, and a mapping kept from one buffer then
// serves every later one of about its size (a vector growing by doubling meets the same sizes in
// every call). Larger buffers map what they ask and are never kept: kept, the list of the lines
// of a document of many short lines would stay in the process through the rest of its reading.
inline constexpr std::size_t kLargestKept = std::size_t{2} << 20;
// Bytes of mappings kept at most (written or not). None for now: a mapping kept while the reading
// that gave it up goes on holds its pages through the rest of that reading, which raised the
// peak of a reading of a megabyte by about a third of a megabyte.
inline constexpr std::size_t kMaxKept = 0;

void* take(std::size_t bytes);
void give_back(void* p, std::size_t bytes) noexcept;

// Bytes of the mappings kept now (for tests).
std::size_t kept_bytes() noexcept;

// Gives every kept mapping back to the system (for tests).
void drop() noexcept;

}  // namespace kept_pages

template <class T>
struct PageAllocator {
  using value_type = T;
  static constexpr std::size_t kPagedFrom = kept_pages::kPagedFrom;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(kept_pages::take(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) ::operator delete(p, bytes);
    else kept_pages::give_back(p, bytes);
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

using PageString = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;

}  // namespace brenk_readers::commonmark
