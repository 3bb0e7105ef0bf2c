// Entry points of the renderer and the line formation that follows rendering.
#include "writers/html/pipeline.hpp"

#include <array>
#include <limits>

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

// Without a width limit the markers map to fixed characters.
void reflow_unlimited(std::string_view text, bool preserve, std::string& out) {
  std::size_t i = 0, n = text.size();
  while (i < n) {
    bool ascii;
    std::size_t e = chunk_end(text, i, ascii);
    out.append(text.data() + i, e - i);
    if (e == n) return;
    char c = text[e];
    i = e + 1;
    if (c == '\n') {
      out.push_back('\n');
    } else if (c == '\x03') {
      // a word boundary: nothing is written
    } else if (preserve) {
      out.push_back(c == '\x02' ? '\n' : ' ');
    } else {
      while (i < n && (text[i] == '\0' || text[i] == '\x02')) ++i;
      out.push_back(' ');
    }
  }
}

}  // namespace pipeline_detail

using namespace pipeline_detail;

void reflow_into(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns, std::string& out) {
  if (wrap != brenk_core::WrapMode::Auto) {
    reflow_unlimited(text, wrap == brenk_core::WrapMode::Preserve, out);
    return;
  }
  const std::size_t n = text.size();
  bool ascii;
  std::size_t e = chunk_end(text, 0, ascii);
  out.append(text.data(), e);
  std::size_t width = chunk_width(text.substr(0, e), ascii);
  std::size_t i = e;
  while (i < n) {
    char c = text[i++];
    if (c == '\0' || c == '\x02') {
      while (i < n && (text[i] == '\0' || text[i] == '\x02')) ++i;
      e = chunk_end(text, i, ascii);
      std::string_view chunk = text.substr(i, e - i);
      std::size_t w = chunk_width(chunk, ascii);
      if (columns < add_width(add_width(width, 1), w)) {
        out.push_back('\n');
        width = 0;
      } else {
        out.push_back(' ');
        width = add_width(width, 1);
      }
      out.append(chunk);
      width = add_width(width, w);
      i = e;
      continue;
    }
    if (c == '\n') {
      out.push_back('\n');
      width = 0;
    }
    // U+0003: no break decision; the next chunk continues the line.
    e = chunk_end(text, i, ascii);
    std::string_view chunk = text.substr(i, e - i);
    out.append(chunk);
    width = add_width(width, chunk_width(chunk, ascii));
    i = e;
  }
}

std::string reflow(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns) {
  std::string out;
  out.reserve(text.size());
  reflow_into(text, wrap, columns, out);
  return out;
}

void render_with_flavor(std::string& out, const brenk_ast::ast::Blocks& blocks, HtmlFlavor flavor,
                        brenk_core::WrapMode wrap, std::uint32_t columns, bool katex, HighlighterHandle highlighter) {
  std::string body;
  {
    State state;
    state.flavor = flavor;
    state.katex = katex;
    state.highlighter = std::move(highlighter);
    state.blocks(body, blocks);
    state.push_footnote_section(body);
  }
  const std::size_t from = out.size();
  out.reserve(from + body.size() + body.size() / 32 + 16);
  reflow_into(body, wrap, columns, out);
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
  std::string body;
  {
    State state;
    state.flavor = epub3 ? HtmlFlavor::Epub3 : HtmlFlavor::Epub2;
    state.inlines(body, inlines);
  }
  std::string out;
  out.reserve(body.size());
  reflow_into(body, brenk_core::WrapMode::None, 72, out);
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
