/*
 * Storage and editing for StrText: choosing between the inline bytes and a heap buffer, growing,
 * and changes in place. Growth goes through grow, which moves the bytes before it frees the old
 * buffer. Edits in the middle that may lengthen the text are made on a std::string copy and
 * assigned back, so their argument may point into the text itself.
 */
#include "ast/str_text.hpp"

#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace brenk_ast::ast {

namespace {

// The capacity is stored in 32 bits; stopping one short lets the terminator be counted in them
// too.
constexpr std::size_t kMaxCapacity = std::numeric_limits<std::uint32_t>::max() - 1;

}  // namespace

// append reads the current size, so the bytes must form a valid empty text first.
StrText::StrText(size_type n, char c) {
  set_inline_size(0);
  append(n, c);
}

void StrText::init(const char* s, size_type n) {
  if (n <= kInline) {
    // An empty view may carry a null pointer, which memcpy must not get.
    if (n) std::memcpy(bytes_, s, n);
    set_inline_size(n);
    return;
  }
  if (n > kMaxCapacity) throw std::length_error("text too long");
  char* p = static_cast<char*>(::operator new(n + 1));
  std::memcpy(p, s, n);
  p[n] = '\0';
  set_heap(p, n, n);
}

void StrText::set_heap(char* p, size_type size, size_type capacity) noexcept {
  std::memcpy(bytes_, &p, sizeof p);
  const std::uint64_t n = size;
  std::memcpy(bytes_ + 8, &n, sizeof n);
  const std::uint32_t c = static_cast<std::uint32_t>(capacity);
  std::memcpy(bytes_ + 16, &c, sizeof c);
  bytes_[kTag] = kHeap;
}

void StrText::release() noexcept {
  if (on_heap()) ::operator delete(heap_ptr());
}

void StrText::grow(size_type need) {
  const size_type cap = capacity();
  if (need <= cap) return;
  if (need > kMaxCapacity) throw std::length_error("text too long");
  // At least doubles, so repeated push_back stays cheap: from 22, a need of 23 gives 44, a need of
  // 100 gives 100.
  size_type next = cap * 2 > need ? cap * 2 : need;
  if (next > kMaxCapacity) next = kMaxCapacity;
  const size_type n = size();
  char* p = static_cast<char*>(::operator new(next + 1));
  std::memcpy(p, data(), n);
  p[n] = '\0';
  // Only now, since data() and size() above still read the old storage.
  release();
  set_heap(p, n, next);
}

void StrText::reserve(size_type n) { grow(n); }

void StrText::resize(size_type n, char c) {
  const size_type old = size();
  if (n > old) {
    grow(n);
    std::memset(data() + old, c, n - old);
  }
  set_size(n);
}

StrText& StrText::assign(const char* s, size_type n) {
  if (n <= capacity() && (s < data() || s > data() + size())) {
    std::memmove(data(), s, n);
    set_size(n);
    return *this;
  }
  // Too long, or a source within this text: the copy is complete before the old bytes go.
  StrText t(std::string_view(s, n));
  swap(t);
  return *this;
}

StrText& StrText::append(const char* s, size_type n) {
  const size_type old = size();
  if (old + n > capacity()) {
    // The source may lie inside this text: it is copied before the old storage goes.
    if (s >= data() && s <= data() + old) {
      std::string keep(s, n);
      grow(old + n);
      std::memcpy(data() + old, keep.data(), n);
      set_size(old + n);
      return *this;
    }
    grow(old + n);
  }
  // Without growth the source may overlap the target.
  if (n) std::memmove(data() + old, s, n);
  set_size(old + n);
  return *this;
}

StrText& StrText::append(size_type n, char c) {
  const size_type old = size();
  grow(old + n);
  std::memset(data() + old, c, n);
  set_size(old + n);
  return *this;
}

StrText& StrText::insert(size_type pos, std::string_view s) {
  std::string t(view());
  t.insert(pos, s);
  return assign(t.data(), t.size());
}

StrText& StrText::insert(size_type pos, size_type n, char c) {
  std::string t(view());
  t.insert(pos, n, c);
  return assign(t.data(), t.size());
}

StrText& StrText::erase(size_type pos, size_type n) {
  const size_type old = size();
  if (pos > old) throw std::out_of_range("erase past the end of a text");
  // Compared this way round because pos + n would wrap for npos.
  if (n > old - pos) n = old - pos;
  std::memmove(data() + pos, data() + pos + n, old - pos - n);
  set_size(old - n);
  return *this;
}

StrText& StrText::replace(size_type pos, size_type n, std::string_view s) {
  std::string t(view());
  t.replace(pos, n, s);
  return assign(t.data(), t.size());
}

std::ostream& operator<<(std::ostream& os, const StrText& t) { return os << t.view(); }

}  // namespace brenk_ast::ast
