// Where the intermediate blocks of a long document live.
//
// The block parser builds a document's intermediate blocks mostly in document order, and the
// resolver reads them in that order, each going as soon as its tree is built. Given back to the
// heap, they would stay there for the heap's later use, which the tree (kept in a region of its
// own) never makes: the two forms of the document would be held whole at once. While a Scope is
// open on a thread, the small pieces of the blocks are handed out upwards from a range of
// address space of their own, counted per chunk; a chunk whose pieces are all back leaves the
// process at once, so the blocks shrink as the tree grows. Large pieces take pages of their own;
// everything else, and every piece on any other thread or without a scope, comes from the heap.
#pragma once

#include <cstddef>

namespace brenk_readers::commonmark::ir_memory {

class Scope {
 public:
  // Opens the range for an input of this size, unless the input is small (the heap serves it as
  // well), a scope is open on this thread already (it serves the inner one too) or another
  // thread holds the range.
  explicit Scope(std::size_t input_size) noexcept;
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  bool holds_range() const noexcept { return holds_; }

 private:
  bool holds_ = false;
};

void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

// Pieces of the range handed out and not yet given back (for tests).
std::size_t pieces_out() noexcept;

}  // namespace brenk_readers::commonmark::ir_memory

namespace brenk_readers::commonmark {

template <class T>
struct IrAllocator {
  using value_type = T;

  IrAllocator() = default;
  template <class U>
  IrAllocator(const IrAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) { return static_cast<T*>(ir_memory::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { ir_memory::deallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const IrAllocator<U>&) const noexcept { return true; }
};

}  // namespace brenk_readers::commonmark
