// Where an HTML tree keeps its lists, names and texts.
//
// A page's tree is built, read once by the converter and dropped: hundreds of thousands of small
// pieces that all die together. While an Arena is open on a thread, those pieces are cut in order
// from a few large chunks, giving one back costs nothing, and the whole tree goes at once when
// the arena closes, without a walk over its nodes. Without an open arena (another thread holds
// it, or none was opened) the pieces come from the conversion's tree memory as before.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "ast/tree_memory.hpp"

namespace brenk_readers::html::memory {

class Arena {
 public:
  // Opens the arena for this thread, unless another arena is open already (on this thread or
  // another one): then this one holds nothing and the pieces go where they went before.
  Arena() noexcept;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  bool holds() const noexcept { return holds_; }

  // A T made in the arena and never destroyed: everything it owns must come from the arena.
  template <class T, class... A>
  T& keep(A&&... args) {
    static_assert(alignof(T) <= kAlign);
    return *::new (allocate(sizeof(T))) T(std::forward<A>(args)...);
  }

  void* allocate(std::size_t bytes);
  // Whether the piece is one of this arena's; a large one is given back at once.
  bool release(void* p, std::size_t bytes) noexcept;

 private:
  static constexpr std::size_t kAlign = 16;
  struct Chunk {
    char* begin;
    std::size_t size;
  };
  void* allocate_slow(std::size_t bytes);

  bool holds_ = false;
  char* top_ = nullptr;
  char* limit_ = nullptr;
  std::vector<Chunk> chunks_;  // the newest last
};

// The arena open on the calling thread, or nullptr.
Arena* current() noexcept;

// For the containers of the tree and its tokens.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 16);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    if (Arena* a = current()) return static_cast<T*>(a->allocate(n * sizeof(T)));
    return static_cast<T*>(brenk_ast::ast::tree_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (Arena* a = current(); a && a->release(p, n * sizeof(T))) return;
    brenk_ast::ast::tree_memory::deallocate(p, n * sizeof(T));
  }
  template <class U>
  friend bool operator==(const Allocator&, const Allocator<U>&) noexcept { return true; }
};

}  // namespace brenk_readers::html::memory
