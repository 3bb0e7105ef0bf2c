// The text of a Str: a string of three words. Words are the bulk of a document's nodes, and
// most are short, so up to 22 bytes are kept inside the node; longer texts are on the heap.
// The interface is the part of std::string's that a tree needs; the text converts to a
// std::string_view, and str() gives a std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace brenk_ast::ast {

// Holds a byte string in 24 bytes that have two layouts, told apart by the last byte. Inline, the
// characters start at byte 0 and the last byte is the length, 0 to 22. On the heap, bytes 0 to 7
// hold the pointer, 8 to 15 the size and 16 to 19 the capacity, and the last byte is 0xFF.
// Accessors ask on_heap() first, and changes of length end in set_size or set_inline_size, which
// also write the terminator. A heap buffer has one owner, and shortening a text does not bring it
// back inline. Searches and comparisons run on a std::string_view of the bytes.
class StrText {
 public:
  using value_type = char;
  using size_type = std::size_t;
  using iterator = char*;
  using const_iterator = const char*;
  static constexpr size_type npos = std::string::npos;
  static constexpr size_type kInline = 22;

  StrText() noexcept { set_inline_size(0); }
  // Reads up to the first zero byte, so the pointer must not be null; the other forms take a
  // length and keep embedded zeros.
  StrText(const char* s) : StrText(std::string_view(s)) {}  // NOLINT
  StrText(std::string_view s) { init(s.data(), s.size()); }  // NOLINT
  StrText(const std::string& s) { init(s.data(), s.size()); }  // NOLINT
  StrText(size_type n, char c);
  // Integral pairs are kept out so that two integers of one type mean a count and a character, not
  // a range.
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  StrText(It first, It last) : StrText(std::string(first, last)) {}
  StrText(const StrText& o) { init(o.data(), o.size()); }
  // Taking the raw bytes takes the heap buffer with them; the source becomes an empty inline text
  // so that the buffer is freed once.
  StrText(StrText&& o) noexcept {
    std::memcpy(bytes_, o.bytes_, sizeof bytes_);
    o.set_inline_size(0);
  }
  StrText& operator=(const StrText& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  StrText& operator=(StrText&& o) noexcept {
    // Without this test a move onto itself would free the buffer and then keep pointing at it.
    if (this != &o) {
      release();
      std::memcpy(bytes_, o.bytes_, sizeof bytes_);
      o.set_inline_size(0);
    }
    return *this;
  }
  StrText& operator=(std::string_view s) { return assign(s.data(), s.size()); }
  StrText& operator=(const std::string& s) { return assign(s.data(), s.size()); }
  StrText& operator=(const char* s) { return assign(s, std::strlen(s)); }
  StrText& operator=(char c) { return assign(&c, 1); }
  // Most texts are inline: their end is decided here, without a call.
  ~StrText() {
    if (on_heap()) release();
  }

  // Inline, the tag byte is itself the length.
  size_type size() const noexcept { return on_heap() ? heap_size() : bytes_[kTag]; }
  size_type length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  // The terminator is not counted: a heap buffer is one byte larger than this.
  size_type capacity() const noexcept { return on_heap() ? heap_capacity() : kInline; }
  // For an inline text this points into the object itself, so pointers, iterators and views end
  // when the object is moved or destroyed, unlike those into a heap buffer, which a move hands
  // over.
  const char* data() const noexcept { return on_heap() ? heap_ptr() : reinterpret_cast<const char*>(bytes_); }
  char* data() noexcept { return on_heap() ? heap_ptr() : reinterpret_cast<char*>(bytes_); }
  const char* c_str() const noexcept { return data(); }
  char& operator[](size_type i) noexcept { return data()[i]; }
  const char& operator[](size_type i) const noexcept { return data()[i]; }
  char& front() noexcept { return data()[0]; }
  const char& front() const noexcept { return data()[0]; }
  // The text must not be empty: size() - 1 would wrap.
  char& back() noexcept { return data()[size() - 1]; }
  const char& back() const noexcept { return data()[size() - 1]; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return data(); }
  const_iterator cend() const noexcept { return data() + size(); }

  // The view borrows the bytes; a change to the text can leave it stale.
  operator std::string_view() const noexcept { return {data(), size()}; }  // NOLINT
  std::string_view view() const noexcept { return {data(), size()}; }
  std::string str() const { return std::string(data(), size()); }

  // A new (empty) text set to the first `n` (at most sixteen) of sixteen readable bytes at `src`,
  // copied as one block.
  void assign_short(const char* src, size_type n) noexcept {
    // Bytes past n are leftovers hidden behind the terminator. The block covers the places of the
    // heap pointer and size, so a text that owns a buffer would lose it.
    std::memcpy(bytes_, src, 16);
    set_inline_size(n);
  }

  // A new (empty) text set to the `n` (at most sixteen) bytes at `src`, which are all that may
  // be read there: copied as two overlapping pieces, without a call.
  void assign_small(const char* src, size_type n) noexcept {
    // For n = 11 the head fills bytes 0 to 7 and the tail bytes 3 to 10. For n = 5 the next branch
    // does the same with 0 to 3 and 1 to 4.
    if (n >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, src, 8);
      std::memcpy(&tail, src + n - 8, 8);
      std::memcpy(bytes_, &head, 8);
      std::memcpy(bytes_ + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, src, 4);
      std::memcpy(&tail, src + n - 4, 4);
      std::memcpy(bytes_, &head, 4);
      std::memcpy(bytes_ + n - 4, &tail, 4);
    } else if (n) {
      // First, middle and last cover one to three bytes: n = 3 writes 0, 1, 2; n = 2 writes 0, 1,
      // 1; n = 1 writes byte 0 three times.
      bytes_[0] = static_cast<unsigned char>(src[0]);
      bytes_[n / 2] = static_cast<unsigned char>(src[n / 2]);
      bytes_[n - 1] = static_cast<unsigned char>(src[n - 1]);
    }
    set_inline_size(n);
  }

  // A heap buffer is kept for reuse, so the capacity stays as it was.
  void clear() noexcept { set_size(0); }
  void reserve(size_type n);
  void resize(size_type n, char c = '\0');
  void push_back(char c) {
    const size_type n = size();
    // grow at least doubles the capacity if the limit allows. It may move the bytes, so data() is
    // asked for again afterwards.
    if (n == capacity()) grow(n + 1);
    data()[n] = c;
    set_size(n + 1);
  }
  // Needs a text that is not empty, as the size would wrap below zero.
  void pop_back() noexcept { set_size(size() - 1); }
  StrText& assign(const char* s, size_type n);
  StrText& assign(std::string_view s) { return assign(s.data(), s.size()); }
  StrText& append(const char* s, size_type n);
  StrText& append(std::string_view s) { return append(s.data(), s.size()); }
  StrText& append(size_type n, char c);
  StrText& operator+=(std::string_view s) { return append(s.data(), s.size()); }
  StrText& operator+=(const std::string& s) { return append(s.data(), s.size()); }
  StrText& operator+=(const StrText& s) { return append(s.data(), s.size()); }
  StrText& operator+=(const char* s) { return append(s, std::strlen(s)); }
  StrText& operator+=(char c) {
    push_back(c);
    return *this;
  }
  StrText& insert(size_type pos, std::string_view s);
  StrText& insert(size_type pos, size_type n, char c);
  StrText& erase(size_type pos = 0, size_type n = npos);
  iterator erase(const_iterator first, const_iterator last) {
    // Turned into an offset first; erasing moves bytes within the same storage, so the returned
    // iterator points at what followed the erased part.
    const size_type at = static_cast<size_type>(first - data());
    erase(at, static_cast<size_type>(last - first));
    return data() + at;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  StrText& replace(size_type pos, size_type n, std::string_view s);
  // Swapping raw bytes is enough in either layout: no stored pointer refers to the object itself,
  // as data() works out the inline address on each call.
  void swap(StrText& o) noexcept {
    unsigned char t[sizeof bytes_];
    std::memcpy(t, bytes_, sizeof t);
    std::memcpy(bytes_, o.bytes_, sizeof t);
    std::memcpy(o.bytes_, t, sizeof t);
  }

  // Gives a std::string, not a StrText, and throws std::out_of_range when pos is past the end.
  std::string substr(size_type pos = 0, size_type n = npos) const { return std::string(view().substr(pos, n)); }
  size_type find(std::string_view s, size_type pos = 0) const noexcept { return view().find(s, pos); }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  size_type rfind(std::string_view s, size_type pos = npos) const noexcept { return view().rfind(s, pos); }
  size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
  size_type find_first_of(std::string_view s, size_type pos = 0) const noexcept { return view().find_first_of(s, pos); }
  size_type find_first_not_of(std::string_view s, size_type pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_type find_last_of(std::string_view s, size_type pos = npos) const noexcept { return view().find_last_of(s, pos); }
  size_type find_last_not_of(std::string_view s, size_type pos = npos) const noexcept {
    return view().find_last_not_of(s, pos);
  }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  int compare(std::string_view s) const noexcept { return view().compare(s); }

  friend bool operator==(const StrText& a, const StrText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const StrText& a, std::string_view b) noexcept { return a.view() == b; }
  // A std::string converts to StrText and to std::string_view alike, so without an overload of its
  // own the comparison would be ambiguous; the same goes for const char* below.
  friend bool operator==(const StrText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const StrText& a, const char* b) noexcept { return a.view() == b; }
  // Order is that of the bytes taken as unsigned values, with a prefix before the longer text.
  friend auto operator<=>(const StrText& a, const StrText& b) noexcept { return a.view() <=> b.view(); }
  friend auto operator<=>(const StrText& a, std::string_view b) noexcept { return a.view() <=> b; }
  // Joining gives a std::string, so a chain of + goes on as a std::string and turns into a StrText
  // only where one is assigned or built.
  friend std::string operator+(const StrText& a, std::string_view b) {
    std::string r(a.view());
    r += b;
    return r;
  }
  friend std::string operator+(std::string_view a, const StrText& b) {
    std::string r(a);
    r += b.view();
    return r;
  }
  friend std::string operator+(const StrText& a, const StrText& b) {
    std::string r(a.view());
    r += b.view();
    return r;
  }
  friend std::string operator+(const StrText& a, char b) {
    std::string r(a.view());
    r += b;
    return r;
  }
  friend std::string operator+(char a, const StrText& b) {
    std::string r(1, a);
    r += b.view();
    return r;
  }
  friend std::string operator+(const StrText& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const char* a, const StrText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const std::string& a, const StrText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const StrText& a, const std::string& b) { return a + std::string_view(b); }
  // Appends to the left string's own buffer and passes it on, so a chain of + need not copy what
  // it has so far.
  friend std::string operator+(std::string&& a, const StrText& b) {
    a += b.view();
    return std::move(a);
  }
  friend std::string& operator+=(std::string& a, const StrText& b) { return a.append(b.data(), b.size()); }
  friend std::ostream& operator<<(std::ostream& os, const StrText& t);

 private:
  // The last byte, outside both the inline characters with their terminator (0 to 22) and the heap
  // fields (0 to 19).
  static constexpr size_type kTag = 23;
  // No inline length reaches this value, as they stop at 22.
  static constexpr unsigned char kHeap = 0xFF;

  bool on_heap() const noexcept { return bytes_[kTag] == kHeap; }
  // The fields live in a plain byte array, so they are copied out with memcpy rather than read
  // through a cast pointer. Meaningful only while on_heap() holds.
  char* heap_ptr() const noexcept {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  size_type heap_size() const noexcept {
    std::uint64_t n;
    std::memcpy(&n, bytes_ + 8, sizeof n);
    return static_cast<size_type>(n);
  }
  size_type heap_capacity() const noexcept {
    std::uint32_t c;
    std::memcpy(&c, bytes_ + 16, sizeof c);
    return c;
  }
  void set_inline_size(size_type n) noexcept {
    // n is at most 22; at 22 the terminator takes byte 22, right before the tag. A heap buffer is
    // not freed here, only forgotten, so the caller must have released it or handed it on.
    bytes_[n] = 0;
    bytes_[kTag] = static_cast<unsigned char>(n);
  }
  // Changes the length within the storage at hand: n must not exceed capacity(), and bytes newly
  // included must be written by the caller.
  void set_size(size_type n) noexcept {
    if (on_heap()) {
      const std::uint64_t v = n;
      std::memcpy(bytes_ + 8, &v, sizeof v);
      heap_ptr()[n] = '\0';
    } else {
      set_inline_size(n);
    }
  }
  // For construction only: it overwrites the bytes without releasing a buffer they may point to.
  void init(const char* s, size_type n);
  // Points the text at a heap buffer of `capacity` bytes and a terminator, `size` of them used.
  void set_heap(char* p, size_type size, size_type capacity) noexcept;
  // Frees the buffer but leaves the bytes pointing at it, so they must be overwritten next, unless
  // the object is ending.
  void release() noexcept;
  // Makes the capacity at least `need`, keeping size and content; throws std::length_error beyond
  // the 32-bit limit and leaves the text unchanged.
  void grow(size_type need);

  alignas(8) unsigned char bytes_[24];
};

// The field offsets and the tag position are written for this size.
static_assert(sizeof(StrText) == 24);

}  // namespace brenk_ast::ast

template <>
struct std::hash<brenk_ast::ast::StrText> {
  // Equal texts hash alike, and like a std::string or std::string_view of the same bytes,
  // whichever layout holds them.
  std::size_t operator()(const brenk_ast::ast::StrText& t) const noexcept {
    return std::hash<std::string_view>{}(t.view());
  }
};
