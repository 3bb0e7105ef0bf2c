#include "readers/xml/xml.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ast/own_ranges.hpp"
#include "base/unicode/utf8.hpp"
#include "base/text/entities.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::xml {

// Node lists and attribute lists, bump-allocated in chunks; a mark taken before a subtree lets
// the space of that subtree be used again once it is done with.
class Arena {
 public:
  Arena() = default;
  // An arena whose chunks are `chunk` bytes (at least): for small lists that are kept apart.
  explicit Arena(std::size_t chunk) : chunk_(chunk) {}

  // For attribute lists read after the parse: which references decode, and room to read them in.
  bool html = false;
  std::vector<Attribute> attrs;
  std::string scratch;
  // The lists read from the elements of a remembered element's children, which keep their tags'
  // texts (callers compare those to spare reading them), by element.
  bool keeps_lists = false;
  std::unordered_map<const Element*, std::span<const Attribute>> lists;

  char* bytes(std::size_t n) { return static_cast<char*>(take(n, 1)); }

  template <class T>
  [[gnu::always_inline]] T* copy(const T* from, std::size_t n) {
    if (n == 0) return nullptr;
    void* p = take(n * sizeof(T), alignof(T));
    // Most lists are one or two nodes or attributes long: a copy of a known size is made in
    // place, without a call.
    if (n == 1) std::memcpy(p, from, sizeof(T));
    else if (n == 2) std::memcpy(p, from, 2 * sizeof(T));
    else std::memcpy(p, from, n * sizeof(T));
    return static_cast<T*>(p);
  }

  struct Mark {
    std::size_t chunk, used;
  };
  Mark mark() const { return {current_, used_}; }
  void rewind(Mark m) {
    current_ = m.chunk;
    used_ = m.used;
  }

 private:
  // Below the C library's threshold for mapping a block on its own: freeing such a mapped block
  // raises that threshold, after which the large output a writer makes next comes from the heap
  // beside the tree instead of pages of its own (an EPUB read then written as JSON took 40% more
  // memory at its peak with 256 KB chunks).
  static constexpr std::size_t kChunk = std::size_t{64} << 10;

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The room of the current chunk, else grow(): most takes fit.
  [[gnu::always_inline]] void* take(std::size_t bytes, std::size_t align) {
    if (current_ != kNone) {
      std::size_t at = (used_ + align - 1) & ~(align - 1);
      if (at + bytes <= sizes_[current_]) {
        used_ = at + bytes;
        return chunks_[current_].get() + at;
      }
    }
    return grow(bytes, align);
  }

  [[gnu::noinline]] void* grow(std::size_t bytes, std::size_t align) {
    for (;;) {
      if (current_ != kNone) {
        std::size_t at = (used_ + align - 1) & ~(align - 1);
        if (at + bytes <= sizes_[current_]) {
          used_ = at + bytes;
          return chunks_[current_].get() + at;
        }
      }
      // The next chunk when it is large enough (it is free: a rewind left it), else a new one
      // in its place.
      std::size_t next = current_ == kNone ? 0 : current_ + 1;
      if (next >= chunks_.size() || sizes_[next] < bytes) {
        std::size_t size = std::max(chunk_, bytes);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(next), std::unique_ptr<char[]>(new char[size]));
        sizes_.insert(sizes_.begin() + static_cast<std::ptrdiff_t>(next), size);
      }
      current_ = next;
      used_ = 0;
    }
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::size_t> sizes_;
  std::size_t current_ = kNone;
  std::size_t used_ = 0;
  std::size_t chunk_ = kChunk;
};

namespace {

constexpr std::size_t kReleaseStep = std::size_t{1} << 20;  // pages go back a megabyte at a time
// Remembered elements (StreamPath::repeated): the last this many of each name are compared with
// a new one (the paragraph properties of a long document mostly repeat one of a few).
constexpr std::size_t kRememberedPerName = 8;
// Longer content is parsed each time: it rarely repeats, and a copy of it holds a lot.
constexpr std::size_t kMaxRememberedContent = std::size_t{16} << 10;
static_assert(kMaxRememberedContent <= UINT32_MAX);
// Content up to this long is compared in place, at about the cost of its middle's key.
constexpr std::size_t kShortContent = 64;
// Shorter content (an end tag, an empty child) is parsed about as fast as it is looked up.
constexpr std::size_t kMinRememberedContent = 24;
// Copies dropped inside one streamed child before remembering pauses until its end: a long child
// whose elements never repeat does not hold twice its tree.
constexpr std::size_t kMaxRetiredBytes = std::size_t{8} << 20;
// In the table of names to remember by a byte: a byte that several of them have.
constexpr std::uint8_t kSeveralNames = 255;
constexpr std::size_t kNotRepeated = SIZE_MAX;

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Bytes that end a name in a tag: white space, '/', '>' (kEndsTagName), and '=' too for an
// attribute's name (kEndsAttrName). One table lookup per byte instead of several tests.
constexpr unsigned char kSpace = 1, kEndsTagName = 2, kEndsAttrName = 4;
constexpr auto kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {'\t', '\n', '\r', ' '}) t[c] = kSpace | kEndsTagName | kEndsAttrName;
  for (unsigned char c : {'/', '>'}) t[c] = kEndsTagName | kEndsAttrName;
  t['='] = kEndsAttrName;
  return t;
}();
inline bool has_class(char c, unsigned char cls) { return kByteClass[static_cast<unsigned char>(c)] & cls; }

// The first position at or after `j` (before `n`) whose byte ends a name of class `cls`
// (kEndsTagName or kEndsAttrName), else `n`. Names in package parts are mostly longer than a few
// bytes ("w:rFonts", "w:eastAsia"), so sixteen bytes are tested at a time where they are there.
template <unsigned char cls>
std::size_t name_end(const char* s, std::size_t j, std::size_t n) {
#if defined(__SSE2__)
  static_assert(cls == kEndsTagName || cls == kEndsAttrName);
  // A block is tested for bytes up to ' ' (the four white-space bytes and the control bytes a
  // name may hold), '/' and '>' ('=' too for an attribute's name); a control byte found is passed
  // over by the table.
  const __m128i space = _mm_set1_epi8(' '), slash = _mm_set1_epi8('/'), gt = _mm_set1_epi8('>');
  while (j + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v),
                               _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, gt)));
    if constexpr (cls == kEndsAttrName) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask; mask &= mask - 1) {
      const std::size_t at = j + static_cast<std::size_t>(__builtin_ctz(mask));
      if (has_class(s[at], cls)) [[likely]]
        return at;
    }
    j += 16;
  }
#endif
  while (j < n && !has_class(s[j], cls)) ++j;
  return j;
}

// The first position at or after `j` (before `n`) of '/', '>' or '=', else `n`: the only bytes
// that matter in a tag's attributes when only its end is wanted.
std::size_t tag_mark(const char* s, std::size_t j, std::size_t n) {
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8('/'), gt = _mm_set1_epi8('>'), eq = _mm_set1_epi8('=');
  while (j + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, gt)), _mm_cmpeq_epi8(v, eq));
    int mask = _mm_movemask_epi8(hit);
    if (mask) return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    j += 16;
  }
#endif
  while (j < n && s[j] != '/' && s[j] != '>' && s[j] != '=') ++j;
  return j;
}

// The first '>' at or after `j` (before `n`), else `n`: the end of an end tag, mostly a few
// bytes on, where a call to the library's search costs more than the search.
inline std::size_t tag_end(const char* s, std::size_t j, std::size_t n) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>');
  while (j + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, gt));
    if (mask) return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    j += 16;
  }
#endif
  while (j < n && s[j] != '>') ++j;
  return j;
}

// The first position at or after `j` (before `n`) of the quote `q` that closes a value, else `n`;
// with `Amp`, `amp` is set when a '&' comes before it. Values are mostly a few bytes: an inline
// scan costs less than a call to the library's search, and sixteen bytes at a time keeps long
// ones fast. The quote is a constant of each copy, so no block waits for it to be broadcast.
template <char q, bool Amp>
[[gnu::always_inline]] inline std::size_t value_close_of(const char* s, std::size_t j, std::size_t n, bool& amp) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8(q);
  while (j + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    unsigned qm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)));
    if constexpr (Amp) {
      unsigned am = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
      if (qm) {
        // An '&' counts only before the quote.
        if (am & ((qm & (0u - qm)) - 1)) amp = true;
        return j + static_cast<std::size_t>(__builtin_ctz(qm));
      }
      if (am) amp = true;
    } else {
      if (qm) return j + static_cast<std::size_t>(__builtin_ctz(qm));
    }
    j += 16;
  }
#endif
  for (; j < n; ++j) {
    if (s[j] == q) return j;
    if constexpr (Amp)
      if (s[j] == '&') amp = true;
  }
  return n;
}

// The same for the quote `q` ('"' or '\'').
template <bool Amp>
[[gnu::always_inline]] inline std::size_t value_close(const char* s, std::size_t j, std::size_t n, char q, bool& amp) {
  return q == '"' ? value_close_of<'"', Amp>(s, j, n, amp) : value_close_of<'\'', Amp>(s, j, n, amp);
}

const Element kEmptyRoot{};

// Bytes that can stand in the body of a reference that decodes (a name or a number): the search
// for its ";" stops at anything else.
bool body_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '+';
}

// The replacement of an HTML reference body (between "&" and ";"), appended to `out`.
bool decode_html_body(std::string_view body, std::string& out) {
  if (!body.empty() && body[0] == '#')
    return brenk_base::entities::decode_numeric_body(body, brenk_base::entities::NoCharacter::Replacement, out);
  auto named = brenk_base::entities::lookup_named(body);
  if (!named) return false;
  out += *named;
  return true;
}

// `text` with HTML's references decoded, into `out` (cleared first).
void decode_html(std::string_view text, std::string& out) {
  const std::size_t n = text.size();
  out.clear();
  std::size_t i = 0;
  for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', i)) {
    out.append(text, i, amp - i);
    std::size_t j = amp + 1;
    while (j < n && body_byte(text[j])) ++j;
    if (j < n && text[j] == ';' && decode_html_body(text.substr(amp + 1, j - amp - 1), out)) {
      i = j + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  out.append(text, i);
}

// An attribute value holding a '&' with its references decoded; the tag's text is left as it is (the list may
// be read again from another copy of the element), so a value that changes goes to the arena.
std::string_view attribute_value(const char* p, std::size_t n, Arena& arena) {
  if (!arena.html) {
    char* at = arena.bytes(n);
    std::memcpy(at, p, n);
    return {at, brenk_base::entities::decode_xml_in_place(at, n)};
  }
  decode_html(std::string_view(p, n), arena.scratch);
  char* at = arena.bytes(arena.scratch.size());
  std::memcpy(at, arena.scratch.data(), arena.scratch.size());
  return {at, arena.scratch.size()};
}

// The attributes of a tag from s[0, n), the text after its name, in the order written; what is
// not an attribute (white space, '/') is passed over, and `slash` set when a '/' is. Returns where
// the tag's '>' is (n when it has none).
std::size_t read_attribute_list(const char* s, std::size_t n, Arena& arena, std::vector<Attribute>& out,
                                bool& slash) {
  std::size_t j = 0;
  while (j < n) {
    char c = s[j];
    if (is_space(c)) {
      ++j;
    } else if (c == '/') {
      slash = true;
      ++j;
    } else if (c == '>') {
      return j;
    } else {
      std::size_t k = name_end<kEndsAttrName>(s, j, n);
      std::string_view name(s + j, k - j);
      j = k;
      while (j < n && is_space(s[j])) ++j;
      std::string_view value;
      if (j < n && s[j] == '=') {
        std::size_t v = j + 1;
        while (v < n && is_space(s[v])) ++v;
        if (v < n && (s[v] == '"' || s[v] == '\'')) {
          bool amp = false;
          std::size_t stop = value_close<true>(s, v + 1, n, s[v], amp);
          value = amp ? attribute_value(s + v + 1, stop - v - 1, arena) : std::string_view(s + v + 1, stop - v - 1);
          j = stop < n ? stop + 1 : n;
        } else {
          j = v;
        }
      }
      if (!name.empty()) out.emplace_back(name, value);
    }
  }
  return n;
}

}  // namespace

// The text being parsed: its bytes are the tree's own, and references are decoded in them in place.
struct ParsedText {
  char* bytes;
  std::size_t n;

  char* data() const { return bytes; }
  std::size_t size() const { return n; }
  char& operator[](std::size_t i) const { return bytes[i]; }
  operator std::string_view() const { return {bytes, n}; }
  std::size_t find(char c, std::size_t from) const { return std::string_view(*this).find(c, from); }
  std::size_t find(std::string_view what, std::size_t from) const { return std::string_view(*this).find(what, from); }
  int compare(std::size_t pos, std::size_t len, std::string_view what) const {
    return std::string_view(*this).compare(pos, len, what);
  }
};

class Parser {
 public:
  Parser(ParsedText text, const Options& options, Arena& arena)
      : s_(text), limit_(options.limit), html_(options.references == References::Html),
        doctype_subset_(options.doctype_subset), feed_(options.tolerance == Tolerance::Feed),
        on_demand_(options.attributes == Attributes::OnDemand), arena_(arena),
        lazy_to_(&arena), recovery_left_(4 * text.size() + 4096) {
    arena.html = html_;
    open_.push_back(Open{0, false});
  }

  // Attribute lists of the elements read before the streamed list opens (which outlive each
  // streamed child) are read into `side` when asked for.
  void set_stream(const StreamPath* where, const std::function<void(const Element&)>* opened,
                  const std::function<void(const Element&)>* each, Arena& side) {
    side.html = html_;
    lazy_to_ = &side;
    // What comes before the list (a part's declarations: styles, list definitions) is mostly
    // elements nobody asks for an attribute, so their lists are read on demand whatever the list's
    // own elements do; a list read either way is the same.
    stream_on_demand_ = on_demand_;
    on_demand_ = true;
    where_ = where;
    opened_ = opened;
    each_ = each;
    searching_ = where && (!where->path.empty() || where->top);
    if (where && !feed_)
      for (std::string_view local : where->repeated) {
        // The table below goes by a name's third byte from the end; a local name holds no ':'.
        if (local.size() < 3 || local.find(':') != std::string_view::npos) continue;
        std::uint8_t& at = repeat_name_[static_cast<unsigned char>(local[local.size() - 3])];
        at = at == 0 && repeated_.size() + 1 < kSeveralNames ? static_cast<std::uint8_t>(repeated_.size() + 1)
                                                              : kSeveralNames;
        repeated_.push_back({local, tail_of(local)});
      }
  }

  // The root's children, in the arena; `saw_element` tells whether one of them is an element.
  Element run() {
    std::size_t i = 0;
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    i_ = i;
    if (feed_) {
      while (step_feed()) {
      }
    } else {
      while (i_ < s_.size() && step()) {
      }
    }
    // Elements still open at the end were not closed by an end tag: none of them is remembered.
    candidates_.clear();
    candidate_depth_ = 0;
    while (open_.size() > 1) pop();
    Element root;
    root.children = close_children(0);
    return root;
  }

  bool saw_element() const { return saw_element_; }

 private:
  // An open element stands in its parent's list in pending_ from its start tag on (its children
  // are set when it closes), so closing it moves nothing.
  struct Open {
    std::size_t first_child;  // where its children start in pending_, just after the element
    bool streaming;           // its children go to the callback instead
  };

  // An element remembered with its content and a copy of its children; its own arena also takes
  // the attribute lists of those children when they are read.
  struct Remembered {
    explicit Remembered(bool html) : arena(std::size_t{4} << 10) {
      arena.html = html;
      arena.keeps_lists = true;
    }
    Arena arena;
    std::string_view content;  // as written, from the end of the start tag through the end tag
    std::span<const Element> children;
    std::size_t depth = 0;  // its place on the stack of open elements
    std::size_t bytes = 0;  // about what it holds
  };
  // What a new element is compared with first, kept side by side: most comparisons fail at once.
  // Plain values, so moving the one just found to the front copies a few words.
  struct Kept {
    std::uint64_t key = 0;  // key_of() its content
    std::uint32_t size = 0;  // at most kMaxRememberedContent
    std::uint32_t slot = 0;  // where in RepeatedName::owned
    std::size_t depth = 0;
    const Remembered* m = nullptr;
  };
  struct RepeatedName {
    std::string_view local;
    std::uint32_t tail = 0;  // tail_of(local)
    std::size_t count = 0;
    // The most recent first; their contents' head_key() side by side, looked through first.
    std::array<std::uint64_t, kRememberedPerName> heads{};
    std::array<Kept, kRememberedPerName> kept;
    std::array<std::unique_ptr<Remembered>, kRememberedPerName> owned;  // in no order
  };
  // An open element to remember when its end tag closes it.
  struct Candidate {
    std::size_t depth;
    std::size_t content_start;
    std::size_t decodes;  // decodes_ when it opened
    std::size_t name;     // in repeated_
  };

  [[gnu::always_inline]] std::span<const Element> close_children(std::size_t first) {
    std::size_t n = pending_.size() - first;
    const Element* kids = arena_.copy(pending_.data() + first, n);
    pending_.resize(first);
    return {kids, n};
  }

  void append(const Element& node) {
    if (open_.back().streaming) [[unlikely]]
      return hand_out(node);
    if (open_.size() == 1 && !node.is_text) saw_element_ = true;
    pending_.push_back(node);
  }

  // The element just placed last in pending_, complete (self-closing or too deep): where
  // append() would have put it.
  [[gnu::always_inline]] void complete_placed() {
    if (open_.back().streaming) [[unlikely]] {
      hand_out(pending_.back());
      pending_.pop_back();
    } else if (open_.size() == 1) {
      saw_element_ = true;
    }
  }

  // A child of the streamed element, complete: given to the callback, then forgotten.
  [[gnu::noinline]] void hand_out(const Element& node) {
    (*each_)(node);
    last_handed_ = hit_for_list_;
    hit_for_list_ = nullptr;
    arena_.rewind(stream_mark_);
    release_read_text();
    if (!retired_.empty()) {
      retired_.clear();  // nothing left refers to them
      retired_bytes_ = 0;
    }
  }

  // Closes the innermost open element. Inside the tree (no path being searched, nothing
  // streamed around it) that is its children's move to the arena; the rest is left to pop_rest().
  [[gnu::always_inline]] void pop() {
    const Open top = open_.back();
    const std::size_t at = top.first_child - 1;  // the element itself
    if (!top.streaming) {
      std::span<const Element> children = close_children(top.first_child);
      pending_[at].children = children;
    }
    open_.pop_back();
    if (searching_ || top.streaming || open_.back().streaming) [[unlikely]]
      return pop_rest(top, at);
    if (open_.size() == 1) saw_element_ = true;
  }

  [[gnu::noinline]] void pop_rest(const Open top, const std::size_t at) {
    // An element of the path closing before the next step was found ends the search, as does
    // the end of the first top-level element; a streamed element keeps no children.
    if (searching_ && (open_.size() <= 1 || (!matched_at_.empty() && open_.size() == matched_at_.back())))
      searching_ = false;
    if (top.streaming) {
      searching_ = false;
      remember_ = false;
    }
    // Complete now, and already in its parent's list, last: as append() would place it.
    if (open_.back().streaming) {
      hand_out(pending_[at]);
      pending_.pop_back();
    } else if (open_.size() == 1) {
      saw_element_ = true;
    }
  }

  // Whether the element starting now, which will have children when `opens`, is the next step
  // of the stream path; true when it is the last step and its children are to be streamed.
  bool stream_step(const Element& e, bool opens) {
    if (!searching_) return false;
    const std::size_t depth = open_.size();  // the element's place on the stack once pushed
    if (depth == 1) {
      if (saw_element_) searching_ = false;  // only inside the first top-level element
      if (where_->top && searching_) {
        searching_ = false;
        return opens;
      }
      return false;
    }
    const std::size_t step = matched_at_.size();
    const bool placed = step > 0 ? depth == matched_at_.back() + 1 : (where_->anywhere || depth == 2);
    if (!placed || local_name(e.name) != where_->path[step]) return false;
    if (!opens) {
      searching_ = false;  // the first of that name has no children
      return false;
    }
    if (step + 1 < where_->path.size()) {
      matched_at_.push_back(depth);
      return false;
    }
    searching_ = false;
    return true;
  }

  void push(const Element& e) {
    pending_.push_back(e);
    open_placed();
  }

  // Opens the element just placed last in pending_.
  [[gnu::always_inline]] void open_placed() {
    if (searching_) [[unlikely]]
      return open_searched();
    open_.push_back(Open{pending_.size(), false});
  }

  [[gnu::noinline]] void open_searched() {
    const bool streaming = stream_step(pending_.back(), true);
    if (streaming && open_.size() > 1 && opened_ && *opened_) {
      // The first top-level element with the children it has completed so far (the open one it
      // holds, and the one just placed, are not among them), for its declarations.
      const std::size_t first = open_[1].first_child;
      const std::size_t end = open_.size() > 2 ? open_[2].first_child - 1 : pending_.size() - 1;
      Element top = pending_[first - 1];
      top.children = {pending_.data() + first, end - first};
      (*opened_)(top);
    }
    open_.push_back(Open{pending_.size(), streaming});
    if (streaming) {
      on_demand_ = stream_on_demand_;
      lazy_to_ = &arena_;  // taken back with each child, as the child itself is
      stream_mark_ = arena_.mark();
      released_ = i_;  // the start tag just read is the last text that must stay
      remember_ = !repeated_.empty();
    }
  }

  // The text of the streamed children handed out so far is never looked at again: its pages go
  // back to the system as the parse moves on, so a large part is not resident whole while its
  // blocks are converted. Views into the text before the streamed element (the names of its
  // ancestors) stay valid; the memory itself stays the string's. Builds that leave all memory to
  // the heap (for a sanitizer) keep the pages.
  void release_read_text() {
#if defined(__linux__) && ZZ_OWN_RANGES
    static const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(s_.data());
    const std::uintptr_t from = (base + released_ + kPage - 1) / kPage * kPage;
    const std::uintptr_t to = (base + i_) / kPage * kPage;
    if (to <= from || to - from < kReleaseStep) return;
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) released_ = to - base;
#endif
  }

  // Decodes the references of s_[from, to) in place; the view of what it became.
  std::string_view decoded(std::size_t from, std::size_t to) {
    char* p = s_.data() + from;
    std::size_t n = to - from;
    if (!std::memchr(p, '&', n)) return {p, n};
    ++decodes_;  // the text as written is gone
    if (!html_) return {p, brenk_base::entities::decode_xml_in_place(p, n)};
    return decoded_html(p, n);
  }

  // The same for HTML's names, decoded beside the text and copied back over it; two names
  // ("nGt", "nLt") are a byte longer than their reference, so a text that grows goes to the
  // arena instead.
  std::string_view decoded_html(char* p, std::size_t n) {
    std::string& out = scratch_;
    decode_html(std::string_view(p, n), out);
    char* at = out.size() <= n ? p : arena_.bytes(out.size());
    std::memcpy(at, out.data(), out.size());
    return {at, out.size()};
  }

  // Skips past the first `what` at or after `from`; false (parsing stops) when there is none.
  bool skip_past(std::string_view what, std::size_t from) {
    std::size_t at = from <= s_.size() ? s_.find(what, from) : std::string::npos;
    if (at == std::string::npos) return false;
    i_ = at + what.size();
    return true;
  }

  Element text_node(std::string_view t) {
    Element e;
    e.name = t;
    e.is_text = true;
    return e;
  }

  [[gnu::always_inline]] bool step() {
    if (s_[i_] != '<') {
      const char* lt = static_cast<const char*>(std::memchr(s_.data() + i_, '<', s_.size() - i_));
      std::size_t end = lt ? static_cast<std::size_t>(lt - s_.data()) : s_.size();
      append(text_node(decoded(i_, end)));
      i_ = end;
      return true;
    }
    // Start tags first, then end tags: the rest of a part's markup is rare.
    const char next = i_ + 1 < s_.size() ? s_[i_ + 1] : '<';
    if (next != '/' && next != '!' && next != '?') [[likely]] {
      start_tag();
      return true;
    }
    if (next == '/') {
      const std::size_t gt = tag_end(s_.data(), i_ + 2, s_.size());
      i_ = gt < s_.size() ? gt + 1 : s_.size();
      if (open_.size() > 1) {
        if (candidate_depth_ == open_.size()) [[unlikely]]
          remember();
        pop();
      }
      return true;
    }
    std::string_view rest(s_.data() + i_, s_.size() - i_);  // i_ is inside the text here
    if (next == '!') {
      if (rest.substr(0, 4) == "<!--") {
        if (rest.size() < 7) return false;
        return skip_past("-->", i_ + 4);
      }
      if (rest.substr(0, 9) == "<![CDATA[") {
        std::size_t start = i_ + 9;
        std::size_t close = s_.find("]]>", start);
        std::size_t stop = close == std::string::npos ? s_.size() : close;
        append(text_node(std::string_view(s_).substr(start, stop - start)));
        if (close == std::string::npos) return false;
        i_ = close + 3;
        return true;
      }
      if (doctype_subset_ && rest.substr(0, 9) == "<!DOCTYPE") {
        std::size_t end = doctype_end(s_, i_);
        if (end == std::string_view::npos) return false;
        i_ = end;
        return true;
      }
      return skip_past(">", i_ + 2);
    }
    return skip_past(">", i_ + 2);  // '?'
  }

  // A start tag: its name, and where it ends (past its '>', or the end of the text). Its
  // attributes are left in the text to be read when asked for; finding the end only needs the
  // quoted values, which are the ones after an '=' (a quote anywhere else is part of a name).
  [[gnu::always_inline]] void start_tag() {
    const std::size_t n = s_.size();
    const char* s = s_.data();
    std::size_t j = name_end<kEndsTagName>(s, i_ + 1, n);
    const std::string_view name(s + i_ + 1, j - i_ - 1);
    const std::size_t attrs_from = j;
    bool self_closing = false;
    if (!on_demand_) {
      // Read with the tag, in one pass over it.
      std::size_t first = attrs_.size();
      std::size_t stop = read_attribute_list(s + attrs_from, n - attrs_from, arena_, attrs_, self_closing);
      i_ = stop < n - attrs_from ? attrs_from + stop + 1 : n;
      std::size_t count = attrs_.size() - first;
      // Made where it stays, in its parent's list.
      Element& e = *::new (static_cast<void*>(pending_.slot())) Element;
      e.name = name;
      if (count) e.set_attributes({arena_.copy(attrs_.data() + first, count), count});
      while (attrs_.size() > first) attrs_.pop_back();  // a few, dropped inline
      add_placed(self_closing);
      return;
    }
    for (;;) {
      // The byte after a name, a value or a '/' is mostly the mark itself (a tag's end): only
      // the rest are searched for.
      if (j < n && s[j] != '/' && s[j] != '>' && s[j] != '=') j = tag_mark(s, j, n);
      if (j >= n) break;
      char c = s[j];
      if (c == '/') {
        self_closing = true;
        ++j;
      } else if (c == '>') {
        ++j;
        break;
      } else {
        std::size_t v = j + 1;
        while (v < n && is_space(s[v])) ++v;
        if (v < n && (s[v] == '"' || s[v] == '\'')) {
          bool amp = false;  // not needed to find the tag's end
          std::size_t stop = value_close<false>(s, v + 1, n, s[v], amp);
          j = stop < n ? stop + 1 : n;
        } else {
          j = v;
        }
      }
    }
    i_ = j;
    const std::size_t raw = j - attrs_from;
    // "<a>" and "<a/>" have none; a tag too long to keep as raw text is read now.
    const bool none = raw == 0 || (raw == 1 && s[attrs_from] == '>') ||
                      (raw == 2 && s[attrs_from] == '/' && s[attrs_from + 1] == '>');
    Element& e = *::new (static_cast<void*>(pending_.slot())) Element;
    e.name = name;
    if (!none) {
      e.arena_ = lazy_to_;
      if (raw <= UINT32_MAX) {
        e.attr_data_ = s + attrs_from;
        e.attr_size_ = static_cast<std::uint32_t>(raw);
        e.raw_ = true;
      } else {
        std::vector<Attribute>& list = attrs_;
        std::size_t first = list.size();
        bool slash = false;
        read_attribute_list(s + attrs_from, raw, *lazy_to_, list, slash);
        std::size_t count = list.size() - first;
        e.set_attributes({lazy_to_->copy(list.data() + first, count), count});
        list.resize(first);
      }
    }
    add_placed(self_closing);
  }

  // A start tag's element, just placed last in pending_: opened, or complete at once when
  // self-closing or too deep.
  [[gnu::always_inline]] void add_placed(bool self_closing) {
    if (self_closing || open_.size() >= limit_) {
      if (searching_) [[unlikely]]
        stream_step(pending_.back(), false);
      complete_placed();
    } else if (remember_ && may_repeat(pending_.back().name)) [[unlikely]] {
      open_repeated();
    } else {
      open_placed();
    }
  }

  // --- Remembered elements (StreamPath::repeated) ---

  // Whether the name may be one to remember, by its third byte from the end: a byte looked up
  // for each element opened ("w:p", "w:r" and "w:t" are passed over at once).
  [[gnu::always_inline]] bool may_repeat(std::string_view name) const {
    return name.size() >= 3 && repeat_name_[static_cast<unsigned char>(name[name.size() - 3])];
  }

  // Which of repeated_ the name (three bytes or longer, may_repeat()) is, or kNotRepeated.
  [[gnu::always_inline]] std::size_t repeated_index(std::string_view name) const {
    const std::size_t one = repeat_name_[static_cast<unsigned char>(name[name.size() - 3])];
    if (one != kSeveralNames) [[likely]]
      return is_repeated(name, one - 1) ? one - 1 : kNotRepeated;
    for (std::size_t k = 0; k < repeated_.size(); ++k)
      if (is_repeated(name, k)) return k;
    return kNotRepeated;
  }
  [[gnu::always_inline]] bool is_repeated(std::string_view name, std::size_t k) const {
    if (repeated_[k].tail != tail_of(name)) return false;  // most names differ in their last three bytes
    const std::string_view local = repeated_[k].local;
    const std::size_t n = local.size(), size = name.size();
    return size >= n && (size == n || name[size - n - 1] == ':') &&
           (n == 3 || same_name({name.data() + size - n, n - 3}, {local.data(), n - 3}));
  }

  // The first kMinRememberedContent bytes at `p` as one word: equal for equal texts, and mostly
  // different for contents that begin with different children.
  static std::uint64_t head_key(const char* p) {
    static_assert(kMinRememberedContent >= 24);
    std::uint64_t a, b, c;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    std::memcpy(&c, p + 16, 8);
    return (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ c;
  }
  // A name's last three bytes as one word (the name is three bytes or longer).
  static std::uint32_t tail_of(std::string_view name) {
    const auto at = [&](std::size_t back) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(name[name.size() - back]));
    };
    return at(3) << 16 | at(2) << 8 | at(1);
  }
  // Whether the `n` bytes at `a` and `b` (n >= 24) are the same. Properties are mostly a few
  // dozen bytes: compared here without a loop, as the first 24 (or 32) bytes and the last 8 (or
  // 32), overlapping, which cover all of them up to kShortContent; longer ones go to the library.
  static bool same_content(const char* a, const char* b, std::size_t n) {
    static_assert(kMinRememberedContent >= 24 && kShortContent <= 64);
    if (n > kShortContent) return std::memcmp(a, b, n) == 0;
    const auto diff = [&](std::size_t i) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      return x ^ y;
    };
    std::uint64_t d = diff(0) | diff(8) | diff(16) | diff(n - 8);
    if (n > 32) d |= diff(24) | diff(n - 32) | diff(n - 24) | diff(n - 16);
    return d == 0;
  }
  // Eight bytes of the `n` at `p` (n >= 24) from its middle, mixed with n: contents with the same
  // head mostly differ there or in their size (their end tag is elsewhere).
  static std::uint64_t key_of(const char* p, std::size_t n) {
    std::uint64_t b;
    std::memcpy(&b, p + n / 2, 8);
    return b ^ n;
  }

  // The element just placed last in pending_, whose content starts at i_: given the children of
  // a remembered one with the same content, or opened as a candidate to remember.
  [[gnu::noinline]] void open_repeated() {
    // An element closed at once (empty properties) is too short to remember.
    if (i_ + 1 < s_.size() && s_[i_] == '<' && s_[i_ + 1] == '/') return open_placed();
    const std::size_t k = repeated_index(pending_.back().name);
    if (k == kNotRepeated) return open_placed();
    if (s_.size() - i_ >= kMinRememberedContent && took_remembered(repeated_[k])) return;
    open_candidate(k);
  }

  // Whether the element just placed, whose content starts at i_ (kMinRememberedContent bytes or
  // more left), took the children of one of kept's with the same content; if so it is complete.
  [[gnu::always_inline]] bool took_remembered(RepeatedName& kept) {
    const char* at = s_.data() + i_;
    const std::size_t left = s_.size() - i_;
    const std::size_t depth = open_.size() + 1;  // its place once opened
    const std::uint64_t head = head_key(at);
    for (std::size_t r = 0, n = kept.count; r < n; ++r) {
      if (kept.heads[r] != head) [[likely]]
        continue;
      const Kept& c = kept.kept[r];
      if (c.depth != depth || c.size > left) continue;
      if (c.size > kShortContent && key_of(at, c.size) != c.key) continue;  // before a long compare
      if (!same_content(at, c.m->content.data(), c.size)) continue;
      // Parsed, the same bytes would give the same children and end at the same place.
      pending_.back().children = c.m->children;
      i_ += c.size;
      if (open_.back().streaming) {  // a child of the list itself
        pending_.back().repeats_previous = last_handed_ == c.m;
        hit_for_list_ = c.m;
      }
      if (r > 0) {  // the most recent first
        const Kept hit = c;
        for (std::size_t j = r; j > 0; --j) {
          kept.kept[j] = kept.kept[j - 1];
          kept.heads[j] = kept.heads[j - 1];
        }
        kept.kept[0] = hit;
        kept.heads[0] = head;
      }
      complete_placed();
      return true;
    }
    return false;
  }

  // The element just placed, of repeated_[k], opened as a candidate to remember.
  [[gnu::noinline]] void open_candidate(std::size_t k) {
    const std::size_t depth = open_.size() + 1;
    open_placed();
    candidates_.push_back(Candidate{depth, i_, decodes_, k});
    candidate_depth_ = depth;
  }

  // The innermost open element, a candidate, is closed by the end tag just read: remembered, with
  // a copy of its children, unless its text was changed by decoding or is too long.
  [[gnu::noinline]] void remember() {
    const Candidate c = candidates_.back();
    candidates_.pop_back();
    candidate_depth_ = candidates_.empty() ? 0 : candidates_.back().depth;
    const std::size_t size = i_ - c.content_start;
    if (c.decodes != decodes_ || size < kMinRememberedContent || size > kMaxRememberedContent ||
        retired_bytes_ > kMaxRetiredBytes)
      return;
    auto m = std::make_unique<Remembered>(html_);
    char* content = m->arena.bytes(size);
    std::memcpy(content, s_.data() + c.content_start, size);
    m->content = {content, size};
    m->depth = c.depth;
    const std::size_t first = open_.back().first_child;
    m->children = copy_nodes(*m, s_.data() + c.content_start, pending_.data() + first, pending_.size() - first);
    RepeatedName& kept = repeated_[c.name];
    std::uint32_t slot;
    if (kept.count == kRememberedPerName) {
      slot = kept.kept[kRememberedPerName - 1].slot;
      std::unique_ptr<Remembered>& last = kept.owned[slot];
      last_handed_ = nullptr;  // its memory may be another's after the next child
      retired_bytes_ += last->bytes;
      retired_.push_back(std::move(last));
    } else {
      slot = static_cast<std::uint32_t>(kept.count++);
    }
    for (std::size_t j = kept.count - 1; j > 0; --j) {
      kept.kept[j] = kept.kept[j - 1];
      kept.heads[j] = kept.heads[j - 1];
    }
    kept.heads[0] = head_key(m->content.data());
    kept.kept[0] = Kept{key_of(m->content.data(), size), static_cast<std::uint32_t>(size), slot, c.depth, m.get()};
    kept.owned[slot] = std::move(m);
  }

  // A copy of the `n` nodes at `from` and all below them, in m's arena: views into the content
  // as it lies in the text at `text` point into m's copy of it, other views are copied too.
  std::span<const Element> copy_nodes(Remembered& m, const char* text, const Element* from, std::size_t n) {
    Arena& a = m.arena;
    const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(text);
    const std::uintptr_t hi = lo + m.content.size();
    auto view = [&](const char* p, std::size_t size) -> const char* {
      const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
      if (at >= lo && at <= hi && size <= hi - at) return m.content.data() + (at - lo);
      if (size == 0) return nullptr;
      char* copy = a.bytes(size);
      std::memcpy(copy, p, size);
      return copy;
    };
    auto text_view = [&](std::string_view v) { return std::string_view(view(v.data(), v.size()), v.size()); };
    Element* out = a.copy(from, n);
    std::size_t nodes = n;
    std::vector<std::pair<Element*, std::size_t>>& work = copy_work_;
    work.assign(1, {out, n});
    while (!work.empty()) {
      auto [list, count] = work.back();
      work.pop_back();
      for (std::size_t i = 0; i < count; ++i) {
        Element& e = list[i];
        e.name = text_view(e.name);
        if (e.raw_) {
          // Left unread: its list is read into m's arena when asked for, and kept there.
          e.attr_data_ = view(static_cast<const char*>(e.attr_data_), e.attr_size_);
        } else if (e.attr_size_) {
          Attribute* attrs = a.copy(static_cast<const Attribute*>(e.attr_data_), e.attr_size_);
          for (std::uint32_t k = 0; k < e.attr_size_; ++k)
            attrs[k] = {text_view(attrs[k].first), text_view(attrs[k].second)};
          e.attr_data_ = attrs;
        }
        e.arena_ = &a;  // where its list goes when it is read
        if (!e.children.empty()) {
          Element* kids = a.copy(e.children.data(), e.children.size());
          e.children = {kids, e.children.size()};
          nodes += e.children.size();
          work.emplace_back(kids, e.children.size());
        }
      }
    }
    m.bytes = m.content.size() + nodes * sizeof(Element);
    return {out, n};
  }

  // --- Feed tolerance ---

  bool starts(std::string_view p) const { return std::string_view(s_).substr(i_, p.size()) == p; }

  // Moves past the next `marker` searched from i_ itself; false (and to the end) when none.
  bool skip_past_here(std::string_view marker) {
    std::size_t at = s_.find(marker, i_);
    if (at == std::string::npos) {
      i_ = s_.size();
      return false;
    }
    i_ = at + marker.size();
    return true;
  }

  bool white_at(std::size_t p, std::size_t* len) const {
    return brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s_, p, len));
  }

  void skip_white() {
    std::size_t n;
    while (i_ < s_.size() && white_at(i_, &n)) i_ += n;
  }

  std::string_view read_name() {
    std::size_t start = i_;
    std::size_t n;
    while (i_ < s_.size() && s_[i_] != '/' && s_[i_] != '>' && !white_at(i_, &n)) i_ += n;
    return std::string_view(s_).substr(start, i_ - start);
  }

  // One construct of feed markup; false when reading stops.
  bool step_feed() {
    const std::size_t n = s_.size();
    if (open_.size() == 1) {  // between top-level elements
      if (i_ >= n) return false;
      if (s_[i_] != '<') {
        const char* lt = static_cast<const char*>(std::memchr(s_.data() + i_, '<', n - i_));
        i_ = lt ? static_cast<std::size_t>(lt - s_.data()) : n;
        return true;
      }
      if (starts("<!--")) return skip_past_here("-->");
      if (starts("<?")) return skip_past_here("?>");
      if (starts("<!")) return skip_past_here(">");
      return feed_element();
    }
    // Content of the innermost open element; the end of the text closes them all.
    const char* lt = i_ < n ? static_cast<const char*>(std::memchr(s_.data() + i_, '<', n - i_)) : nullptr;
    std::size_t stop = lt ? static_cast<std::size_t>(lt - s_.data()) : n;
    if (stop > i_) append(text_node(decoded(i_, stop)));
    i_ = stop;
    if (!lt) {
      pop();
      return true;
    }
    if (starts("</")) {
      i_ += 2;
      read_name();
      skip_past_here(">");
      pop();
    } else if (starts("<?")) {
      skip_past_here("?>");
    } else if (starts("<!--")) {
      skip_past_here("-->");
    } else if (starts("<!")) {
      skip_past_here(">");
    } else {
      feed_element();
    }
    return true;
  }

  // The element whose tag starts at i_, opened when content follows; false when its tag has no
  // name (it is skipped).
  bool feed_element() {
    ++i_;
    Element e;
    e.name = read_name();
    if (e.name.empty()) {
      skip_past_here(">");
      return false;
    }
    std::size_t first_attr = attrs_.size();
    const bool has_content = feed_attributes();
    std::size_t count = attrs_.size() - first_attr;
    e.set_attributes({arena_.copy(attrs_.data() + first_attr, count), count});
    attrs_.resize(first_attr);
    if (has_content && open_.size() < limit_) push(e);
    else append(e);
    return true;
  }

  // The attribute area; true when content follows.
  bool feed_attributes() {
    std::size_t n;
    while (true) {
      skip_white();
      if (i_ >= s_.size()) return false;
      char c = s_[i_];
      if (c == '/') {
        skip_past_here(">");
        return false;
      }
      if (c == '>') {
        ++i_;
        return true;
      }
      if (c == '=') {
        ++i_;
        continue;
      }
      std::size_t start = i_;
      while (i_ < s_.size() && s_[i_] != '/' && s_[i_] != '=' && s_[i_] != '>' && !white_at(i_, &n)) i_ += n;
      std::string_view key = std::string_view(s_).substr(start, i_ - start);
      skip_white();
      std::string_view value;
      if (i_ < s_.size() && s_[i_] == '=') {
        ++i_;
        skip_white();
        if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
          char q = s_[i_];
          std::size_t close = value_end(i_ + 1, q);
          std::size_t stop = close == std::string::npos ? s_.size() : close;
          value = decoded(i_ + 1, stop);
          i_ = close == std::string::npos ? s_.size() : close + 1;
        }
      }
      attrs_.emplace_back(key, value);
    }
  }

  // Where a tag may go on after an attribute value: well-formed markup has white space, the
  // tag's end or the end of the input there.
  bool ends_value(std::size_t p) const {
    if (p >= s_.size()) return true;
    char c = s_[p];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '?';
  }

  // The closing quote of a value opened just before `from`. Feed lists put raw HTML with quoted
  // attributes of its own into attribute values ("by <a href="u">B</a>."): when the first quote
  // is followed by more name characters and the value holds a '<', the value is read again with
  // the quotes inside its tags paired, so the attribute ends where its writer meant and the rest
  // of the document is not read as the tag's leftovers.
  std::size_t value_end(std::size_t from, char q) {
    std::size_t close = s_.find(q, from);
    if (close == std::string::npos || ends_value(close + 1)) return close;
    if (std::string_view(s_).substr(from, close - from).find('<') == std::string_view::npos) return close;
    std::size_t p = from;
    // Each second reading is charged to one allowance for the input, so broken values cannot
    // make the scan quadratic; once spent, values end at their first quote.
    for (; p < s_.size() && recovery_left_ > 0; --recovery_left_) {
      char c = s_[p];
      if (c == q) return ends_value(p + 1) ? p : close;
      if (c == '<' && p + 1 < s_.size() && (s_[p + 1] == '/' || std::isalpha(static_cast<unsigned char>(s_[p + 1])))) {
        // An embedded tag: up to its '>', quoted parts skipped whole.
        ++p;
        while (p < s_.size() && s_[p] != '>' && s_[p] != '<' && recovery_left_ > 0) {
          if (s_[p] == '"' || s_[p] == '\'') {
            // Searched no further than the allowance reaches.
            std::size_t end = std::string_view(s_).substr(0, p + std::min(recovery_left_, s_.size() - p)).find(s_[p], p + 1);
            if (end == std::string_view::npos) return close;
            recovery_left_ -= end - p;
            p = end;
          }
          ++p;
          --recovery_left_;
        }
        if (p >= s_.size() || s_[p] == '<' || recovery_left_ == 0) return close;
      }
      ++p;
    }
    return close;
  }

  ParsedText s_;
  std::size_t limit_;
  bool html_;
  bool doctype_subset_;
  bool feed_;
  bool on_demand_;
  bool stream_on_demand_ = true;  // how the streamed list's elements have their attributes read
  Arena& arena_;
  Arena* lazy_to_;  // where elements read now have their attribute lists read
  std::size_t recovery_left_;  // bytes second readings of feed values may scan
  std::string scratch_;  // a text decoded with HTML's names, before it goes back
  std::size_t i_ = 0;
  // A stack of plain values whose every push stays inline (a node is added for each tag and
  // text of a part, an open element for each start tag).
  template <class T>
  class Stack {
   public:
    Stack() = default;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    ~Stack() { ::operator delete(items_); }
    std::size_t size() const { return size_; }
    T* data() { return items_; }
    T& operator[](std::size_t i) { return items_[i]; }
    [[gnu::always_inline]] void push_back(const T& e) {
      if (size_ == capacity_) [[unlikely]]
        grow();
      ::new (static_cast<void*>(items_ + size_++)) T(e);
    }
    void pop_back() { --size_; }
    T& back() { return items_[size_ - 1]; }
    // Room for one more item, counted in: the caller constructs it there.
    [[gnu::always_inline]] T* slot() {
      if (size_ == capacity_) [[unlikely]]
        grow();
      return items_ + size_++;
    }
    void resize(std::size_t n) { size_ = n; }  // only ever shorter

   private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    // Doubled; the room past the items is left untouched (a part's long list of top-level children
    // waits here until its element closes).
    [[gnu::noinline]] void grow() {
      const std::size_t capacity = std::max<std::size_t>(64, 2 * capacity_);
      auto* items = static_cast<T*>(::operator new(capacity * sizeof(T)));
      if (size_) std::memcpy(static_cast<void*>(items), items_, size_ * sizeof(T));
      ::operator delete(items_);
      items_ = items;
      capacity_ = capacity;
    }
    T* items_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
  };
  // Children of the open elements, innermost last.
  using Pending = Stack<Element>;
  Pending pending_;
  Stack<Open> open_;
  std::vector<Attribute> attrs_;
  const StreamPath* where_ = nullptr;
  const std::function<void(const Element&)>* opened_ = nullptr;
  const std::function<void(const Element&)>* each_ = nullptr;
  bool searching_ = false;
  std::vector<std::size_t> matched_at_;  // stack depths of the path's elements found so far
  Arena::Mark stream_mark_{};
  std::size_t released_ = 0;  // text before this offset (from the streamed element on) is gone
  bool saw_element_ = false;

  std::vector<RepeatedName> repeated_;
  // By the third byte from the end of a name: 1 + the index in repeated_ of the one name to
  // remember that has it there, kSeveralNames when more have it, 0 when none.
  std::array<std::uint8_t, 256> repeat_name_{};
  bool remember_ = false;  // inside the streamed list, with names to remember
  std::vector<Candidate> candidates_;
  std::size_t candidate_depth_ = 0;  // the innermost candidate's place, 0 when none
  std::size_t decodes_ = 0;  // texts decoded in place so far
  // Copies pushed out of the kept ones, still referred to from the streamed child being read.
  std::vector<std::unique_ptr<Remembered>> retired_;
  std::size_t retired_bytes_ = 0;
  std::vector<std::pair<Element*, std::size_t>> copy_work_;
  // The remembered element whose children the list's child being read took (if it took any),
  // and the one the child handed out last took.
  const Remembered* hit_for_list_ = nullptr;
  const Remembered* last_handed_ = nullptr;
};

Tree::Tree() : root_(&kEmptyRoot) {}
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;
Tree::~Tree() = default;

const Element* Tree::document_element() const {
  for (const Element& n : root_->children)
    if (!n.is_text) return &n;
  return nullptr;
}

struct TreeBuilder {
  static Tree build(std::string text, const Options& options, const StreamPath* where,
                    const std::function<void(const Element&)>* opened,
                    const std::function<void(const Element&)>* each, bool* saw_element) {
    Tree tree;
    tree.text_ = std::make_unique<std::string>(std::move(text));
    run(tree, ParsedText{tree.text_->data(), tree.text_->size()}, options, where, opened, each, saw_element);
    return tree;
  }

  static Tree build(OwnedText text, const Options& options, const StreamPath* where,
                    const std::function<void(const Element&)>* opened,
                    const std::function<void(const Element&)>* each, bool* saw_element) {
    Tree tree;
    tree.owned_ = std::move(text);
    if (tree.owned_.data() == nullptr) tree.owned_.resize(0);  // a buffer to point into, even when empty
    run(tree, ParsedText{tree.owned_.data(), tree.owned_.size()}, options, where, opened, each, saw_element);
    return tree;
  }

 private:
  static void run(Tree& tree, ParsedText text, const Options& options, const StreamPath* where,
                  const std::function<void(const Element&)>* opened,
                  const std::function<void(const Element&)>* each, bool* saw_element) {
    tree.arena_ = std::make_unique<Arena>();
    Parser parser(text, options, *tree.arena_);
    if (each) {
      tree.side_ = std::make_unique<Arena>();
      parser.set_stream(where, opened, each, *tree.side_);
    }
    Element root = parser.run();
    if (saw_element) *saw_element = parser.saw_element();
    tree.root_ = tree.arena_->copy(&root, 1);
  }
};

Tree parse(std::string text, const Options& options) {
  return TreeBuilder::build(std::move(text), options, nullptr, nullptr, nullptr, nullptr);
}

Tree parse_tolerant(std::string text, std::size_t limit) { return parse(std::move(text), Options{limit}); }

Tree parse(std::string text, std::size_t limit) { return parse_tolerant(std::move(text), limit); }

Tree parse(OwnedText text, const Options& options) {
  return TreeBuilder::build(std::move(text), options, nullptr, nullptr, nullptr, nullptr);
}

Tree parse(OwnedText text, std::size_t limit) { return parse(std::move(text), Options{limit}); }

namespace {

// The parts of a package come as an owned buffer, other callers' texts as strings: one walk.
template <class Text>
bool stream_children(Text text, std::size_t limit, const StreamPath& where,
                     const std::function<void(const Element&)>& opened,
                     const std::function<void(const Element&)>& each, Attributes attributes) {
  bool saw = false;
  Options options{limit};
  options.attributes = attributes;
  TreeBuilder::build(std::move(text), options, &where, &opened, &each, &saw);
  return saw;
}

}  // namespace

bool for_each_child_of(std::string text, std::size_t limit, const StreamPath& where,
                       const std::function<void(const Element&)>& opened,
                       const std::function<void(const Element&)>& each, Attributes attributes) {
  return stream_children(std::move(text), limit, where, opened, each, attributes);
}

bool for_each_child_of(OwnedText text, std::size_t limit, const StreamPath& where,
                       const std::function<void(const Element&)>& opened,
                       const std::function<void(const Element&)>& each, Attributes attributes) {
  return stream_children(std::move(text), limit, where, opened, each, attributes);
}

Builder::Builder() : open_{Open{{}, 0, 0}} { tree_.arena_ = std::make_unique<Arena>(); }
Builder::~Builder() = default;

std::string_view Builder::keep(std::string_view bytes) {
  if (bytes.empty()) return {};
  char* at = tree_.arena_->bytes(bytes.size());
  std::memcpy(at, bytes.data(), bytes.size());
  return {at, bytes.size()};
}

void Builder::open(std::string_view name) {
  Element e;
  e.name = keep(name);
  open_.push_back(Open{e, pending_.size(), attributes_.size()});
}

void Builder::attribute(std::string_view name, std::string_view value) {
  attributes_.emplace_back(keep(name), keep(value));
}

void Builder::text(std::string_view text) {
  Element e;
  e.name = keep(text);
  e.is_text = true;
  pending_.push_back(e);
}

void Builder::close() {
  if (open_.size() < 2) return;
  Open top = open_.back();
  open_.pop_back();
  Arena& arena = *tree_.arena_;
  std::size_t na = attributes_.size() - top.first_attribute;
  top.element.set_attributes({arena.copy(attributes_.data() + top.first_attribute, na), na});
  attributes_.resize(top.first_attribute);
  std::size_t nc = pending_.size() - top.first_child;
  top.element.children = {arena.copy(pending_.data() + top.first_child, nc), nc};
  pending_.resize(top.first_child);
  pending_.push_back(top.element);
}

Tree Builder::finish() {
  while (open_.size() > 1) close();
  Element root;
  root.children = {tree_.arena_->copy(pending_.data(), pending_.size()), pending_.size()};
  pending_.clear();
  tree_.root_ = tree_.arena_->copy(&root, 1);
  return std::move(tree_);
}

bool has_element(std::string_view s) {
  std::size_t i = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  // The same steps as the parser's, up to the first start tag.
  auto past = [&](std::string_view what, std::size_t from) {
    std::size_t at = s.find(what, from);
    if (at == std::string_view::npos) return false;
    i = at + what.size();
    return true;
  };
  while (i < s.size()) {
    i = s.find('<', i);
    if (i == std::string_view::npos) return false;
    std::string_view rest = s.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      if (rest.size() < 7 || !past("-->", i + 4)) return false;
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      if (!past("]]>", i + 9)) return false;
    } else if (rest.substr(0, 2) == "<?" || rest.substr(0, 2) == "<!") {
      if (!past(">", i + 2)) return false;
    } else if (rest.substr(0, 2) == "</") {
      if (!past(">", i + 2)) return false;
    } else {
      return true;
    }
  }
  return false;
}

std::size_t doctype_end(std::string_view s, std::size_t start) {
  bool subset = false;
  for (std::size_t i = start + 2; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    } else if (c == '[') {
      subset = true;
    } else if (c == ']') {
      subset = false;
    } else if (c == '>' && !subset) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

namespace {

// Whether `s` holds a ':' (a local name never does, so such a name matches nothing). Names up to
// sixteen bytes are tested as two overlapping words.
bool holds_colon(std::string_view s) {
  const std::size_t n = s.size();
  if (n >= 8 && n <= 16) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull, kColons = kOnes * ':';
    std::uint64_t head, tail;
    std::memcpy(&head, s.data(), 8);
    std::memcpy(&tail, s.data() + n - 8, 8);
    head ^= kColons;
    tail ^= kColons;
    return (((head - kOnes) & ~head) | ((tail - kOnes) & ~tail)) & kHighs;
  }
  for (char c : s)
    if (c == ':') return true;
  return false;
}

// Whether the `n` bytes at `a` and `b` are equal; names of four to sixteen bytes are compared as
// two overlapping words each.
bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b1, b + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + n - 4, 4);
    std::memcpy(&b1, b + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// has_local_name() without its test of `local` for a ':', which callers make once a name matches.
inline bool ends_in_local(std::string_view qualified, std::string_view local) {
  const std::size_t n = local.size();
  if (qualified.size() < n || (qualified.size() > n && qualified[qualified.size() - n - 1] != ':')) return false;
  return same_bytes(qualified.data() + qualified.size() - n, local.data(), n);
}

}  // namespace

std::string_view Element::local() const { return local_name(name); }

std::vector<const Element*> Element::elements() const {
  std::vector<const Element*> out;
  for (const Element& n : children)
    if (!n.is_text) out.push_back(&n);
  return out;
}

// A `local` holding a ':' matches nothing: it is looked at only once a name ends in it, which
// most calls never reach.
const Element* Element::child(std::string_view local) const {
  for (const Element& n : children)
    if (!n.is_text && ends_in_local(n.name, local)) return holds_colon(local) ? nullptr : &n;
  return nullptr;
}

const Element* Element::descendant(std::string_view local) const {
  if (holds_colon(local)) return nullptr;
  std::vector<std::pair<const Element*, std::size_t>> work{{this, 0}};
  while (!work.empty()) {
    auto& [el, i] = work.back();
    if (i == el->children.size()) {
      work.pop_back();
      continue;
    }
    const Element& c = el->children[i++];
    if (c.is_text) continue;
    if (ends_in_local(c.name, local)) return &c;
    work.emplace_back(&c, 0);
  }
  return nullptr;
}

std::span<const Attribute> Element::read_attributes() const {
  Arena& arena = *arena_;
  std::span<const Attribute>* kept = nullptr;
  if (arena.keeps_lists) {
    auto [at, fresh] = arena.lists.try_emplace(this);
    if (!fresh) return at->second;
    kept = &at->second;
  }
  std::vector<Attribute>& list = arena.attrs;
  list.clear();
  bool slash = false;
  read_attribute_list(static_cast<const char*>(attr_data_), attr_size_, arena, list, slash);
  const std::span<const Attribute> read(arena.copy(list.data(), list.size()), list.size());
  if (kept) return *kept = read;
  attr_data_ = read.data();
  attr_size_ = static_cast<std::uint32_t>(read.size());
  raw_ = false;
  return read;
}

std::optional<std::string_view> Element::attr(std::string_view local) const {
  for (const auto& [k, v] : attributes())
    if (ends_in_local(k, local)) {
      if (holds_colon(local)) return std::nullopt;
      return v;
    }
  return std::nullopt;
}

std::optional<std::string_view> Element::attr_qualified(std::string_view qualified, std::string_view local) const {
  for (const auto& [k, v] : attributes())
    if (k == qualified) return v;
  return attr(local);
}

bool Element::may_mention(std::string_view word) const {
  if (!raw_) return true;
  std::string_view tag(static_cast<const char*>(attr_data_), attr_size_);
  return tag.find('&') != std::string_view::npos || tag.find(word) != std::string_view::npos;
}

void Element::collect_text(std::string& out) const {
  if (is_text) {
    out += name;
    return;
  }
  std::vector<std::pair<const Element*, std::size_t>> work{{this, 0}};
  while (!work.empty()) {
    auto& [el, i] = work.back();
    if (i == el->children.size()) {
      work.pop_back();
      continue;
    }
    const Element& n = el->children[i++];
    if (n.is_text) out += n.name;
    else work.emplace_back(&n, 0);
  }
}

std::string Element::text() const {
  std::string out;
  collect_text(out);
  return out;
}

std::optional<std::string_view> slice_str(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size()) return std::nullopt;
  std::string_view s = text.substr(start, end - start);
  if (brenk_base::utf8::validate(s)) return std::nullopt;
  return s;
}

}  // namespace brenk_readers::xml
