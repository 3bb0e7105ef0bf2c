// The children of a node of the Markdown block parser: most nodes have none or one, so up to
// four are kept in the node itself and only more take an array of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace brenk_readers::commonmark::block {

using NodeId = std::uint32_t;

class ChildIds {
 public:
  ChildIds() = default;
  ChildIds(const ChildIds&) = delete;
  ChildIds& operator=(const ChildIds&) = delete;
  ChildIds(ChildIds&& o) noexcept : size_(o.size_), cap_(o.cap_), u_(o.u_) { o.reset(); }
  ChildIds& operator=(ChildIds&& o) noexcept {
    if (this != &o) {
      release();
      size_ = o.size_;
      cap_ = o.cap_;
      u_ = o.u_;
      o.reset();
    }
    return *this;
  }
  ~ChildIds() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const NodeId* begin() const { return data(); }
  const NodeId* end() const { return data() + size_; }
  NodeId operator[](std::size_t k) const { return data()[k]; }
  NodeId back() const { return data()[size_ - 1]; }
  void push_back(NodeId id) {
    if (size_ == cap_) grow();
    data()[size_++] = id;
  }
  void pop_back() { --size_; }

 private:
  static constexpr std::uint32_t kLocal = 4;
  NodeId* data() { return cap_ == kLocal ? u_.local : u_.heap; }
  const NodeId* data() const { return cap_ == kLocal ? u_.local : u_.heap; }
  void grow() {
    const std::size_t cap = std::size_t{cap_} * 2;
    if (cap > UINT32_MAX) throw std::bad_alloc();
    auto* p = new NodeId[cap];
    std::memcpy(p, data(), size_ * sizeof(NodeId));
    release();
    u_.heap = p;
    cap_ = static_cast<std::uint32_t>(cap);
  }
  void release() {
    if (cap_ != kLocal) delete[] u_.heap;
  }
  void reset() {
    size_ = 0;
    cap_ = kLocal;
  }

  std::uint32_t size_ = 0;
  std::uint32_t cap_ = kLocal;  // kLocal: the ids are in `local`
  union Ids {
    NodeId local[kLocal];
    NodeId* heap;
  } u_{};
};

static_assert(sizeof(ChildIds) == 24, "the children take the room of a vector");

}  // namespace brenk_readers::commonmark::block
