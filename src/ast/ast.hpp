// The document tree: every reader builds a Document, every writer walks one.
//
// Nodes are plain aggregates inside two closed sum types, Block and Inline. A few kinds (Code,
// Math, RawInline, Link, Image, Cite, RawBlock) keep their larger parts in one box behind
// accessors, so that an Inline stays four words and a Block six: a Str's text is a StrText of
// three words, and a List two. Children are held by value in List<T>, whose destructor takes the tree apart without recursion and whose copy and
// comparison move to a fresh stack segment when the current one runs low, so trees of any depth
// can be copied, compared and dropped safely.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/str_text.hpp"

namespace brenk_ast::ast {

// Text fields of the tree (but a Str's, see StrText). std::string keeps short contents inline.
using Text = std::string;

// Storage of node lists and boxed parts: taken from the conversion's own region while a
// conversion runs on this thread (see tree_memory.hpp), from the heap otherwise.
namespace tree_memory {
void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

// Builds a T in tree memory; the memory goes back if the constructor throws.
template <class T, class... A>
T* make(A&&... a) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  void* m = allocate(sizeof(T));
  try {
    return ::new (m) T(std::forward<A>(a)...);
  } catch (...) {
    deallocate(m, sizeof(T));
    throw;
  }
}
}  // namespace tree_memory

// A value-semantic owning pointer that keeps large, mostly empty parts (attributes, targets,
// captions, tables) out of line so that Block and Inline stay a few words large. An empty Box
// stands for a default-constructed T and costs no allocation. The part lives where the tree's
// lists do (tree_memory): a code span or a link of a conversion does not pay a heap allocation
// for its parts.
template <class T>
class Box {
 public:
  Box() = default;
  Box(const T& v) { if (!(v == T{})) p_ = make(v); }            // NOLINT
  Box(T&& v) { if (!(v == T{})) p_ = make(std::move(v)); }      // NOLINT
  Box(const Box& o) : p_(o.p_ ? make(*o.p_) : nullptr) {}
  Box(Box&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  // Builds the part in place, for a caller that knows it is not the default value (a box holds
  // a default value only as no part at all).
  template <class... A>
  explicit Box(std::in_place_t, A&&... a) : p_(make(std::forward<A>(a)...)) {}
  Box& operator=(const Box& o) {
    if (this != &o) {
      T* fresh = o.p_ ? make(*o.p_) : nullptr;
      reset();
      p_ = fresh;
    }
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Box& operator=(T v) { *this = Box(std::move(v)); return *this; }
  ~Box() { reset(); }

  const T& get() const { return p_ ? *p_ : empty(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  // Mutable access allocates the part on first use.
  T& mut() {
    if (!p_) p_ = make();
    return *p_;
  }
  bool is_default() const { return !p_; }
  friend bool operator==(const Box& a, const Box& b) { return a.get() == b.get(); }

 private:
  static const T& empty() {
    static const T kEmpty{};
    return kEmpty;
  }
  template <class... A>
  static T* make(A&&... a) {
    return tree_memory::make<T>(std::forward<A>(a)...);
  }
  void reset() noexcept {
    if (T* p = p_) {
      p_ = nullptr;
      p->~T();
      tree_memory::deallocate(p, sizeof(T));
    }
  }
  T* p_ = nullptr;
};

// A Box whose part may be held by several nodes at once, for parts that repeat across a
// document (the class of every span a word processor writes around its paragraphs). Copies share
// the part and count it; the first change through `mut()` to a part held more than once makes a
// copy of its own first, so each holder still sees a value of its own. A reference got from
// `mut()` is good until the box is next copied. The count is not atomic: a document is read,
// changed and written on one thread at a time.
template <class T>
class SharedBox {
 public:
  SharedBox() = default;
  SharedBox(const T& v) { if (!(v == T{})) p_ = make(v); }        // NOLINT
  SharedBox(T&& v) { if (!(v == T{})) p_ = make(std::move(v)); }  // NOLINT
  SharedBox(const SharedBox& o) noexcept : p_(o.p_) {
    if (p_) ++p_->holders;
  }
  SharedBox(SharedBox&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  SharedBox& operator=(const SharedBox& o) noexcept {
    if (o.p_) ++o.p_->holders;
    reset();
    p_ = o.p_;
    return *this;
  }
  SharedBox& operator=(SharedBox&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  SharedBox& operator=(T v) { *this = SharedBox(std::move(v)); return *this; }
  ~SharedBox() { reset(); }

  const T& get() const { return p_ ? p_->value : empty(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  // Mutable access allocates the part on first use, and copies a part held by others.
  T& mut() {
    if (!p_) {
      p_ = make();
    } else if (p_->holders > 1) {
      Held* own = make(p_->value);
      --p_->holders;
      p_ = own;
    }
    return p_->value;
  }
  bool is_default() const { return !p_; }
  // Holders of the part (for tests): 0 for a default value.
  std::size_t holders() const { return p_ ? p_->holders : 0; }
  friend bool operator==(const SharedBox& a, const SharedBox& b) {
    return a.p_ == b.p_ || a.get() == b.get();
  }

 private:
  struct Held {
    template <class... A>
    explicit Held(A&&... a) : value(std::forward<A>(a)...) {}
    std::size_t holders = 1;
    T value;
  };
  static const T& empty() {
    static const T kEmpty{};
    return kEmpty;
  }
  template <class... A>
  static Held* make(A&&... a) {
    return tree_memory::make<Held>(std::forward<A>(a)...);
  }
  void reset() noexcept {
    if (Held* p = p_) {
      p_ = nullptr;
      if (--p->holders == 0) {
        p->~Held();
        tree_memory::deallocate(p, sizeof(Held));
      }
    }
  }
  Held* p_ = nullptr;
};

struct Block;
struct Inline;
struct MetaValue;


// An owning list of nodes, as std::vector but two words large: a pointer, and a 32-bit length
// and capacity (a list of more than 4G nodes is refused as too long). Its storage is taken as
// described above. Dropping a list never recurses over the depth of the tree; copying and
// comparing run on a grown stack when little remains.
template <class T>
class List {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  List() noexcept = default;
  List(const List& o);
  List(List&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.n_ = o.cap_ = 0;
  }
  List(std::initializer_list<T> items) {
    built([&] { append_copies(items.begin(), items.size()); });
  }
  explicit List(size_type n) {
    built([&] { resize(n); });
  }
  List(size_type n, const T& value) {
    built([&] { insert(end(), n, value); });
  }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  List(It first, It last) {
    built([&] { insert(end(), first, last); });
  }
  List(std::vector<T>&& v)  // NOLINT
      : List(std::make_move_iterator(v.begin()), std::make_move_iterator(v.end())) {}
  List& operator=(const List& o);
  List& operator=(List&& o) noexcept;
  List& operator=(std::initializer_list<T> items) {
    List t(items);
    return *this = std::move(t);
  }
  ~List();

  size_type size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  size_type capacity() const noexcept { return cap_; }
  static constexpr size_type max_size() noexcept { return kMaxLength; }
  T* data() noexcept { return p_; }
  const T* data() const noexcept { return p_; }
  iterator begin() noexcept { return p_; }
  iterator end() noexcept { return p_ + n_; }
  const_iterator begin() const noexcept { return p_; }
  const_iterator end() const noexcept { return p_ + n_; }
  const_iterator cbegin() const noexcept { return p_; }
  const_iterator cend() const noexcept { return p_ + n_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const_reverse_iterator crbegin() const noexcept { return rbegin(); }
  const_reverse_iterator crend() const noexcept { return rend(); }
  T& operator[](size_type i) noexcept { return p_[i]; }
  const T& operator[](size_type i) const noexcept { return p_[i]; }
  T& at(size_type i) {
    if (i >= n_) throw std::out_of_range("list index out of range");
    return p_[i];
  }
  const T& at(size_type i) const {
    if (i >= n_) throw std::out_of_range("list index out of range");
    return p_[i];
  }
  T& front() noexcept { return p_[0]; }
  const T& front() const noexcept { return p_[0]; }
  T& back() noexcept { return p_[n_ - 1]; }
  const T& back() const noexcept { return p_[n_ - 1]; }

  void reserve(size_type n) {
    if (n > cap_) relocate(checked(n));
  }
  void shrink_to_fit() {
    if (cap_ > n_) relocate(n_);
  }
  void clear() noexcept {
    std::destroy(p_, p_ + n_);
    n_ = 0;
  }
  void resize(size_type n) {
    if (n < n_) return truncate(n);
    reserve_for(n - n_);
    while (n_ < n) {
      ::new (static_cast<void*>(p_ + n_)) T();
      ++n_;
    }
  }
  void resize(size_type n, const T& value) {
    if (n < n_) return truncate(n);
    insert(end(), n - n_, value);
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (n_ == cap_) {
      // The arguments may refer to an element of this list: the new element is made in the new
      // storage before the old elements move there.
      const size_type cap = grown(1);
      T* q = allocate(cap);
      try {
        ::new (static_cast<void*>(q + n_)) T(std::forward<Args>(args)...);
      } catch (...) {
        tree_memory::deallocate(q, cap * sizeof(T));
        throw;
      }
      move_into(q);
      adopt(q, cap);
    } else {
      ::new (static_cast<void*>(p_ + n_)) T(std::forward<Args>(args)...);
    }
    return p_[n_++];
  }
  void pop_back() noexcept { std::destroy_at(p_ + --n_); }
  // For builders that make many elements in a row into reserved room: the storage from end()
  // to data() + capacity() is unmade; a builder makes `k` elements there in place, in order,
  // and then counts them here (keeping the list's length in a register meanwhile).
  void count_made(size_type k) noexcept { n_ += static_cast<std::uint32_t>(k); }

  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    const size_type at = index(pos);
    if (at == n_) {
      emplace_back(std::forward<Args>(args)...);
      return p_ + at;
    }
    T value(std::forward<Args>(args)...);
    return insert_moved(at, std::move(value));
  }
  iterator insert(const_iterator pos, const T& value) { return emplace(pos, value); }
  iterator insert(const_iterator pos, T&& value) {
    const size_type at = index(pos);
    if (at == n_) {
      emplace_back(std::move(value));
      return p_ + at;
    }
    T moved(std::move(value));
    return insert_moved(at, std::move(moved));
  }
  iterator insert(const_iterator pos, size_type n, const T& value) {
    const size_type at = index(pos);
    if (n == 0) return p_ + at;
    const T copy(value);
    reserve_for(n);
    for (size_type i = 0; i < n; ++i) {
      ::new (static_cast<void*>(p_ + n_)) T(copy);
      ++n_;
    }
    std::rotate(p_ + at, p_ + n_ - n, p_ + n_);
    return p_ + at;
  }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  iterator insert(const_iterator pos, It first, It last) {
    const size_type at = index(pos);
    const size_type old = n_;
    using Category = typename std::iterator_traits<It>::iterator_category;
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, Category>) {
      const auto count = static_cast<size_type>(std::distance(first, last));
      if (count == 0) return p_ + at;
      if (n_ + count > cap_ && aliases(first, last)) {
        // A range out of this list itself: taken apart from the storage that is about to move.
        List copy(first, last);
        return insert(p_ + at, std::make_move_iterator(copy.begin()), std::make_move_iterator(copy.end()));
      }
      reserve_for(count);
    }
    for (; first != last; ++first) emplace_back(*first);
    std::rotate(p_ + at, p_ + old, p_ + n_);
    return p_ + at;
  }
  iterator insert(const_iterator pos, std::initializer_list<T> items) {
    return insert(pos, items.begin(), items.end());
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type from = index(first);
    const size_type to = index(last);
    if (from != to) {
      std::move(p_ + to, p_ + n_, p_ + from);
      truncate(n_ - (to - from));
    }
    return p_ + from;
  }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    List t(first, last);
    *this = std::move(t);
  }
  void assign(size_type n, const T& value) {
    List t(n, value);
    *this = std::move(t);
  }
  void assign(std::initializer_list<T> items) { *this = items; }
  void swap(List& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    std::swap(cap_, o.cap_);
  }
  friend void swap(List& a, List& b) noexcept { a.swap(b); }
  template <class Pred>
  friend size_type erase_if(List& l, Pred pred) {
    const auto from = std::remove_if(l.begin(), l.end(), pred);
    const auto n = static_cast<size_type>(l.end() - from);
    l.erase(from, l.end());
    return n;
  }

  friend bool operator==(const List& a, const List& b) { return equal_lists(a, b); }

 private:
  static constexpr size_type kMaxLength = 0xFFFFFFFFu;

  static size_type checked(size_type n) {
    if (n > kMaxLength) throw std::length_error("list too long");
    return n;
  }
  static T* allocate(size_type n) { return static_cast<T*>(tree_memory::allocate(n * sizeof(T))); }
  size_type index(const_iterator it) const noexcept { return static_cast<size_type>(it - p_); }
  // The capacity after room for `more` elements is asked: doubled, as std::vector does.
  size_type grown(size_type more) const {
    if (more > kMaxLength - n_) throw std::length_error("list too long");
    const size_type doubled = n_ + (n_ > more ? n_ : more);
    return doubled > kMaxLength ? kMaxLength : doubled;
  }
  void reserve_for(size_type more) {
    if (cap_ - n_ < more) relocate(grown(more));
  }
  bool holds(const T* q) const noexcept {
    return !std::less<const T*>()(q, p_) && !std::less<const T*>()(p_ + n_, q);
  }
  template <class It>
  bool aliases(It first, It last) const noexcept {
    if constexpr (std::is_pointer_v<It>) {
      return p_ && (holds(first) || holds(last));
    } else if constexpr (requires { first.base(); } && std::is_pointer_v<decltype(first.base())>) {
      return aliases(first.base(), last.base());
    } else {
      return false;
    }
  }
  void move_into(T* q) noexcept {
    for (size_type i = 0; i < n_; ++i) {
      ::new (static_cast<void*>(q + i)) T(std::move(p_[i]));
      std::destroy_at(p_ + i);
    }
  }
  void adopt(T* q, size_type cap) noexcept {
    if (p_) tree_memory::deallocate(p_, cap_ * sizeof(T));
    p_ = q;
    cap_ = static_cast<std::uint32_t>(cap);
  }
  void relocate(size_type cap) {
    T* q = cap ? allocate(cap) : nullptr;
    move_into(q);
    adopt(q, cap);
  }
  void truncate(size_type n) noexcept {
    std::destroy(p_ + n, p_ + n_);
    n_ = static_cast<std::uint32_t>(n);
  }
  // Runs the filling of a new list; what it made is given back if it throws (the destructor
  // does not run for an object whose constructor did not finish).
  template <class Fill>
  void built(Fill fill) {
    try {
      fill();
    } catch (...) {
      clear();
      release();
      throw;
    }
  }
  void append_copies(const T* from, size_type count) {
    reserve(count);
    for (size_type i = 0; i < count; ++i) {
      ::new (static_cast<void*>(p_ + n_)) T(from[i]);
      ++n_;
    }
  }
  iterator insert_moved(size_type at, T&& value) {
    emplace_back(std::move(value));
    std::rotate(p_ + at, p_ + n_ - 1, p_ + n_);
    return p_ + at;
  }
  void release() noexcept {
    if (p_) tree_memory::deallocate(p_, cap_ * sizeof(T));
    p_ = nullptr;
    cap_ = 0;
  }
  static bool equal_lists(const List& a, const List& b);

  T* p_ = nullptr;
  std::uint32_t n_ = 0;
  std::uint32_t cap_ = 0;
};

using Inlines = List<Inline>;
using Blocks = List<Block>;

struct Attr {
  Text id;
  std::vector<Text> classes;
  std::vector<std::pair<Text, Text>> attrs;
  bool empty() const { return id.empty() && classes.empty() && attrs.empty(); }
  bool operator==(const Attr&) const = default;
};

struct Target {
  Text url;
  Text title;
  bool operator==(const Target&) const = default;
};

using Format = Text;

enum class QuoteType : std::uint8_t { SingleQuote, DoubleQuote };
enum class MathType : std::uint8_t { InlineMath, DisplayMath };
enum class CitationMode : std::uint8_t { AuthorInText, SuppressAuthor, NormalCitation };
enum class ListNumberStyle : std::uint8_t {
  DefaultStyle, Example, Decimal, LowerRoman, UpperRoman, LowerAlpha, UpperAlpha
};
enum class ListNumberDelimiter : std::uint8_t { DefaultDelim, Period, OneParen, TwoParens };
enum class Alignment : std::uint8_t { AlignLeft, AlignRight, AlignCenter, AlignDefault };

struct Citation {
  Text id;
  Inlines prefix;
  Inlines suffix;
  CitationMode mode = CitationMode::NormalCitation;
  std::int64_t note_num = 0;
  std::int64_t hash = 0;
  bool operator==(const Citation&) const;
};

struct ListAttributes {
  std::int64_t start = 1;
  ListNumberStyle style = ListNumberStyle::DefaultStyle;
  ListNumberDelimiter delim = ListNumberDelimiter::DefaultDelim;
  bool operator==(const ListAttributes&) const = default;
};

struct Caption {
  std::optional<Inlines> short_caption;
  Blocks long_caption;
  bool operator==(const Caption&) const;
};

// A column width: a fraction of the text width, or absent for ColWidthDefault.
struct ColWidth {
  std::optional<double> width;
  bool is_default() const { return !width.has_value(); }
  bool operator==(const ColWidth&) const = default;
};

struct ColSpec {
  Alignment align = Alignment::AlignDefault;
  ColWidth width;
  bool operator==(const ColSpec&) const = default;
};

struct Cell {
  Box<Attr> attr;
  Alignment align = Alignment::AlignDefault;
  std::int64_t row_span = 1;
  std::int64_t col_span = 1;
  Blocks content;
  bool operator==(const Cell&) const;
};

struct Row {
  Box<Attr> attr;
  std::vector<Cell> cells;
  bool operator==(const Row&) const;
};

struct TableHead {
  Attr attr;
  std::vector<Row> rows;
  bool operator==(const TableHead&) const;
};

struct TableBody {
  Attr attr;
  std::int64_t row_head_columns = 0;
  std::vector<Row> head;
  std::vector<Row> body;
  bool operator==(const TableBody&) const;
};

struct TableFoot {
  Attr attr;
  std::vector<Row> rows;
  bool operator==(const TableFoot&) const;
};

struct Table {
  Attr attr;
  Caption caption;
  std::vector<ColSpec> col_specs;
  TableHead head;
  std::vector<TableBody> bodies;
  TableFoot foot;
  bool operator==(const Table&) const;
};

// ---- Inline nodes ---------------------------------------------------------------------------

struct Str { StrText text; bool operator==(const Str&) const = default; };
struct Emph { Inlines content; bool operator==(const Emph&) const; };
struct Underline { Inlines content; bool operator==(const Underline&) const; };
struct Strong { Inlines content; bool operator==(const Strong&) const; };
struct Strikeout { Inlines content; bool operator==(const Strikeout&) const; };
struct Superscript { Inlines content; bool operator==(const Superscript&) const; };
struct Subscript { Inlines content; bool operator==(const Subscript&) const; };
struct SmallCaps { Inlines content; bool operator==(const SmallCaps&) const; };
struct Quoted {
  QuoteType quote_type = QuoteType::DoubleQuote;
  Inlines content;
  bool operator==(const Quoted&) const;
};
// The citations live out of line: a Cite is rare, and its list would make every Inline larger.
struct Cite {
  Cite() = default;
  Cite(std::vector<Citation> citations, Inlines content);
  const std::vector<Citation>& citations() const { return *citations_; }
  std::vector<Citation>& citations() { return citations_.mut(); }
  Inlines content;
  bool operator==(const Cite&) const;

 private:
  Box<std::vector<Citation>> citations_;
};
// Code and Math keep their parts in one box, and Link and Image their attributes and target, so
// that no alternative of Inline outgrows a string.
// The attributes of a code span, link or image are mostly empty: they are a box of their own
// within the parts, so the parts of one without attributes are a few words.
struct CodeParts {
  Box<Attr> attr;
  Text text;
  bool operator==(const CodeParts&) const = default;
};
struct Code {
  Code() = default;
  Code(Attr attr, Text text)
      : parts_(attr.empty() ? parts_of(std::move(text))
                            : Box<CodeParts>(CodeParts{Box<Attr>(std::move(attr)), std::move(text)})) {}
  // Nearly every code span has no attributes: its parts are built straight from the text, with
  // no empty attribute set made, moved, compared and freed on the way.
  explicit Code(Text text) : parts_(parts_of(std::move(text))) {}
  const Attr& attr() const { return *parts_->attr; }
  const Text& text() const { return parts_->text; }
  Attr& attr() { return parts_.mut().attr.mut(); }
  Text& text() { return parts_.mut().text; }
  bool operator==(const Code&) const = default;

 private:
  static Box<CodeParts> parts_of(Text&& text) {
    if (text.empty()) return Box<CodeParts>();
    return Box<CodeParts>(std::in_place, Box<Attr>(), std::move(text));
  }
  Box<CodeParts> parts_;
};
struct Space { bool operator==(const Space&) const = default; };
struct SoftBreak { bool operator==(const SoftBreak&) const = default; };
struct LineBreak { bool operator==(const LineBreak&) const = default; };
struct MathParts {
  MathType math_type = MathType::InlineMath;
  Text text;
  bool operator==(const MathParts&) const = default;
};
struct Math {
  Math() = default;
  Math(MathType math_type, Text text) : parts_(MathParts{math_type, std::move(text)}) {}
  MathType math_type() const { return parts_->math_type; }
  const Text& text() const { return parts_->text; }
  MathType& math_type() { return parts_.mut().math_type; }
  Text& text() { return parts_.mut().text; }
  bool operator==(const Math&) const = default;

 private:
  Box<MathParts> parts_;
};
// The format and text of raw content, kept out of line by RawInline and RawBlock.
struct RawContent {
  Format format;
  Text text;
  bool operator==(const RawContent&) const = default;
};

struct RawInline {
  RawInline() = default;
  RawInline(Format format, Text text) : raw_(RawContent{std::move(format), std::move(text)}) {}
  const Format& format() const { return raw_->format; }
  const Text& text() const { return raw_->text; }
  Format& format() { return raw_.mut().format; }
  Text& text() { return raw_.mut().text; }
  bool operator==(const RawInline&) const = default;

 private:
  Box<RawContent> raw_;
};
struct LinkParts {
  Box<Attr> attr;
  Target target;
  bool operator==(const LinkParts&) const = default;
};
struct Link {
  Link() = default;
  Link(Attr attr, Inlines content, Target target)
      : content(std::move(content)), parts_(LinkParts{Box<Attr>(std::move(attr)), std::move(target)}) {}
  const Attr& attr() const { return *parts_->attr; }
  const Target& target() const { return parts_->target; }
  Attr& attr() { return parts_.mut().attr.mut(); }
  Target& target() { return parts_.mut().target; }
  Inlines content;
  bool operator==(const Link&) const;

 private:
  Box<LinkParts> parts_;
};
struct Image {
  Image() = default;
  Image(Attr attr, Inlines content, Target target)
      : content(std::move(content)), parts_(LinkParts{Box<Attr>(std::move(attr)), std::move(target)}) {}
  const Attr& attr() const { return *parts_->attr; }
  const Target& target() const { return parts_->target; }
  Attr& attr() { return parts_.mut().attr.mut(); }
  Target& target() { return parts_.mut().target; }
  Inlines content;
  bool operator==(const Image&) const;

 private:
  Box<LinkParts> parts_;
};
struct Note { Blocks content; bool operator==(const Note&) const; };
// A span's attributes are shared by the spans that have the same ones (see SharedBox).
struct Span {
  SharedBox<Attr> attr;
  Inlines content;
  bool operator==(const Span&) const;
};

struct Inline {
  using Variant = std::variant<Str, Emph, Underline, Strong, Strikeout, Superscript, Subscript,
                               SmallCaps, Quoted, Cite, Code, Space, SoftBreak, LineBreak, Math,
                               RawInline, Link, Image, Note, Span>;
  Variant v;

  Inline();
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Inline>>>
  Inline(T&& node) : v(std::forward<T>(node)) {}  // NOLINT
  // The node made where the Inline lies, with no node built first and moved in.
  template <class T, class... A>
  explicit Inline(std::in_place_type_t<T> kind, A&&... args) : v(kind, std::forward<A>(args)...) {}
  Inline(const Inline&);
  Inline(Inline&&) noexcept;
  Inline& operator=(const Inline&);
  Inline& operator=(Inline&&) noexcept;
  ~Inline();
  bool operator==(const Inline&) const;

  template <class T> bool is() const { return std::holds_alternative<T>(v); }
  template <class T> T& as() { return std::get<T>(v); }
  template <class T> const T& as() const { return std::get<T>(v); }
  template <class T> T* get_if() { return std::get_if<T>(&v); }
  template <class T> const T* get_if() const { return std::get_if<T>(&v); }
};

// Every node of a document is an Inline or a Block: keeping them small keeps the tree in cache.
static_assert(sizeof(Inline) <= 32, "an Inline must stay within 32 bytes");

// ---- Block nodes ----------------------------------------------------------------------------

struct Plain { Inlines content; bool operator==(const Plain&) const; };
struct Para { Inlines content; bool operator==(const Para&) const; };
struct LineBlock { std::vector<Inlines> lines; bool operator==(const LineBlock&) const; };
struct CodeBlock {
  Box<Attr> attr;
  Text text;
  bool operator==(const CodeBlock&) const = default;
};
struct RawBlock {
  RawBlock() = default;
  RawBlock(Format format, Text text) : raw_(RawContent{std::move(format), std::move(text)}) {}
  const Format& format() const { return raw_->format; }
  const Text& text() const { return raw_->text; }
  Format& format() { return raw_.mut().format; }
  Text& text() { return raw_.mut().text; }
  bool operator==(const RawBlock&) const = default;

 private:
  Box<RawContent> raw_;
};
struct BlockQuote { Blocks content; bool operator==(const BlockQuote&) const; };
struct OrderedList {
  ListAttributes list_attrs;
  std::vector<Blocks> items;
  bool operator==(const OrderedList&) const;
};
struct BulletList { std::vector<Blocks> items; bool operator==(const BulletList&) const; };
struct DefinitionItem {
  Inlines term;
  std::vector<Blocks> definitions;
  bool operator==(const DefinitionItem&) const;
};
struct DefinitionList {
  std::vector<DefinitionItem> items;
  bool operator==(const DefinitionList&) const;
};
struct Header {
  std::int64_t level = 1;
  Box<Attr> attr;
  Inlines content;
  bool operator==(const Header&) const;
};
struct HorizontalRule { bool operator==(const HorizontalRule&) const = default; };
struct TableBlock {
  Box<Table> table;
  bool operator==(const TableBlock&) const;
};
struct Figure {
  Box<Attr> attr;
  Box<Caption> caption;
  Blocks content;
  bool operator==(const Figure&) const;
};
struct Div {
  Box<Attr> attr;
  Blocks content;
  bool operator==(const Div&) const;
};

struct Block {
  using Variant = std::variant<Plain, Para, LineBlock, CodeBlock, RawBlock, BlockQuote,
                               OrderedList, BulletList, DefinitionList, Header, HorizontalRule,
                               TableBlock, Figure, Div>;
  Variant v;

  Block();
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Block>>>
  Block(T&& node) : v(std::forward<T>(node)) {}  // NOLINT
  Block(const Block&);
  Block(Block&&) noexcept;
  Block& operator=(const Block&);
  Block& operator=(Block&&) noexcept;
  ~Block();
  bool operator==(const Block&) const;

  template <class T> bool is() const { return std::holds_alternative<T>(v); }
  template <class T> T& as() { return std::get<T>(v); }
  template <class T> const T& as() const { return std::get<T>(v); }
  template <class T> T* get_if() { return std::get_if<T>(&v); }
  template <class T> const T* get_if() const { return std::get_if<T>(&v); }
};

static_assert(sizeof(Block) <= 48, "a Block must stay within 48 bytes");

// ---- Metadata -------------------------------------------------------------------------------

using MetaMap = std::map<Text, MetaValue>;
using MetaList = List<MetaValue>;
struct MetaValue {
  // MetaMap, MetaList, MetaBool, MetaString, MetaInlines, MetaBlocks
  using Variant = std::variant<MetaMap, MetaList, bool, Text, Inlines, Blocks>;
  enum Kind : std::uint8_t { kMap, kList, kBool, kString, kInlines, kBlocks };
  Variant v;

  MetaValue();
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, MetaValue>>>
  MetaValue(T&& x) : v(std::forward<T>(x)) {}  // NOLINT
  MetaValue(const MetaValue&);
  MetaValue(MetaValue&&) noexcept;
  MetaValue& operator=(const MetaValue&);
  MetaValue& operator=(MetaValue&&) noexcept;
  ~MetaValue();
  bool operator==(const MetaValue&) const;

  Kind kind() const { return static_cast<Kind>(v.index()); }
  static MetaValue string(Text s) { MetaValue m; m.v.emplace<kString>(std::move(s)); return m; }
  static MetaValue boolean(bool b) { MetaValue m; m.v.emplace<kBool>(b); return m; }
  const MetaMap* map() const { return std::get_if<kMap>(&v); }
  const MetaList* list() const { return std::get_if<kList>(&v); }
  const bool* boolean_value() const { return std::get_if<kBool>(&v); }
  const Text* string_value() const { return std::get_if<kString>(&v); }
  const Inlines* inlines() const { return std::get_if<kInlines>(&v); }
  const Blocks* blocks() const { return std::get_if<kBlocks>(&v); }
};

struct ApiVersion {
  std::vector<std::uint32_t> numbers;
  static ApiVersion default_version() { return ApiVersion{{1, 23, 1, 2}}; }
  bool operator==(const ApiVersion&) const = default;
};

struct Document {
  ApiVersion api_version = ApiVersion::default_version();
  MetaMap meta;
  Blocks blocks;
  bool operator==(const Document&) const;
};

// ---- Shared helpers -------------------------------------------------------------------------

std::string to_plain_text(const Inlines& inlines);
void push_plain_text(const Inlines& inlines, std::string& out);
Inlines to_plain_inlines(const Inlines& inlines);
void push_plain_inlines(const Inlines& inlines, Inlines& out);
std::string slug(std::string_view text);
std::string slug_gfm(std::string_view text);
// slug_gfm(text) appended to out.
void append_slug_gfm(std::string_view text, std::string& out);

// Overload set for std::visit.
template <class... Fs>
struct overloaded : Fs... { using Fs::operator()...; };
template <class... Fs>
overloaded(Fs...) -> overloaded<Fs...>;

}  // namespace brenk_ast::ast
