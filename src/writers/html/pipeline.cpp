// Entry points of the renderer and the line formation that follows rendering.
#include "writers/html/pipeline.hpp"

#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ast/ast.hpp"
#include "writers/common/width.hpp"
#include "writers/html/escape.hpp"
#include "writers/html/html.hpp"
#include "writers/html/render/guard.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::html {

namespace pipeline_detail {

// Break characters: the markers U+0000, U+0002, U+0003 and the line feed.
constexpr std::array<bool, 256> make_break_table() {
  std::array<bool, 256> t{};
  t[0] = t[2] = t[3] = t['\n'] = true;
  return t;
}
constexpr auto kBreak = make_break_table();

// The end of the chunk starting at `i`, and whether it is all printable ASCII (its width is
// then its length).
std::size_t chunk_end(std::string_view text, std::size_t i, bool& ascii) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  bool plain = true;
#if defined(__SSE2__)
  // Sixteen printable ASCII bytes at a time; anything else (controls, the markers, the line
  // feed, DEL and non-ASCII bytes, which are negative as signed bytes) ends the fast run.
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)));
    if (!mask) {
      i += 16;
      continue;
    }
    std::size_t stop = i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    if (kBreak[p[stop]]) {
      ascii = plain;
      return stop;
    }
    plain = false;
    i = stop + 1;
  }
#endif
  while (i < n) {
    unsigned char c = p[i];
    if (kBreak[c]) break;
    plain &= (c >= 0x20 && c < 0x7F);
    ++i;
  }
  ascii = plain;
  return i;
}

std::size_t chunk_width(std::string_view chunk, bool ascii) {
  return ascii ? chunk.size() : common::width::measure(chunk, true);
}

std::size_t add_width(std::size_t a, std::size_t b) {
  std::size_t r = a + b;
  return r < a ? std::numeric_limits<std::size_t>::max() : r;
}

// Line formation never lengthens the text (a run of markers becomes at most one character), so
// it runs in place. A marker is replaced where it stands; only where text shrinks (a run of
// markers, a word boundary) does the kept text before it move down, in one piece.
class InPlace {
 public:
  InPlace(std::string& s, std::size_t from) : base_(s.data()), n_(s.size()), r_(from), w_(from), kept_(from) {}
  bool done() const { return r_ >= n_; }
  // Takes the character that starts a run of breaks.
  char take() {
    run_ = r_;
    return base_[r_++];
  }
  bool at_marker_run() const { return r_ < n_ && (base_[r_] == '\0' || base_[r_] == '\x02'); }
  // Adds the next marker to the taken run.
  void take_more() { ++r_; }
  // Finds the chunk at the read position and its width (0 unless measured).
  std::size_t scan(bool measured) {
    bool ascii;
    std::string_view text(base_, n_);
    end_ = chunk_end(text, r_, ascii);
    return measured ? chunk_width(text.substr(r_, end_ - r_), ascii) : 0;
  }
  // Keeps the scanned chunk.
  void move() { r_ = end_; }
  std::size_t chunk(bool measured) {
    std::size_t width = scan(measured);
    move();
    return width;
  }
  // The taken run becomes c.
  void put(char c) {
    base_[run_] = c;
    if (r_ > run_ + 1) cut(run_ + 1);
  }
  // The taken run goes.
  void drop() { cut(run_); }
  // Moves what is still to be moved down and returns the length of the result.
  std::size_t finish() {
    cut(r_);
    return w_;
  }

 private:
  // Keeps [kept_, upto) and drops [upto, r_).
  void cut(std::size_t upto) {
    std::size_t len = upto - kept_;
    if (w_ != kept_ && len) std::memmove(base_ + w_, base_ + kept_, len);
    w_ += len;
    kept_ = r_;
  }

  char* base_;
  std::size_t n_, r_, w_;
  std::size_t kept_;    // start of the kept text not yet moved down to w_
  std::size_t run_ = 0; // start of the taken run
  std::size_t end_ = 0;
};

void reflow_in_place(std::string& s, std::size_t from, brenk_core::WrapMode wrap, std::uint32_t columns) {
  InPlace t(s, from);
  const bool limited = wrap == brenk_core::WrapMode::Auto;
  const bool preserve = wrap == brenk_core::WrapMode::Preserve;
  std::size_t width = t.chunk(limited);
  while (!t.done()) {
    char c = t.take();
    if (c == '\n') {
      t.put('\n');
      width = 0;
    } else if (c == '\x03') {
      // A word boundary: nothing is written and no break is decided.
      t.drop();
    } else if (preserve) {
      if (c == '\x02') {
        t.put('\n');
        width = 0;
      } else {
        t.put(' ');
        width = add_width(width, 1);
      }
    } else {
      while (t.at_marker_run()) t.take_more();
      std::size_t next = t.scan(limited);
      if (limited && columns < add_width(add_width(width, 1), next)) {
        t.put('\n');
        width = 0;
      } else {
        t.put(' ');
        width = add_width(width, 1);
      }
      t.move();
      width = add_width(width, next);
      continue;
    }
    width = add_width(width, t.chunk(limited));
  }
  s.resize(t.finish());
}

}  // namespace pipeline_detail

using namespace pipeline_detail;

void reflow_into(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns, std::string& out) {
  std::size_t from = out.size();
  out.append(text);
  reflow_in_place(out, from, wrap, columns);
}

std::string reflow(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns) {
  std::string out;
  reflow_into(text, wrap, columns, out);
  return out;
}

void render_with_flavor(std::string& out, const brenk_ast::ast::Blocks& blocks, HtmlFlavor flavor,
                        brenk_core::WrapMode wrap, std::uint32_t columns, bool katex, HighlighterHandle highlighter) {
  const std::size_t from = out.size();
  {
    State state;
    state.flavor = flavor;
    state.katex = katex;
    state.highlighter = std::move(highlighter);
    state.blocks(out, blocks);
    state.push_footnote_section(out);
  }
  reflow_in_place(out, from, wrap, columns);
  restore_tail(out, from);
  std::size_t end = out.size();
  while (end > from && out[end - 1] == '\n') --end;
  out.resize(end);
}

std::string render_with_flavor(const brenk_ast::ast::Blocks& blocks, HtmlFlavor flavor, brenk_core::WrapMode wrap,
                               std::uint32_t columns, bool katex, HighlighterHandle highlighter) {
  std::string out;
  render_with_flavor(out, blocks, flavor, wrap, columns, katex, std::move(highlighter));
  return out;
}

std::string render_epub_inlines(const brenk_ast::ast::Inlines& inlines, bool epub3) {
  std::string out;
  {
    State state;
    state.flavor = epub3 ? HtmlFlavor::Epub3 : HtmlFlavor::Epub2;
    state.inlines(out, inlines);
  }
  reflow_in_place(out, 0, brenk_core::WrapMode::None, 72);
  restore_tail(out, 0);
  return strip_xml_invalid(std::move(out));
}

std::string render_inline_line(const brenk_ast::ast::Inlines& inlines) {
  std::string out;
  State state;
  state.inlines(out, inlines);
  for (char& c : out)
    if (c == '\0' || c == '\x02') c = ' ';
  return out;
}

std::string strip_xml_invalid(std::string text) {
  // Scans whole characters: U+0009, U+000A, U+000D and U+0020 and above are allowed, except the
  // surrogates (never valid UTF-8 here) and U+FFFE and U+FFFF.
  auto allowed = [](char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           c >= 0x10000;
  };
  std::size_t i = 0, n = text.size();
  auto first_bad = [&]() -> std::size_t {
    while (i < n) {
      unsigned char b = text[i];
      if (b >= 0x20 && b < 0x80) { ++i; continue; }
      std::size_t len = 1;
      char32_t c = b < 0x80 ? b : common::width::decode_at(text, i, len);
      if (!allowed(c)) return i;
      i += len;
    }
    return n;
  };
  std::size_t bad = first_bad();
  if (bad == n) return text;
  std::string out;
  out.reserve(n);
  out.append(text, 0, bad);
  while (i < n) {
    std::size_t len = 1;
    unsigned char b = text[i];
    char32_t c = b < 0x80 ? b : common::width::decode_at(text, i, len);
    if (allowed(c)) out.append(text, i, len);
    i += len;
  }
  return out;
}

}  // namespace brenk_writers::html
