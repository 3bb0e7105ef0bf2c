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
#include "writers/html/flavor.hpp"
#include "writers/html/xml_ids.hpp"
#include "writers/html/html.hpp"
#include "writers/html/render/guard.hpp"
#include "writers/html/render/state.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::html {

namespace pipeline_detail {

// Break characters: the markers U+0000, U+0002, U+0003 and the line feed.
constexpr std::array<bool, 256> make_break_table() {
  std::array<bool, 256> t{};
  t[0] = t[2] = t[3] = t['\n'] = true;
  return t;
}
constexpr auto kBreak = make_break_table();

// Positions of the bytes outside printable ASCII (controls, the markers, the line feed, DEL and
// non-ASCII bytes), found sixteen at a time and handed out in increasing order. The block last
// loaded is kept, so that the several short words it holds cost one load.
class Specials {
 public:
  Specials(const char* p, std::size_t n) : p_(reinterpret_cast<const unsigned char*>(p)), n_(n) {}
  // The first such position at or after i, or the end of the text.
  std::size_t next(std::size_t i) {
#if defined(__SSE2__)
    for (;;) {
      if (i >= blk_ && i - blk_ < 16) {
        unsigned m = mask_ & (~0u << (i - blk_));
        if (m) return blk_ + static_cast<std::size_t>(__builtin_ctz(m));
        i = blk_ + 16;
      }
      if (i + 16 > n_) break;
      const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
      blk_ = i;
      mask_ = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del))));
    }
#endif
    while (i < n_ && p_[i] >= 0x20 && p_[i] < 0x7F) ++i;
    return i;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t blk_ = std::numeric_limits<std::size_t>::max() / 2;
  unsigned mask_ = 0;
};

// Lines of plain words, sixteen bytes at a time. From the single marker at m, while every byte
// outside printable ASCII is a single marker and the blocks end at or before `limit` (the last
// position at which a chunk may end on this line), every marker becomes a space but the last,
// which stays pending (written as a space for now); returns it, or m when no marker was found.
// A marker's break is decided by where the chunk after it ends, the next marker: at or before
// the limit, it is a space.
std::size_t plain_run(char* b, std::size_t n, std::size_t m, std::size_t limit) {
  std::size_t last = m;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi8(0x02);
  for (std::size_t q = m + 1; q + 16 <= n && q + 15 <= limit; q += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q));
    auto special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del))));
    __m128i marker = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, two));
    auto markers = static_cast<unsigned>(_mm_movemask_epi8(marker));
    // Anything but single markers ends the fast walk: the general one takes over.
    if (special != markers || (markers & (markers >> 1)) || ((markers & 1u) && last == q - 1)) break;
    if (!markers) continue;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + q), _mm_or_si128(_mm_andnot_si128(marker, v), _mm_and_si128(marker, space)));
    last = q + 31 - static_cast<std::size_t>(__builtin_clz(markers));
  }
#else
  (void)b; (void)n; (void)limit;
#endif
  return last;
}

// The last line feed before the first marker (U+0000, U+0002, U+0003) at or after i, or `none`
// when there is none. Line feeds with no marker between them decide nothing: each ends a chunk
// whose width is dropped, so a walk can go from one to the last (over a code block's lines).
std::size_t last_feed_before_marker(const char* b, std::size_t i, std::size_t n, std::size_t none) {
  const std::size_t from = i;
  std::size_t stop = n;
#if defined(__SSE2__)
  // Bytes up to U+0003 are rare outside markers: blocks of 64 bytes with none are passed over
  // with one test, and a block that holds one is looked at sixteen bytes at a time.
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi8(0x02), three = _mm_set1_epi8(0x03);
  auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)); };
  auto markers = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, two), _mm_cmpeq_epi8(v, three)))));
  };
  // Prose has a marker within a few bytes of most line feeds: one block first.
  bool first = true;
  while (i + 16 <= n) {
    if (!first && i + 64 <= n) {
      // The least byte of the 64, up to U+0003 or not.
      const __m128i least = _mm_min_epu8(_mm_min_epu8(load(i), load(i + 16)), _mm_min_epu8(load(i + 32), load(i + 48)));
      if (!_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, three), least))) {
        i += 64;
        continue;
      }
    }
    first = false;
    if (unsigned m = markers(i)) {
      stop = i + static_cast<std::size_t>(__builtin_ctz(m));
      i = n;
      break;
    }
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    const char c = b[i];
    if (c == '\0' || c == '\x02' || c == '\x03') {
      stop = i;
      break;
    }
  }
  // The last line feed in [from, stop), sixteen bytes at a time backwards.
  std::size_t q = stop;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  while (q > from && q >= 16) {
    auto f = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q - 16)), feed)));
    if (q - 16 < from) f &= ~0u << (from - (q - 16));
    if (f) return q - 16 + 31 - static_cast<std::size_t>(__builtin_clz(f));
    q -= 16;
  }
#endif
  while (q > from)
    if (b[--q] == '\n') return q;
  return none;
}

// Line formation never lengthens the text (a run of markers becomes at most one character), so
// it runs in place. A marker is replaced where it stands; only where text shrinks (a run of
// markers, a word boundary) does the kept text before it move down, in one piece. The text is
// walked from one byte outside printable ASCII to the next: between two break characters lies
// a chunk, whose width decides the break of the marker run before it. Widths never come near
// overflow: each is at most twice the length of the text it measures.
void reflow_in_place(std::string& s, std::size_t from, brenk_core::WrapMode wrap, std::uint32_t columns) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  char* b = s.data();
  const std::size_t n = s.size();
  const bool limited = wrap == brenk_core::WrapMode::Auto;
  const bool preserve = wrap == brenk_core::WrapMode::Preserve;
  const std::size_t cols = columns;
  Specials specials(b, n);
  // Write position; start of the kept text not yet moved down to w.
  std::size_t w = from, kept = from;
  // Keeps [kept, upto) and drops [upto, resume).
  auto cut = [&](std::size_t upto, std::size_t resume) {
    std::size_t len = upto - kept;
    if (w != kept && len) std::memmove(b + w, b + kept, len);
    w += len;
    kept = resume;
  };
  std::size_t width = 0;         // of the line up to the pending marker run, or up to cstart
  std::size_t pending = kNone;   // start of the marker run whose break waits for the next chunk
  std::size_t pending_end = 0;   // and its end
  std::size_t cstart = from;     // start of the current chunk
  bool plain = true;             // the current chunk is printable ASCII so far
  std::size_t p = from;
  for (;;) {
    p = specials.next(p);
    const unsigned char c = p < n ? static_cast<unsigned char>(b[p]) : '\n';
    if (p < n && !kBreak[c]) {
      plain = false;
      ++p;
      continue;
    }
    // The chunk [cstart, p) is complete.
    // A chunk that ends a line with no break waiting before it decides nothing: its width is
    // dropped at the line feed (code blocks are mostly such chunks, often with tabs).
    std::size_t chunk_width = 0;
    const bool decides = pending != kNone || !(p < n && c == '\n');
    if (limited && decides)
      chunk_width = plain ? p - cstart : common::width::measure(std::string_view(b + cstart, p - cstart), true);
    plain = true;
    if (pending != kNone) {
      if (limited && cols < width + 1 + chunk_width) {
        b[pending] = '\n';
        width = 0;
      } else {
        b[pending] = ' ';
        width += 1;
      }
      if (pending_end > pending + 1) cut(pending + 1, pending_end);
      pending = kNone;
    }
    width += chunk_width;
    if (p >= n) break;
    if (c == '\n') {
      width = 0;
      cstart = ++p;
      // On to the last line feed before the next marker, as if walked there: nothing waits
      // for a break, and the chunks between line feeds are dropped.
      if (std::size_t last = last_feed_before_marker(b, p, n, kNone); last != kNone) p = last;
    } else if (c == '\x03') {
      // A word boundary: nothing is written and no break is decided.
      cut(p, p + 1);
      cstart = ++p;
    } else if (preserve) {
      if (c == '\x02') {
        b[p] = '\n';
        width = 0;
      } else {
        b[p] = ' ';
        width += 1;
      }
      cstart = ++p;
    } else {
      pending = p++;
      while (p < n && (b[p] == '\0' || b[p] == '\x02')) ++p;
      pending_end = cstart = p;
      // The fast walk needs one whole block of sixteen bytes after the marker within the line.
      if (pending_end == pending + 1 && (!limited || width + 16 <= cols) && pending + 17 <= n) {
        std::size_t last = plain_run(b, n, pending, limited ? pending + (cols - width) : kNone);
        if (last != pending) {
          b[pending] = ' ';
          width += last - pending;
          pending = last;
          p = last + 1;
          while (p < n && (b[p] == '\0' || b[p] == '\x02')) ++p;
          pending_end = cstart = p;
        }
      }
    }
  }
  cut(n, n);
  s.resize(w);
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
  if (is_xml_flavor(flavor)) xml_ids::settle(out, from, xml_dialect(flavor));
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
      char32_t c = b < 0x80 ? b : brenk_base::utf8::decode_at(text, i, &len);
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
    char32_t c = b < 0x80 ? b : brenk_base::utf8::decode_at(text, i, &len);
    if (allowed(c)) out.append(text, i, len);
    i += len;
  }
  return out;
}

}  // namespace brenk_writers::html
