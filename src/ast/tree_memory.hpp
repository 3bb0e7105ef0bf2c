// Where a conversion keeps the storage of the tree's node lists.
//
// A document's lists are its bulk (tens of bytes per input byte) and die together when the
// document does. While a Session is open on a thread, list storage asked for on that thread comes
// from one region of address space reserved for the process: handed out upwards from a moving
// top, pieces given back are reused for later ones (without joining neighbours), and once no
// piece is out the top returns to the start. Pages of the region stay mapped between
// conversions up to a bound, so the next conversion does not fault them in again, and neither
// the heap's state nor its trimming decides how fast the tree is built and freed. Without a
// session, on any other thread, or where the range cannot be reserved, lists use the heap.
// A session that ends with pieces still out (lists kept past the conversion) leaves the region
// as it is and later conversions use the heap. Lists of 256 KB and more take pages of their own
// wherever they are made, and give them back to the system as they go.
#pragma once

#include <cstddef>
#include <new>

namespace brenk_ast::ast::tree_memory {

class Session {
 public:
  Session() noexcept;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Pages for `bytes` more are given back when the session ends, for a caller that will then
  // build something that large (a copy of the output).
  void make_room(std::size_t bytes) noexcept;
  bool holds_region() const noexcept { return holds_; }

 private:
  bool holds_ = false;
  char* reach_before_ = nullptr;
};

// The thread's open session that holds the region, or nullptr.
Session* current() noexcept;

// A thread that works for another while that one waits for it (a worker with a deep stack) may
// use the waiting thread's region: `lender()` on the waiting thread says whether it holds one,
// `borrow` and `give_back_to` on the worker take the region over and hand it back. Nothing else
// may run on the waiting thread meanwhile.
unsigned long lender() noexcept;  // the calling thread's id when it holds the region, else 0
void borrow() noexcept;
void give_back_to(unsigned long lender) noexcept;

// Pieces handed out and not yet given back (for tests).
std::size_t pieces_out() noexcept;

// The bytes of the region below its top, when the calling thread's session holds it (else 0):
// about the size of the tree built so far, for a writer that sizes its output by it.
std::size_t bytes_in_use() noexcept;

void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

// For standard containers whose contents live and die with one conversion (a reader's own
// intermediate tree): many small lists built and dropped together cost a free-list step each
// instead of a trip through the heap.
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 16);
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(tree_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { tree_memory::deallocate(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(const Allocator&, const Allocator<U>&) noexcept { return true; }
};

}  // namespace brenk_ast::ast::tree_memory
