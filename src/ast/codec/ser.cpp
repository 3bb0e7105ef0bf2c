// Writing the JSON form: a single pass appending fixed byte sequences, escaped strings and
// numbers to one buffer. Recursion runs under stack growth, so trees of any depth are written.
#include "ast/codec/ser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ast/codec/names.hpp"
#include "ast/own_ranges.hpp"
#include "ast/codec/shortest_double.hpp"
#include "ast/codec/string_lanes.hpp"
#include "base/stack/segment.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brenk_ast::codec::ser {

using namespace brenk_ast::ast;

namespace {

// Per byte: 0 copies it, 1 writes \u00XX, anything else is the letter after the backslash.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// The length of a string whose bytes up to `n` (within its capacity) are already written, set
// without writing them again. libstdc++ has no such call before C++23's resize_and_overwrite; its
// own setter is reached through an explicit instantiation, where access is not checked. Elsewhere
// the bytes are filled first and written over (the string is sized ahead in steps).
#if defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
using SetLength = void (std::string::*)(std::string::size_type);
SetLength string_set_length();
template <SetLength M>
struct RevealSetLength {
  friend SetLength string_set_length() { return M; }
};
template struct RevealSetLength<&std::string::_M_set_length>;
constexpr bool kSetsLength = true;
inline void set_length(std::string& s, std::size_t n) { (s.*string_set_length())(n); }
#else
constexpr bool kSetsLength = false;
inline void set_length(std::string& s, std::size_t n) { s.resize(n); }
#endif

// Appends to the caller's string through a cursor. The cursor runs through the string's
// capacity and the length is set to what was written when the sink goes, so each piece written
// is a bounds check and a copy instead of a call into the string, and no byte is written twice.
class Sink {
 public:
  explicit Sink(std::string& s)
      : s_(s), p_(s.data()), n_(s.size()), end_(kSetsLength ? s.capacity() : s.size()) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { set_length(s_, n_); }

  // Room for `k` bytes at the cursor, which moves past them; the caller fills them.
  [[gnu::always_inline]] char* claim(std::size_t k) {
    if (end_ - n_ < k) [[unlikely]] more(k);
    char* at = p_ + n_;
    n_ += k;
    return at;
  }
  // Whether `k` bytes fit at the cursor without sizing the string further.
  bool fits(std::size_t k) const { return end_ - n_ >= k; }
  // Hands back the last `k` bytes claimed and not written.
  void unclaim(std::size_t k) { n_ -= k; }
  [[gnu::always_inline]] void push_back(char c) { *claim(1) = c; }
  [[gnu::always_inline]] Sink& append(std::string_view v) {
    std::memcpy(claim(v.size()), v.data(), v.size());
    return *this;
  }
  Sink& append_zeros(std::size_t k) {
    std::memset(claim(k), '0', k);
    return *this;
  }
  // Writes the inlines from `it` on that are short clean words, spaces and soft breaks, each but
  // the list's first after a comma, while the room already made lasts; returns the first inline
  // not written.
  const Inline* write_words(const Inline* it, const Inline* end, const Inline* first);

 private:
  // Makes room past the cursor for at least `k` bytes: the capacity doubled when it runs out
  // (and, where the length cannot be set alone, the string sized in steps within it).
  [[gnu::noinline]] void more(std::size_t k) {
    const std::size_t want = n_ + k;
    if (want > s_.capacity()) grow(std::max(want, 2 * s_.capacity()));
    if constexpr (kSetsLength) {
      end_ = s_.capacity();
    } else {
      constexpr std::size_t kStep = std::size_t{16} << 10;
      s_.resize(std::max(want, std::min(s_.capacity(), n_ + kStep)));
      end_ = s_.size();
    }
    p_ = s_.data();
  }

  // Moves what was written into a string of `capacity`, asking for large pages before any of it
  // is written.
  void grow(std::size_t capacity) {
    std::string next;
    next.reserve(capacity);
    brenk_ast::ast::own_ranges::advise_large_pages(next.data(), next.capacity());
    if constexpr (kSetsLength) set_length(s_, n_);
    next.append(s_.data(), n_);
    s_.swap(next);
  }

  std::string& s_;
  char* p_;
  std::size_t n_;
  std::size_t end_;
};

#if defined(__SSE2__)
// Words and the spaces between them are most of a document's nodes. They are written here with
// the cursor in a local that no store through a char pointer can change, so it stays in a
// register; a word of under sixteen bytes kept inside its node is loaded and checked as one
// block (the node is larger than sixteen bytes).
const Inline* Sink::write_words(const Inline* it, const Inline* end, const Inline* first) {
  static_assert(std::is_same_v<std::variant_alternative_t<0, Inline::Variant>, Str>);
  static_assert(std::is_same_v<std::variant_alternative_t<11, Inline::Variant>, Space>);
  static_assert(std::is_same_v<std::variant_alternative_t<12, Inline::Variant>, SoftBreak>);
  static_assert(sizeof(StrText) >= 16);
  constexpr char kOpenStr[] = "{\"t\":\"Str\",\"c\":\"";
  constexpr std::size_t kMostBytes = 1 + 16 + 16 + 2;  // comma, opening, one block, closing
  char* p = p_ + n_;
  char* const limit = p_ + end_;
  for (; it != end && static_cast<std::size_t>(limit - p) >= kMostBytes; ++it) {
    const std::size_t kind = it->v.index();
    if (kind == 0) {
      const StrText& text = std::get_if<0>(&it->v)->text;
      const std::size_t n = text.size();
      const char* in = text.data();
      if (n >= 16 || in != reinterpret_cast<const char*>(&text)) break;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      if (string_special_lanes(v) & ((1u << n) - 1)) break;
      if (it != first) *p++ = ',';
      static_assert(sizeof kOpenStr - 1 == 16);
      std::memcpy(p, kOpenStr, 16);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), v);
      p[16 + n] = '"';
      p[17 + n] = '}';
      p += 18 + n;
    } else if (kind == 11) {
      if (it != first) *p++ = ',';
      static constexpr char kSpace[] = "{\"t\":\"Space\"}";
      static_assert(sizeof kSpace - 1 == 13);
      std::memcpy(p, kSpace, 8);  // two overlapping words
      std::memcpy(p + 5, kSpace + 5, 8);
      p += 13;
    } else if (kind == 12) {
      if (it != first) *p++ = ',';
      static constexpr char kSoftBreak[] = "{\"t\":\"SoftBreak\"}";
      static_assert(sizeof kSoftBreak - 1 == 17);
      std::memcpy(p, kSoftBreak, 8);
      std::memcpy(p + 8, kSoftBreak + 8, 8);
      p[16] = '}';
      p += 17;
    } else {
      break;
    }
  }
  n_ = static_cast<std::size_t>(p - p_);
  return it;
}
#else
const Inline* Sink::write_words(const Inline* it, const Inline*, const Inline*) { return it; }
#endif

void write_string(std::string_view s, Sink& out);
void write_width(double w, Sink& out);
void write_attr(const Attr& a, Sink& out);
void write_target(const Target& t, Sink& out);
void write_caption(const Caption& c, Sink& out);
void write_block(const Block& b, Sink& out);
void write_inline(const Inline& i, Sink& out);
void write_meta(const MetaValue& m, Sink& out);
void write_block_list(const Blocks& bs, Sink& out);
void write_inline_list(const Inlines& is, Sink& out);
void write_meta_map(const MetaMap& m, Sink& out);

template <class Int>
void write_int(Int v, Sink& out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// `{"t":"Tag"}` for a node without content.
template <std::size_t N>
[[gnu::always_inline]] inline void write_unit(const char (&tag)[N], Sink& out) {
  // A tag known here is copied as fixed-size pieces rather than through a call.
  char* p = out.claim(N - 1 + 8);
  std::memcpy(p, "{\"t\":\"", 6);
  std::memcpy(p + 6, tag, N - 1);
  std::memcpy(p + 6 + N - 1, "\"}", 2);
}

void write_unit(std::string_view tag, Sink& out) {
  char* p = out.claim(tag.size() + 8);
  std::memcpy(p, "{\"t\":\"", 6);
  std::memcpy(p + 6, tag.data(), tag.size());
  std::memcpy(p + 6 + tag.size(), "\"}", 2);
}

// `{"t":"Tag","c":` — the caller appends the content and `}`.
template <std::size_t N>
[[gnu::always_inline]] inline void open_node(const char (&tag)[N], Sink& out) {
  char* p = out.claim(N - 1 + 12);
  std::memcpy(p, "{\"t\":\"", 6);
  std::memcpy(p + 6, tag, N - 1);
  std::memcpy(p + 6 + N - 1, "\",\"c\":", 6);
}

void open_node(std::string_view tag, Sink& out) {
  char* p = out.claim(tag.size() + 12);
  std::memcpy(p, "{\"t\":\"", 6);
  std::memcpy(p + 6, tag.data(), tag.size());
  std::memcpy(p + 6 + tag.size(), "\",\"c\":", 6);
}

[[gnu::always_inline]] inline bool copy_clean_short(const char* in, std::size_t n, char* p);
void write_string_checked(std::string_view s, Sink& out);

// Most words are short and need no escape: the node and its string are written with one claim.
void write_str(const Str& n, Sink& out) {
  const std::string_view s = n.text;
  constexpr std::size_t kOpen = 16;  // {"t":"Str","c":"
  const std::size_t k = s.size() + kOpen + 2;
  if (s.size() < 16 && out.fits(k)) {
    char* p = out.claim(k);
    if (copy_clean_short(s.data(), s.size(), p + kOpen)) {
      std::memcpy(p, "{\"t\":\"Str\",\"c\":\"", kOpen);
      p[kOpen + s.size()] = '"';
      p[kOpen + s.size() + 1] = '}';
      return;
    }
    out.unclaim(k);
  }
  open_node("Str", out);
  write_string_checked(s, out);
  out.push_back('}');
}

void wrap_inlines(std::string_view tag, const Inlines& content, Sink& out) {
  open_node(tag, out);
  write_inline_list(content, out);
  out.push_back('}');
}

void write_blocks_list(const std::vector<Blocks>& items, Sink& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.push_back(',');
    write_block_list(items[i], out);
  }
  out.push_back(']');
}

void write_citation(const Citation& c, Sink& out) {
  out.append("{\"citationId\":");
  write_string(c.id, out);
  out.append(",\"citationPrefix\":");
  write_inline_list(c.prefix, out);
  out.append(",\"citationSuffix\":");
  write_inline_list(c.suffix, out);
  out.append(",\"citationMode\":");
  write_unit(names::of(c.mode), out);
  out.append(",\"citationNoteNum\":");
  write_int(c.note_num, out);
  out.append(",\"citationHash\":");
  write_int(c.hash, out);
  out.push_back('}');
}

void write_col_spec(const ColSpec& cs, Sink& out) {
  out.push_back('[');
  write_unit(names::of(cs.align), out);
  out.push_back(',');
  if (!cs.width.width) {
    write_unit("ColWidthDefault", out);
  } else {
    open_node("ColWidth", out);
    double w = *cs.width.width;
    if (std::isfinite(w)) write_width(w, out);
    else out.append("null");
    out.push_back('}');
  }
  out.push_back(']');
}

void write_row(const Row& r, Sink& out) {
  out.push_back('[');
  write_attr(*r.attr, out);
  out.append(",[");
  for (std::size_t i = 0; i < r.cells.size(); ++i) {
    const Cell& c = r.cells[i];
    if (i) out.push_back(',');
    out.push_back('[');
    write_attr(*c.attr, out);
    out.push_back(',');
    write_unit(names::of(c.align), out);
    out.push_back(',');
    write_int(c.row_span, out);
    out.push_back(',');
    write_int(c.col_span, out);
    out.push_back(',');
    write_block_list(c.content, out);
    out.push_back(']');
  }
  out.append("]]");
}

void write_list(const std::vector<Row>& rows, Sink& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out.push_back(',');
    write_row(rows[i], out);
  }
  out.push_back(']');
}

void write_table(const Table& t, Sink& out) {
  out.push_back('[');
  write_attr(t.attr, out);
  out.push_back(',');
  write_caption(t.caption, out);
  out.append(",[");
  for (std::size_t i = 0; i < t.col_specs.size(); ++i) {
    if (i) out.push_back(',');
    write_col_spec(t.col_specs[i], out);
  }
  out.append("],[");
  write_attr(t.head.attr, out);
  out.push_back(',');
  write_list(t.head.rows, out);
  out.append("],[");
  for (std::size_t i = 0; i < t.bodies.size(); ++i) {
    const TableBody& b = t.bodies[i];
    if (i) out.push_back(',');
    out.push_back('[');
    write_attr(b.attr, out);
    out.push_back(',');
    write_int(b.row_head_columns, out);
    out.push_back(',');
    write_list(b.head, out);
    out.push_back(',');
    write_list(b.body, out);
    out.push_back(']');
  }
  out.append("],[");
  write_attr(t.foot.attr, out);
  out.push_back(',');
  write_list(t.foot.rows, out);
  out.append("]]");
}

void write_block_here(const Block& block, Sink& out) {
  std::visit(
      overloaded{
          [&](const Plain& n) { wrap_inlines("Plain", n.content, out); },
          [&](const Para& n) { wrap_inlines("Para", n.content, out); },
          [&](const LineBlock& n) {
            open_node("LineBlock", out);
            out.push_back('[');
            for (std::size_t i = 0; i < n.lines.size(); ++i) {
              if (i) out.push_back(',');
              write_inline_list(n.lines[i], out);
            }
            out.append("]}");
          },
          [&](const CodeBlock& n) {
            open_node("CodeBlock", out);
            out.push_back('[');
            write_attr(*n.attr, out);
            out.push_back(',');
            write_string(n.text, out);
            out.append("]}");
          },
          [&](const RawBlock& n) {
            open_node("RawBlock", out);
            out.push_back('[');
            write_string(n.format(), out);
            out.push_back(',');
            write_string(n.text(), out);
            out.append("]}");
          },
          [&](const BlockQuote& n) {
            open_node("BlockQuote", out);
            write_block_list(n.content, out);
            out.push_back('}');
          },
          [&](const OrderedList& n) {
            open_node("OrderedList", out);
            out.append("[[");
            write_int(n.list_attrs.start, out);
            out.push_back(',');
            write_unit(names::of(n.list_attrs.style), out);
            out.push_back(',');
            write_unit(names::of(n.list_attrs.delim), out);
            out.append("],");
            write_blocks_list(n.items, out);
            out.append("]}");
          },
          [&](const BulletList& n) {
            open_node("BulletList", out);
            write_blocks_list(n.items, out);
            out.push_back('}');
          },
          [&](const DefinitionList& n) {
            open_node("DefinitionList", out);
            out.push_back('[');
            for (std::size_t i = 0; i < n.items.size(); ++i) {
              if (i) out.push_back(',');
              out.push_back('[');
              write_inline_list(n.items[i].term, out);
              out.push_back(',');
              write_blocks_list(n.items[i].definitions, out);
              out.push_back(']');
            }
            out.append("]}");
          },
          [&](const Header& n) {
            open_node("Header", out);
            out.push_back('[');
            write_int(n.level, out);
            out.push_back(',');
            write_attr(*n.attr, out);
            out.push_back(',');
            write_inline_list(n.content, out);
            out.append("]}");
          },
          [&](const HorizontalRule&) { write_unit("HorizontalRule", out); },
          [&](const TableBlock& n) {
            open_node("Table", out);
            write_table(*n.table, out);
            out.push_back('}');
          },
          [&](const Figure& n) {
            open_node("Figure", out);
            out.push_back('[');
            write_attr(*n.attr, out);
            out.push_back(',');
            write_caption(*n.caption, out);
            out.push_back(',');
            write_block_list(n.content, out);
            out.append("]}");
          },
          [&](const Div& n) {
            open_node("Div", out);
            out.push_back('[');
            write_attr(*n.attr, out);
            out.push_back(',');
            write_block_list(n.content, out);
            out.append("]}");
          },
      },
      block.v);
}

void write_link_like(std::string_view tag, const Attr& a, const Inlines& content, const Target& t,
                     Sink& out) {
  open_node(tag, out);
  out.push_back('[');
  write_attr(a, out);
  out.push_back(',');
  write_inline_list(content, out);
  out.push_back(',');
  write_target(t, out);
  out.append("]}");
}

void write_inline_here(const Inline& inl, Sink& out) {
  std::visit(
      overloaded{
          [&](const Str& n) { write_str(n, out); },
          [&](const Emph& n) { wrap_inlines("Emph", n.content, out); },
          [&](const Underline& n) { wrap_inlines("Underline", n.content, out); },
          [&](const Strong& n) { wrap_inlines("Strong", n.content, out); },
          [&](const Strikeout& n) { wrap_inlines("Strikeout", n.content, out); },
          [&](const Superscript& n) { wrap_inlines("Superscript", n.content, out); },
          [&](const Subscript& n) { wrap_inlines("Subscript", n.content, out); },
          [&](const SmallCaps& n) { wrap_inlines("SmallCaps", n.content, out); },
          [&](const Quoted& n) {
            open_node("Quoted", out);
            out.push_back('[');
            write_unit(n.quote_type == QuoteType::SingleQuote ? "SingleQuote" : "DoubleQuote", out);
            out.push_back(',');
            write_inline_list(n.content, out);
            out.append("]}");
          },
          [&](const Cite& n) {
            open_node("Cite", out);
            out.append("[[");
            for (std::size_t i = 0; i < n.citations().size(); ++i) {
              if (i) out.push_back(',');
              write_citation(n.citations()[i], out);
            }
            out.append("],");
            write_inline_list(n.content, out);
            out.append("]}");
          },
          [&](const Code& n) {
            open_node("Code", out);
            out.push_back('[');
            write_attr(n.attr(), out);
            out.push_back(',');
            write_string(n.text(), out);
            out.append("]}");
          },
          [&](const Space&) { write_unit("Space", out); },
          [&](const SoftBreak&) { write_unit("SoftBreak", out); },
          [&](const LineBreak&) { write_unit("LineBreak", out); },
          [&](const Math& n) {
            open_node("Math", out);
            out.push_back('[');
            write_unit(n.math_type() == MathType::InlineMath ? "InlineMath" : "DisplayMath", out);
            out.push_back(',');
            write_string(n.text(), out);
            out.append("]}");
          },
          [&](const RawInline& n) {
            open_node("RawInline", out);
            out.push_back('[');
            write_string(n.format(), out);
            out.push_back(',');
            write_string(n.text(), out);
            out.append("]}");
          },
          [&](const Link& n) { write_link_like("Link", n.attr(), n.content, n.target(), out); },
          [&](const Image& n) { write_link_like("Image", n.attr(), n.content, n.target(), out); },
          [&](const Note& n) {
            open_node("Note", out);
            write_block_list(n.content, out);
            out.push_back('}');
          },
          [&](const Span& n) {
            open_node("Span", out);
            out.push_back('[');
            write_attr(*n.attr, out);
            out.push_back(',');
            write_inline_list(n.content, out);
            out.append("]}");
          },
      },
      inl.v);
}

void write_meta_here(const MetaValue& m, Sink& out) {
  switch (m.kind()) {
    case MetaValue::kMap:
      open_node("MetaMap", out);
      write_meta_map(*m.map(), out);
      break;
    case MetaValue::kList: {
      open_node("MetaList", out);
      const MetaList& l = *m.list();
      out.push_back('[');
      for (std::size_t i = 0; i < l.size(); ++i) {
        if (i) out.push_back(',');
        write_meta(l[i], out);
      }
      out.push_back(']');
      break;
    }
    case MetaValue::kBool:
      open_node("MetaBool", out);
      out.append(*m.boolean_value() ? "true" : "false");
      break;
    case MetaValue::kString:
      open_node("MetaString", out);
      write_string(*m.string_value(), out);
      break;
    case MetaValue::kInlines:
      open_node("MetaInlines", out);
      write_inline_list(*m.inlines(), out);
      break;
    case MetaValue::kBlocks:
      open_node("MetaBlocks", out);
      write_block_list(*m.blocks(), out);
      break;
  }
  out.push_back('}');
}

// Writes the escape of a byte that needs one.
void write_escape(unsigned char c, Sink& out) {
  const char e = kEscapes[c];
  if (e == 1) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    out.append(std::string_view(u, 6));
  } else {
    char* p = out.claim(2);
    p[0] = '\\';
    p[1] = e;
  }
}

#if defined(__SSE2__)
// The lanes of `v` whose bytes need escaping (a control byte, '"' or '\\').
inline unsigned escape_lanes(__m128i v) { return string_special_lanes(v); }
#endif

// Copies the bytes of `in` up to the first one that needs escaping to `p`; returns how many.
std::size_t copy_clean(const char* in, std::size_t n, char* p) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    if (const unsigned mask = escape_lanes(v)) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
      return i + k;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
  }
#endif
  for (; i < n; ++i) {
    const char c = in[i];
    if (kEscapes[static_cast<unsigned char>(c)]) break;
    p[i] = c;
  }
  return i;
}


template <class Word>
Word load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Copies a string of under sixteen bytes to `p` if none of its bytes needs escaping. Its
// bytes are read as two words that may overlap (the first, middle and last byte below four).
[[gnu::always_inline]] inline bool copy_clean_short(const char* in, std::size_t n, char* p) {
  if (n >= 8) {
    const auto a = load<std::uint64_t>(in);
    const auto z = load<std::uint64_t>(in + n - 8);
#if defined(__SSE2__)
    if (escape_lanes(_mm_set_epi64x(static_cast<long long>(z), static_cast<long long>(a)))) return false;
#else
    for (std::size_t i = 0; i < n; ++i)
      if (kEscapes[static_cast<unsigned char>(in[i])]) return false;
#endif
    std::memcpy(p, &a, 8);
    std::memcpy(p + n - 8, &z, 8);
    return true;
  }
  if (n >= 4) {
    const auto a = load<std::uint32_t>(in);
    const auto z = load<std::uint32_t>(in + n - 4);
#if defined(__SSE2__)
    if (escape_lanes(_mm_cvtsi64_si128(static_cast<long long>(std::uint64_t{z} << 32 | a))) & 0xFF) return false;
#else
    for (std::size_t i = 0; i < n; ++i)
      if (kEscapes[static_cast<unsigned char>(in[i])]) return false;
#endif
    std::memcpy(p, &a, 4);
    std::memcpy(p + n - 4, &z, 4);
    return true;
  }
  if (n == 0) return true;
  const char b0 = in[0];
  const char b1 = in[n >> 1];
  const char b2 = in[n - 1];
  if (kEscapes[static_cast<unsigned char>(b0)] | kEscapes[static_cast<unsigned char>(b1)] |
      kEscapes[static_cast<unsigned char>(b2)])
    return false;
  p[0] = b0;
  p[n >> 1] = b1;
  p[n - 1] = b2;
  return true;
}

// Strings with a byte to escape or sixteen bytes and more: room for the string and its quotes
// is taken at once and the bytes are copied while they are checked, sixteen at a time. At a
// byte that needs escaping the room not yet written is handed back, the escape written, and
// the rest goes the same way.
[[gnu::noinline]] void write_string_checked(std::string_view s, Sink& out) {
  std::size_t n = s.size();
  const char* in = s.data();
  char* p = out.claim(n + 2);
  *p++ = '"';
  // `p` has room for the `n` bytes left and the closing quote.
  for (;;) {
    const std::size_t i = copy_clean(in, n, p);
    if (i == n) {
      p[n] = '"';
      return;
    }
    out.unclaim(n + 1 - i);
    write_escape(static_cast<unsigned char>(in[i]), out);
    in += i + 1;
    n -= i + 1;
    p = out.claim(n + 1);
  }
}

// Most strings are short words that need no escape: they are checked and copied a word at a
// time without the room a longer scan needs.
void write_string(std::string_view s, Sink& out) {
  const std::size_t n = s.size();
  if (n < 16 && out.fits(n + 2)) {
    char* p = out.claim(n + 2);
    if (copy_clean_short(s.data(), n, p + 1)) {
      p[0] = '"';
      p[n + 1] = '"';
      return;
    }
    out.unclaim(n + 2);
  }
  write_string_checked(s, out);
}

void write_width(double w, Sink& out) {
  number::Decimal d = number::shortest(w);
  if (d.negative) out.push_back('-');
  if (w == 0) {
    out.append("0.0");
    return;
  }
  const std::string_view digits = d.digits;
  const int n = static_cast<int>(digits.size());
  const int k = d.exponent + 1;  // value = 0.d * 10^k
  if (n <= k && k <= 16) {
    out.append(digits).append_zeros(static_cast<std::size_t>(k - n)).append(".0");
  } else if (0 < k && k <= 16) {
    out.append(digits.substr(0, static_cast<std::size_t>(k))).push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(k)));
  } else if (-5 < k && k <= 0) {
    out.append("0.").append_zeros(static_cast<std::size_t>(-k)).append(digits);
  } else {
    out.push_back(digits[0]);
    if (n > 1) out.append(".").append(digits.substr(1));
    out.push_back('e');
    write_int(k - 1, out);
  }
}

void write_attr(const Attr& a, Sink& out) {
  if (a.id.empty() && a.classes.empty() && a.attrs.empty()) {
    out.append(R"(["",[],[]])");  // most nodes that have attributes have none set
    return;
  }
  out.push_back('[');
  write_string(a.id, out);
  out.append(",[");
  for (std::size_t i = 0; i < a.classes.size(); ++i) {
    if (i) out.push_back(',');
    write_string(a.classes[i], out);
  }
  out.append("],[");
  for (std::size_t i = 0; i < a.attrs.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('[');
    write_string(a.attrs[i].first, out);
    out.push_back(',');
    write_string(a.attrs[i].second, out);
    out.push_back(']');
  }
  out.append("]]");
}

void write_target(const Target& t, Sink& out) {
  out.push_back('[');
  write_string(t.url, out);
  out.push_back(',');
  write_string(t.title, out);
  out.push_back(']');
}

void write_caption(const Caption& c, Sink& out) {
  out.push_back('[');
  if (c.short_caption) write_inline_list(*c.short_caption, out);
  else out.append("null");
  out.push_back(',');
  write_block_list(c.long_caption, out);
  out.push_back(']');
}

void write_block(const Block& b, Sink& out) {
  brenk_base::stack::grow([&] { write_block_here(b, out); });
}

void write_inline(const Inline& i, Sink& out) {
  // Words and the spaces between them are most of a document and hold no nodes: they are
  // written without asking for stack.
  if (const Str* s = std::get_if<Str>(&i.v)) {
    write_str(*s, out);
  } else if (std::holds_alternative<Space>(i.v)) {
    write_unit("Space", out);
  } else if (std::holds_alternative<SoftBreak>(i.v)) {
    write_unit("SoftBreak", out);
  } else if (std::holds_alternative<Code>(i.v)) {
    write_inline_here(i, out);  // holds no nodes: no deeper call than its strings
  } else {
    brenk_base::stack::grow([&] { write_inline_here(i, out); });
  }
}

void write_meta(const MetaValue& m, Sink& out) {
  brenk_base::stack::grow([&] { write_meta_here(m, out); });
}

void write_block_list(const Blocks& bs, Sink& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < bs.size(); ++i) {
    if (i) out.push_back(',');
    write_block(bs[i], out);
  }
  out.push_back(']');
}

void write_inline_list(const Inlines& is, Sink& out) {
  out.push_back('[');
  const Inline* const first = is.begin();
  const Inline* const end = is.end();
  for (const Inline* it = first;;) {
    it = out.write_words(it, end, first);
    if (it == end) break;
    if (it != first) out.push_back(',');
    write_inline(*it++, out);
  }
  out.push_back(']');
}

void write_meta_map(const MetaMap& m, Sink& out) {
  out.push_back('{');
  bool first = true;
  for (const auto& [k, v] : m) {
    if (!first) out.push_back(',');
    first = false;
    write_string(k, out);
    out.push_back(':');
    write_meta(v, out);
  }
  out.push_back('}');
}

void write_document(const Document& doc, Sink& out) {
  out.append("{\"roruzu-api-version\":[");
  for (std::size_t i = 0; i < doc.api_version.numbers.size(); ++i) {
    if (i) out.push_back(',');
    write_int(doc.api_version.numbers[i], out);
  }
  out.append("],\"meta\":");
  write_meta_map(doc.meta, out);
  out.append(",\"blocks\":");
  write_block_list(doc.blocks, out);
  out.push_back('}');
}

}  // namespace

// The entry points: each writes through its own sink, which leaves `out` holding exactly what
// was written when it returns.
std::string write_document_string(const Document& doc) {
  std::string out;
  out.reserve(1024);
  write_document(doc, out);
  return out;
}

void write_document(const Document& doc, std::string& out) { Sink sink(out); write_document(doc, sink); }
void write_block(const Block& b, std::string& out) { Sink sink(out); write_block(b, sink); }
void write_inline(const Inline& i, std::string& out) { Sink sink(out); write_inline(i, sink); }
void write_block_list(const Blocks& bs, std::string& out) { Sink sink(out); write_block_list(bs, sink); }
void write_inline_list(const Inlines& is, std::string& out) { Sink sink(out); write_inline_list(is, sink); }
void write_attr(const Attr& a, std::string& out) { Sink sink(out); write_attr(a, sink); }
void write_target(const Target& t, std::string& out) { Sink sink(out); write_target(t, sink); }
void write_caption(const Caption& c, std::string& out) { Sink sink(out); write_caption(c, sink); }
void write_meta(const MetaValue& m, std::string& out) { Sink sink(out); write_meta(m, sink); }
void write_meta_map(const MetaMap& m, std::string& out) { Sink sink(out); write_meta_map(m, sink); }
void write_string(std::string_view s, std::string& out) { Sink sink(out); write_string(s, sink); }
void write_width(double w, std::string& out) { Sink sink(out); write_width(w, sink); }

}  // namespace brenk_ast::codec::ser

namespace brenk_ast::codec {
std::string to_json(const ast::Document& doc) { return ser::write_document_string(doc); }
}  // namespace brenk_ast::codec
