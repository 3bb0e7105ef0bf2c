// Inline forms: text, emphasis, links, images, math, citations, spans.
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "writers/html/escape.hpp"
#include "writers/html/flavor.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/render/guard.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::html {

using namespace std::string_view_literals;

namespace inlines_detail {

using namespace brenk_ast::ast;

inline constexpr std::string_view kLeftSingle = "\xE2\x80\x98";
inline constexpr std::string_view kRightSingle = "\xE2\x80\x99";
inline constexpr std::string_view kLeftDouble = "\xE2\x80\x9C";
inline constexpr std::string_view kRightDouble = "\xE2\x80\x9D";

bool is_raw_html_format(std::string_view f) { return f == "html" || f == "html5" || f == "html4"; }

// TeX source with spaces as break markers so long formulas wrap.
void math_text_into(std::string& out, std::string_view tex) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < tex.size(); ++i) {
    if (tex[i] != ' ') continue;
    escape_into(tex.substr(start, i - start), out, true, true);
    out.push_back('\0');
    start = i + 1;
  }
  escape_into(tex.substr(start), out, true, true);
}

// Span classes written as elements of their name; XHTML 1 has no mark element.
bool element_class(std::string_view c, HtmlFlavor flavor) {
  return c == "kbd" || c == "dfn" || (c == "mark" && !is_xhtml_family(flavor));
}

// Words of the tree are short. A Str's text always owns at least sixteen bytes at its data (its
// inline buffer, or a heap buffer of more), so a word of up to sixteen bytes is tested and
// copied as one block, the bytes past its end masked.
constexpr std::size_t kWordBlock = 16;

#if defined(__SSE2__)
// Whether the first `len` (at most kWordBlock) bytes of block v are written unchanged by
// escape_into(text, out, false, false).
inline bool plain_block(__m128i v, std::size_t len) {
  // U+0000..U+0003 (unsigned at most 3), "&", and "<" or ">" (0x3C and 0x3E, the only bytes
  // that become 0x3E with bit 1 set).
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(3)), v);
  __m128i amp = _mm_cmpeq_epi8(v, _mm_set1_epi8('&'));
  __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  auto hit = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, amp), angle)));
  return (hit & ((1u << len) - 1u)) == 0;
}
#endif

// Whether text is at most kWordBlock bytes long and escape_into(text, out, false, false)
// appends it unchanged.
inline bool short_plain_word(const StrText& text) {
  const std::size_t len = text.size();
  if (len > kWordBlock) return false;
#if defined(__SSE2__)
  return plain_block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data())), len);
#else
  return needs_no_escape(text);
#endif
}

// Copies text to w, which has kWordBlock bytes of room past the text's length.
inline void copy_word(char* w, const StrText& text) {
#if defined(__SSE2__)
  if (text.size() <= kWordBlock) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data())));
    return;
  }
#endif
  std::memcpy(w, text.data(), text.size());
}

}  // namespace inlines_detail

using namespace inlines_detail;

void State::inlines(std::string& out, const Inlines& xs) {
  guard([&] { inlines_unguarded(out, xs); });
}

void State::inlines_unguarded(std::string& out, const Inlines& xs) {
  if (is_xml_flavor(flavor)) {
    for (const Inline& x : xs) {
      const auto* raw = x.get_if<RawInline>();
      if (raw && is_raw_html_format(raw->format())) {
        inlines_with_raw_xml(out, xs);
        return;
      }
    }
  }
  // Words that need no escaping, spaces and soft breaks make up most lists: they gather in a
  // small buffer, short words sixteen bytes at a time, which goes to the output in one append
  // before anything else is rendered.
  static_assert(sizeof(word_buffer_) >= kWordBuffer + kWordBlock);
  constexpr std::size_t kBuffer = kWordBuffer;
  char* const buf = word_buffer_.data();
  std::size_t used = 0;
  constexpr std::size_t kStr = 0, kSpace = 11, kSoftBreak = 12;
  static_assert(std::is_same_v<std::variant_alternative_t<kStr, Inline::Variant>, Str>);
  static_assert(std::is_same_v<std::variant_alternative_t<kSpace, Inline::Variant>, Space>);
  static_assert(std::is_same_v<std::variant_alternative_t<kSoftBreak, Inline::Variant>, SoftBreak>);
  for (const Inline& x : xs) {
    const std::size_t kind = x.v.index();
    if (kind == kStr) {
      const StrText& text = std::get_if<kStr>(&x.v)->text;
#if defined(__SSE2__)
      // The text's length and place are read once: the block loaded for the test is the one
      // stored.
      const std::size_t len = text.size();
      if (len <= kWordBlock) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        if (plain_block(v, len)) {
          if (used > kBuffer) {
            out.append(buf, used);
            used = 0;
          }
          _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + used), v);
          used += len;
          continue;
        }
      }
#else
      if (short_plain_word(text)) {
        if (used > kBuffer) {
          out.append(buf, used);
          used = 0;
        }
        copy_word(buf + used, text);
        used += text.size();
        continue;
      }
#endif
    } else if (kind == kSpace || kind == kSoftBreak) {
      if (used > kBuffer) {
        out.append(buf, used);
        used = 0;
      }
      buf[used++] = kind == kSpace ? '\0' : '\x02';
      continue;
    }
    if (used) {
      out.append(buf, used);
      used = 0;
    }
    inline_node(out, x);
  }
  if (used) out.append(buf, used);
}

void State::inlines_with_raw_xml(std::string& out, const Inlines& xs) {
  std::vector<raw_xml::Piece> pieces;
  bool content = false;
  for (const Inline& x : xs) {
    const auto* raw = x.get_if<RawInline>();
    if (raw && is_raw_html_format(raw->format())) {
      pieces.push_back(raw_xml::Piece{raw->text(), content});
      content = false;
    } else if (!raw) {
      content = true;
    }
  }
  raw_xml::Options options;
  options.dialect = xml_dialect(flavor);
  options.in_link = in_link;
  raw_xml::InlineRun run = raw_xml::inlines(pieces, options);
  const bool outer_link = in_link;
  std::size_t k = 0;
  bool hidden = false;
  for (const Inline& x : xs) {
    const auto* raw = x.get_if<RawInline>();
    if (raw && is_raw_html_format(raw->format())) {
      protect_into(run.texts[k], out);
      in_link = outer_link || run.link_open_after[k];
      hidden = run.hidden_after[k];
      ++k;
      continue;
    }
    if (!hidden) inline_node(out, x);
  }
  in_link = outer_link;
}

void State::inline_node(std::string& out, const Inline& node) {
  // The common kinds first, without setting up the full visitor.
  if (const auto* str = node.get_if<Str>()) {
    escape_into(str->text, out, false, false);
    return;
  }
  if (node.is<Space>()) {
    out.push_back('\0');
    return;
  }
  if (node.is<SoftBreak>()) {
    out.push_back('\x02');
    return;
  }
  inline_other(out, node);
}

void State::inline_other(std::string& out, const Inline& node) {
  auto wrapped = [&](std::string_view open, const Inlines& content, std::string_view close) {
    out.append(open);
    inlines(out, content);
    out.append(close);
  };
  std::visit(
      overloaded{
          [&](const Str& x) { escape_into(x.text, out, false, false); },
          [&](const Emph& x) { wrapped("<em>", x.content, "</em>"); },
          [&](const Underline& x) {
            // XHTML 1.1 has no u element.
            if (flavor == HtmlFlavor::Epub2) wrapped("<span class=\"underline\">", x.content, "</span>");
            else wrapped("<u>", x.content, "</u>");
          },
          [&](const Strong& x) { wrapped("<strong>", x.content, "</strong>"); },
          [&](const Strikeout& x) { wrapped("<del>", x.content, "</del>"); },
          [&](const Superscript& x) { wrapped("<sup>", x.content, "</sup>"); },
          [&](const Subscript& x) { wrapped("<sub>", x.content, "</sub>"); },
          [&](const SmallCaps& x) {
            append_literal(out, "<span\0class=\"smallcaps\">");
            inlines(out, x.content);
            out.append("</span>"sv);
          },
          [&](const Quoted& x) {
            bool single = x.quote_type == QuoteType::SingleQuote;
            wrapped(single ? kLeftSingle : kLeftDouble, x.content, single ? kRightSingle : kRightDouble);
          },
          [&](const Cite& x) {
            if (is_xhtml_family(flavor)) {
              out.append("<span class=\"citation\">"sv);
            } else {
              append_literal(out, "<span class=\"citation\"\0data-cites=\"");
              for (std::size_t i = 0; i < x.citations().size(); ++i) {
                if (i) out.push_back(' ');
                escape_into(x.citations()[i].id, out, true, true);
              }
              out.append("\">"sv);
            }
            inlines(out, x.content);
            out.append("</span>"sv);
          },
          [&](const Code& x) { inline_code(out, x); },
          [&](const Space&) { out.push_back('\0'); },
          [&](const SoftBreak&) { out.push_back('\x02'); },
          [&](const LineBreak&) { out.append("<br />\n"sv); },
          [&](const Math& x) {
            bool display = x.math_type() == MathType::DisplayMath;
            if (display) append_literal(out, "<span\0class=\"math display\">");
            else append_literal(out, "<span\0class=\"math inline\">");
            if (!katex) out.append(display ? "\\[" : "\\(");
            math_text_into(out, x.text());
            if (!katex) out.append(display ? "\\]" : "\\)");
            out.append("</span>"sv);
          },
          [&](const RawInline& x) {
            if (is_raw_html_format(x.format())) protect_into(x.text(), out);
          },
          [&](const Link& x) {
            if (in_link) {
              out.append("<span"sv);
              helpers::render_attrs(out, x.attr(), flavor);
              out.push_back('>');
              inlines(out, x.content);
              out.append("</span>"sv);
              return;
            }
            append_literal(out, "<a\0href=\"");
            escape_into(x.target().url, out, true, true);
            out.push_back('"');
            if (x.target().title.empty()) helpers::render_attrs(out, x.attr(), flavor);
            else helpers::render_attr_into(out, x.attr(), false, flavor, {"title"});
            helpers::title_attr_into(out, x.target().title);
            out.push_back('>');
            in_link = true;
            inlines(out, x.content);
            in_link = false;
            out.append("</a>"sv);
          },
          [&](const Image& x) { helpers::image_into(out, x.attr(), x.content, x.target(), flavor); },
          [&](const Note& x) { note(out, x); },
          [&](const Span& x) { span(out, x); },
      },
      node.v);
}

void State::span(std::string& out, const Span& s) {
  const Attr& attr = *s.attr;
  bool underlined = false;
  std::vector<std::string_view> elements;
  bool plain = true;  // no class is special: the Attr is written as it is
  for (const auto& c : attr.classes)
    if (c == "underline" || element_class(c, flavor)) { plain = false; break; }

  const bool u_element = flavor != HtmlFlavor::Epub2;
  auto content = [&] {
    if (underlined) out.append(u_element ? "<u>" : "<span class=\"underline\">");
    inlines(out, s.content);
    if (underlined) out.append(u_element ? "</u>" : "</span>");
  };
  if (plain) {
    out.append("<span"sv);
    helpers::render_attrs(out, attr, flavor);
    out.push_back('>');
    content();
    out.append("</span>"sv);
    return;
  }
  Attr rest;
  rest.id = attr.id;
  rest.attrs = attr.attrs;
  for (const auto& c : attr.classes) {
    if (c == "underline") { underlined = true; continue; }
    if (element_class(c, flavor)) { elements.push_back(c); continue; }
    rest.classes.push_back(c);
  }
  if (!elements.empty()) {
    out.push_back('<');
    out.append(elements[0]);
    helpers::render_attr_into(out, rest, false, flavor);
    out.push_back('>');
    for (std::size_t i = 1; i < elements.size(); ++i) {
      out.push_back('<');
      out.append(elements[i]);
      out.push_back('>');
    }
    content();
    for (std::size_t i = elements.size(); i-- > 0;) {
      out.append("</"sv);
      out.append(elements[i]);
      out.push_back('>');
    }
    return;
  }
  // Underlined only: a span is needed only when something else remains.
  if (rest.empty()) {
    content();
    return;
  }
  out.append("<span"sv);
  helpers::render_attrs(out, rest, flavor);
  out.push_back('>');
  content();
  out.append("</span>"sv);
}

}  // namespace brenk_writers::html
