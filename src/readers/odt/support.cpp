// Name, number and length decoders, text splitting and the small block helpers.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/unicode/utf8.hpp"
#include "readers/odt/converter.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::odt {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class T>
std::optional<T> parse_signed(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  }
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> parse_double(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string buf(s);
  char* end = nullptr;
  double v = std::strtod(buf.c_str(), &end);
  if (end != buf.c_str() + buf.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::int32_t> parse_i32(std::string_view text) { return parse_signed<std::int32_t>(text); }
std::optional<std::int64_t> parse_i64(std::string_view text) { return parse_signed<std::int64_t>(text); }

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string decode_style_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t i = 0;
  while (i < name.size()) {
    char c = name[i];
    if (c != '_') {
      out += c;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::uint32_t cp = 0;
    while (j < name.size() && j - i - 1 < 7 && hex_value(name[j]) >= 0) {
      cp = cp * 16 + static_cast<std::uint32_t>(hex_value(name[j]));
      ++j;
    }
    std::size_t digits = j - i - 1;
    if (digits >= 1 && digits <= 6 && j < name.size() && name[j] == '_' && cp <= 0x10FFFF &&
        !(cp >= 0xD800 && cp <= 0xDFFF)) {
      brenk_base::utf8::append(out, cp);
      i = j + 1;
    } else {
      out += '_';
      ++i;
    }
  }
  return out;
}

std::optional<double> parse_length(std::string_view text) {
  text = trim(text);
  std::size_t n = 0;
  while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '+' || text[n] == '-' || text[n] == '.'))
    ++n;
  std::string_view number = text.substr(0, n);
  std::string_view unit = trim(text.substr(n));
  auto v = parse_double(number);
  if (!v) return std::nullopt;
  double factor;
  if (unit == "in") factor = 1;
  else if (unit == "cm") factor = 2.54;
  else if (unit == "mm") factor = 25.4;
  else if (unit == "pt") factor = 72;
  else if (unit == "pc") factor = 6;
  else if (unit == "px") factor = 96;
  else return std::nullopt;
  return *v / factor;
}

TextProps read_text_props(std::string_view decoded_name, const Element& style) {
  TextProps props;
  props.code = decoded_name == "Source Text";
  const Element* tp = style.child("text-properties");
  if (!tp) return props;
  if (auto w = tp->attr("font-weight")) {
    if (*w == "bold") props.bold = true;
    else if (auto n = parse_u32(*w); n && *n >= 700) props.bold = true;
  }
  if (auto s = tp->attr("font-style"); s && (*s == "italic" || *s == "oblique")) props.italic = true;
  if (auto u = tp->attr("text-underline-style"); u && *u != "none") props.italic = true;
  if (auto l = tp->attr("text-line-through-style"); l && *l != "none") props.strikeout = true;
  if (auto pos = tp->attr("text-position")) {
    std::string_view s = *pos;
    while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
    std::size_t end = 0;
    while (end < s.size() && !is_ws(s[end])) ++end;
    std::string_view token = s.substr(0, end);
    if (token.substr(0, 5) == "super") {
      props.position = TextPosition::Superscript;
    } else if (token.substr(0, 3) == "sub") {
      props.position = TextPosition::Subscript;
    } else {
      while (!token.empty() && token.back() == '%') token.remove_suffix(1);
      if (auto v = parse_double(token)) {
        if (*v > 0) props.position = TextPosition::Superscript;
        else if (*v < 0) props.position = TextPosition::Subscript;
      }
    }
  }
  return props;
}

namespace {

// The bytes is_ws accepts, as a table: text is split at every one of them.
constexpr std::array<bool, 256> kSpaceBytes = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f'}) t[c] = true;
  return t;
}();

bool space_byte(char c) { return kSpaceBytes[static_cast<unsigned char>(c)]; }

#if defined(__SSE2__)
// Bit k set when p[k] is a space byte, for the sixteen bytes from p.
inline unsigned space_mask(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                                _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\f')));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

}  // namespace

// Whether a byte is at or below ' ': white space, or a control byte, which a text hardly holds.
inline bool low_byte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

#if defined(__SSE2__)
// 0xFF in each of the sixteen lanes whose byte is at or below ' '.
inline __m128i low_lanes(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
}

inline std::size_t lane_sum(__m128i counts) {
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
}
#endif

// About the number of runs of space bytes and of other bytes in p[0, n), n > 0: one plus the
// number of places where one kind follows the other, a control byte taken for a space. It sizes
// lists only, so the few control bytes a text may hold need no exact count.
std::size_t count_runs(const char* p, std::size_t n) {
  std::size_t runs = 1;
  std::size_t k = 1;
#if defined(__SSE2__)
  if (n > 16) {
    // Each lane counts the changes at its place, sixteen places a block; the lanes are added up
    // before any can pass 255.
    const __m128i none = _mm_setzero_si128();
    __m128i counts = none;
    unsigned blocks = 0;
    for (; k + 16 <= n; k += 16) {
      counts = _mm_sub_epi8(counts, _mm_xor_si128(low_lanes(p + k), low_lanes(p + k - 1)));
      if (++blocks == 255) {
        runs += lane_sum(counts);
        counts = none;
        blocks = 0;
      }
    }
    if (k < n) {
      // The last sixteen places, of which those before k were counted already.
      alignas(16) static constexpr unsigned char kFrom[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                               0,    0,    0,    0,    0,    0,    0,    0,
                                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      const std::size_t from = n - 16;
      const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFrom + 16 - (k - from)));
      const __m128i changes = _mm_xor_si128(low_lanes(p + from), low_lanes(p + from - 1));
      counts = _mm_sub_epi8(counts, _mm_and_si128(changes, keep));
    }
    return runs + lane_sum(counts);
  }
#endif
  for (; k < n; ++k) runs += low_byte(p[k]) != low_byte(p[k - 1]);
  return runs;
}

std::size_t text_inline_count(std::string_view text) { return text.empty() ? 0 : count_runs(text.data(), text.size()); }

namespace {

// The first position at or after `j` (before `n`) holding a space byte, else `n`.
std::size_t word_end(const char* p, std::size_t j, std::size_t n) {
#if defined(__SSE2__)
  for (; j + 16 <= n; j += 16)
    if (const unsigned m = space_mask(p + j)) return j + static_cast<std::size_t>(__builtin_ctz(m));
#endif
  while (j < n && !space_byte(p[j])) ++j;
  return j;
}

#if defined(__SSE2__)
// Bit k set when p[k] is a space byte other than ' ', or a ' ' followed by a space byte, for the
// sixteen bytes from p (seventeen are read).
inline unsigned plain_change_mask(const char* p) {
  const __m128i sp = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                cr = _mm_set1_epi8('\r'), ff = _mm_set1_epi8('\f');
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));  // each byte's next
  const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, ff)));
  const __m128i next_space =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(w, sp), _mm_cmpeq_epi8(w, tab)),
                                _mm_or_si128(_mm_cmpeq_epi8(w, lf), _mm_cmpeq_epi8(w, cr))),
                   _mm_cmpeq_epi8(w, ff));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(other, _mm_and_si128(_mm_cmpeq_epi8(v, sp), next_space))));
}
#endif

// Where append_plain must change the text: a space byte other than ' ', or a ' ' followed by a
// space byte. The first such position at or after `i`, else `n`; sixteen bytes
// at a time where vectors are there (code text is mostly words and single spaces).
std::size_t next_plain_change(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  while (i + 17 <= n) {
    if (const unsigned mask = plain_change_mask(p + i)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
  if (n >= 17 && i + 1 < n) {
    // The positions left but the last, in the block that ends one byte before the text does
    // (its first positions were looked at already).
    const std::size_t from = n - 17;
    if (const unsigned mask = plain_change_mask(p + from) >> (i - from))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i = n - 1;
  }
#endif
  while (i < n && !(space_byte(p[i]) && (p[i] != ' ' || (i + 1 < n && space_byte(p[i + 1]))))) ++i;
  return i;
}

}  // namespace

void push_text(ast::Inlines& out, std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n == 0) return;
  // Each run is made where it lies in the list's room and the runs are counted at the end (a
  // node built first and moved in costs a move and a destruction each); a word that needs storage
  // of its own may throw, so what was made is counted before it. A paragraph's list is mostly
  // sized for its texts already; when the room runs out, there is made room for every run left at
  // once, growing geometrically across the texts of one list.
  ast::Inline* counted = out.end();
  ast::Inline* w = counted;
  ast::Inline* room_end = out.data() + out.capacity();
  std::size_t i = 0;
  while (i < n) {
    if (w == room_end) {
      out.count_made(static_cast<std::size_t>(w - counted));
      const std::size_t need = out.size() + count_runs(p + i, n - i);
      out.reserve(std::max(need, out.capacity() * 2));
      counted = w = out.end();
      room_end = out.data() + out.capacity();
    }
    std::size_t j = i;
    if (p[i] == ' ' && (i + 1 == n || !space_byte(p[i + 1]))) {
      // One plain space between words, by far the most common run.
      ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Space>);
      j = i + 1;
    } else if (space_byte(p[i])) {
      bool brk = false;
      do {
        brk = brk || p[j] == '\n' || p[j] == '\r';
        ++j;
      } while (j < n && space_byte(p[j]));
      if (brk) ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::SoftBreak>);
      else ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Space>);
    } else {
      j = word_end(p, j + 1, n);
      ast::Inline* made = ::new (static_cast<void*>(w++)) ast::Inline(std::in_place_type<ast::Str>);
      ast::StrText& word = std::get_if<ast::Str>(&made->v)->text;
      const std::size_t len = j - i;
      if (len <= 16 && n - i >= 16) {
        word.assign_short(p + i, len);  // sixteen bytes are there to copy as one block
      } else if (len <= 16) {
        word.assign_small(p + i, len);
      } else {
        out.count_made(static_cast<std::size_t>(w - counted));
        counted = w;
        word.assign(p + i, len);
      }
    }
    i = j;
  }
  out.count_made(static_cast<std::size_t>(w - counted));
}

void append_plain(std::string& out, std::string_view text) {
  // Copied in stretches: only a run of white space other than one plain space changes.
  const char* p = text.data();
  const std::size_t n = text.size();
  out.reserve(out.size() + n);
  std::size_t from = 0, i = 0;
  while ((i = next_plain_change(p, i, n)) < n) {
    out.append(p + from, i - from);
    bool brk = false;
    do {
      brk = brk || p[i] == '\n' || p[i] == '\r';
      ++i;
    } while (i < n && space_byte(p[i]));
    out += brk ? '\n' : ' ';
    from = i;
  }
  out.append(p + from, n - from);
}

void coalesce_text(ast::Inlines& inlines) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < inlines.size(); ++r) {
    if (w > 0 && inlines[r].is<ast::Str>() && inlines[w - 1].is<ast::Str>()) {
      inlines[w - 1].as<ast::Str>().text += inlines[r].as<ast::Str>().text;
      continue;
    }
    if (w != r) inlines[w] = std::move(inlines[r]);
    ++w;
  }
  inlines.resize(w);
}

void collect_plain(const ast::Inlines& inlines, std::string& out) {
  for (const auto& in : inlines) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, ast::Str>) out += n.text;
          else if constexpr (std::is_same_v<T, ast::Code>) out += n.text();
          else if constexpr (std::is_same_v<T, ast::Space>) out += ' ';
          else if constexpr (std::is_same_v<T, ast::SoftBreak> || std::is_same_v<T, ast::LineBreak>) out += '\n';
          else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                             std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                             std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                             std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Link> ||
                             std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>)
            collect_plain(n.content, out);
        },
        in.v);
  }
}

std::string inlines_to_plain(const ast::Inlines& inlines) {
  std::string out;
  collect_plain(inlines, out);
  return out;
}

void push_wrapped(ast::Inlines& out, const TextProps& props, ast::Inlines inlines) {
  // Each wrapper is made in place in the list of the one around it, from the outermost in.
  ast::Inlines* into = &out;
  auto open = [&](auto kind) {
    using Node = typename decltype(kind)::type;
    ast::Inline& made = into->emplace_back(std::in_place_type<Node>);
    into = &std::get_if<Node>(&made.v)->content;
  };
  if (props.position == TextPosition::Superscript) open(std::type_identity<ast::Superscript>{});
  else if (props.position == TextPosition::Subscript) open(std::type_identity<ast::Subscript>{});
  if (props.italic) open(std::type_identity<ast::Emph>{});
  if (props.bold) open(std::type_identity<ast::Strong>{});
  if (props.strikeout) open(std::type_identity<ast::Strikeout>{});
  if (into == &out) {
    for (auto& in : inlines) out.push_back(std::move(in));
    return;
  }
  *into = std::move(inlines);
}

ast::Inline empty_span(std::string identifier) {
  ast::Span span;
  ast::Attr attr;
  attr.id = std::move(identifier);
  span.attr = std::move(attr);
  return span;
}

std::string intern_anchor(std::map<std::string, std::string, std::less<>>& map, heading_ids::IdRegistry& ids,
                          std::string_view name, std::string_view base) {
  if (auto it = map.find(name); it != map.end()) return it->second;
  std::string id = ids.assign_with_separator(std::string(base), '-');
  map.emplace(std::string(name), id);
  return id;
}

std::string formula_part_path(std::string_view href) {
  while (href.substr(0, 2) == "./") href.remove_prefix(2);
  while (!href.empty() && href.back() == '/') href.remove_suffix(1);
  std::string out(href);
  out += "/content.xml";
  return out;
}

std::optional<const Element*> figure_paragraph(const Element& p) {
  const Element* only = nullptr;
  for (const auto& n : p.children) {
    if (const std::string_view* t = n.text_node()) {
      if (!trim(*t).empty()) return std::nullopt;
      continue;
    }
    if (only) return std::nullopt;
    only = n.element();
  }
  if (!only || xml::local_name(only->name) != "frame") return std::nullopt;
  for (const auto& n : only->children)
    if (const Element* e = n.element(); e && xml::local_name(e->name) == "text-box") return e;
  return std::nullopt;
}

ast::Blocks compact(ast::Blocks blocks) {
  if (blocks.size() == 1 && blocks.front().is<ast::Para>()) {
    ast::Plain plain{std::move(blocks.front().as<ast::Para>().content)};
    ast::Blocks out;
    out.push_back(std::move(plain));
    return out;
  }
  return blocks;
}

void flush_code(ast::Blocks& blocks, std::string& code, bool& open) {
  if (!open) return;
  open = false;
  ast::CodeBlock cb;
  cb.text = std::move(code);
  code = std::string();
  blocks.push_back(std::move(cb));
}

void flush_quote(ast::Blocks& blocks, ast::Blocks& quote) {
  if (quote.empty()) return;
  blocks.push_back(ast::BlockQuote{std::move(quote)});
  quote = ast::Blocks{};
}

}  // namespace brenk_readers::odt
