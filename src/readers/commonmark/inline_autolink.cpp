// Bare URLs and e-mail addresses in plain text become links.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/stack/segment.hpp"
#include "readers/commonmark/inline_parser.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

bool url_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool alnum_before(std::string_view s, std::size_t p) {
  char32_t c = char_before(s, p);
  return c != kNoChar && is_alphanumeric(c);
}

bool url_stop_space(char32_t c) {
  if (c == kNoChar) return true;
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return is_unicode_space(c);
}

std::size_t forward_scan(std::string_view s, std::size_t start) {
  std::size_t depth = 0;
  std::size_t i = start;
  while (i < s.size()) {
    std::size_t len = 1;
    char32_t c = decode_at(s, i, &len);
    if (c == kNoChar) { ++i; continue; }
    if (url_stop_space(c) || c == '<') break;
    if (c == '(') ++depth;
    else if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c == ']' && depth == 0) {
      break;
    }
    i += len;
  }
  return i;
}

bool valid_host(std::string_view s) {
  std::size_t labels = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    char32_t last = 0;
    while (i < s.size()) {
      std::size_t len = 1;
      char32_t c = decode_at(s, i, &len);
      if (c == kNoChar || !(is_alphanumeric(c) || c == '-' || c == '_')) break;
      last = c;
      i += len;
    }
    if (i == start || last == '-' || last == '_') break;
    ++labels;
    if (i < s.size() && s[i] == '.') { ++i; continue; }
    break;
  }
  return labels >= 2;
}

bool trailing_punct(char c) {
  switch (c) {
    case '!': case '?': case '.': case ',': case ':': case '*': case '_': case '~': case '"':
    case '\'':
      return true;
    default:
      return false;
  }
}

std::size_t trim_trailing(std::string_view s, std::size_t lower, std::size_t end) {
  while (end > lower) {
    char c = s[end - 1];
    if (trailing_punct(c)) { --end; continue; }
    if (c == ';') {
      std::size_t k = end - 1;
      while (k > lower && (url_ascii_alnum(s[k - 1]) || s[k - 1] == '#')) --k;
      if (k > lower && s[k - 1] == '&') end = k - 1;
      else --end;
      continue;
    }
    break;
  }
  return end;
}

void push_piece(std::string_view s, std::size_t from, std::size_t to, ast::Inlines& out) {
  if (to > from) out.emplace_back(ast::Str{std::string(s.substr(from, to - from))});
}

// prefix and text in a string of just their size.
std::string prefixed(std::string_view prefix, std::string_view text) {
  std::string out;
  out.reserve(prefix.size() + text.size());
  out.append(prefix).append(text);
  return out;
}

ast::Inline make_url_link(std::string_view text, std::string url, bool markdown, bool email) {
  ast::Attr attr;
  if (markdown) {
    attr.classes.emplace_back(email ? "email" : "uri");
    url = escape_uri(url);
  }
  ast::Inlines content;
  content.emplace_back(ast::Str{std::string(text)});
  return ast::Link{std::move(attr), std::move(content), ast::Target{std::move(url), ""}};
}

// Whether text may hold a bare URL or address: "://", "@" or "www." in at least four bytes.
[[gnu::noinline]] bool link_candidate(std::string_view s) {
  if (s.size() < 4) return false;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c == '@') return true;
    if (c == ':' && i + 2 < n && s[i + 1] == '/' && s[i + 2] == '/') return true;
    if (c == 'w' && i + 3 < n && s[i + 1] == 'w' && s[i + 2] == 'w' && s[i + 3] == '.') return true;
  }
  return false;
}

// link_candidate for the text of a Str. A word of at most sixteen bytes is tested in one block:
// a Str's text always owns at least sixteen bytes at its data (its inline buffer, or a heap
// buffer of more), and a byte past the text only ever adds a position that link_candidate then
// turns down.
inline bool word_candidate(const ast::StrText& s) {
#if defined(__SSE2__)
  if (s.size() < 4) return false;
  if (s.size() <= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
    auto eq = [&](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    // '@', ':', or 'w' three bytes before '.'.
    __m128i h = _mm_or_si128(eq(v, '@'), eq(v, ':'));
    h = _mm_or_si128(h, _mm_and_si128(eq(v, 'w'), eq(_mm_srli_si128(v, 3), '.')));
    auto hit = static_cast<unsigned>(_mm_movemask_epi8(h));
    if ((hit & ((1u << s.size()) - 1u)) == 0) return false;
  }
#endif
  return link_candidate(s);
}

// The pieces of a candidate text: plain runs as Str, URLs and addresses as links.
void link_text(std::string_view s, bool markdown, ast::Inlines& out) {
  std::size_t emitted = 0;
  std::size_t p = 0;
  while (p < s.size()) {
    char c = s[p];
    // Scheme URL.
    if ((c == 'h' || c == 'f') && !alnum_before(s, p)) {
      std::size_t h = 0;
      if (s.substr(p, 8) == "https://") h = p + 8;
      else if (s.substr(p, 7) == "http://") h = p + 7;
      else if (s.substr(p, 6) == "ftp://") h = p + 6;
      // The host is read before the end is known: its characters never stop the URL scan.
      if (h && valid_host(s.substr(h))) {
        std::size_t e = trim_trailing(s, h, forward_scan(s, p));
        if (e > h) {
          push_piece(s, emitted, p, out);
          out.push_back(make_url_link(s.substr(p, e - p), std::string(s.substr(p, e - p)),
                                      markdown, false));
          emitted = p = e;
          continue;
        }
      }
    }
    if (!markdown && c == 'w' && !alnum_before(s, p) && s.substr(p, 4) == "www." &&
        valid_host(s.substr(p))) {
      std::size_t e = trim_trailing(s, p + 4, forward_scan(s, p));
      if (e > p + 4) {
        push_piece(s, emitted, p, out);
        std::string_view t = s.substr(p, e - p);
        out.push_back(make_url_link(t, prefixed("http://", t), markdown, false));
        emitted = p = e;
        continue;
      }
    }
    if (c == '@' && p > emitted) {
      std::size_t l = p;
      while (l > emitted && (url_ascii_alnum(s[l - 1]) || s[l - 1] == '+' || s[l - 1] == '-' ||
                             s[l - 1] == '.' || s[l - 1] == '_')) {
        --l;
      }
      std::size_t d = p + 1;
      while (d < s.size() && (url_ascii_alnum(s[d]) || s[d] == '.' || s[d] == '-' || s[d] == '_')) {
        ++d;
      }
      std::size_t de = d;
      while (de > p + 1 && s[de - 1] == '.') --de;
      std::string_view domain = s.substr(p + 1, de - p - 1);
      bool ok = l < p && !domain.empty() && url_ascii_alnum(domain.back()) &&
                domain.find("..") == std::string_view::npos &&
                (markdown || domain.find('.') != std::string_view::npos);
      if (ok) {
        push_piece(s, emitted, l, out);
        std::string_view addr = s.substr(l, de - l);
        out.push_back(make_url_link(addr, prefixed("mailto:", addr), markdown, true));
        emitted = p = de;
        continue;
      }
    }
    std::size_t len = 1;
    if (decode_at(s, p, &len) == kNoChar) len = 1;
    p += len;
  }
  push_piece(s, emitted, s.size(), out);
}

void autolink_level(ast::Inlines& xs, bool markdown, int depth);

template <class T>
void autolink_content(T& node, bool markdown, int depth) {
  autolink_level(node.content, markdown, depth + 1);
}

// Links the candidate texts of one list in place: nested content first, then, only where some
// text of this list is a candidate, the list is rebuilt with every other node moved over.
void autolink_level(ast::Inlines& xs, bool markdown, int depth) {
  if (depth > kMaxWalkDepth) return;
  brenk_base::stack::grow([&] {
    bool any = false;
    for (auto& x : xs) {
      if (auto* s = x.get_if<ast::Str>()) {
        any = any || word_candidate(s->text);
        continue;
      }
      if (x.is<ast::Space>() || x.is<ast::SoftBreak>()) continue;
      std::visit(ast::overloaded{
                     [&](ast::Emph& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Underline& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Strong& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Strikeout& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Superscript& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Subscript& n) { autolink_content(n, markdown, depth); },
                     [&](ast::SmallCaps& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Quoted& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Span& n) { autolink_content(n, markdown, depth); },
                     [&](ast::Image& n) { autolink_content(n, markdown, depth); },
                     [](auto&) {},
                 },
                 x.v);
    }
    if (!any) return;
    // A text that is one link, or none, is replaced where it stands; the list is rebuilt only
    // from the first text that splits into pieces.
    ast::Inlines pieces;
    ast::Inlines out;
    bool rebuilt = false;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      auto* s = xs[i].get_if<ast::Str>();
      if (!s || !word_candidate(s->text)) {
        if (rebuilt) out.push_back(std::move(xs[i]));
        continue;
      }
      pieces.clear();
      link_text(s->text, markdown, pieces);
      if (!rebuilt && pieces.size() == 1) {
        if (!pieces[0].is<ast::Str>()) xs[i] = std::move(pieces[0]);
        continue;
      }
      if (!rebuilt) {
        rebuilt = true;
        out.reserve(xs.size() + pieces.size() + 1);
        for (std::size_t k = 0; k < i; ++k) out.push_back(std::move(xs[k]));
      }
      for (auto& piece : pieces) out.push_back(std::move(piece));
    }
    if (rebuilt) xs = std::move(out);
  });
}

}  // namespace

namespace {

// Whether s holds "@", '&' before a letter or '#', ':' before '/' or a backslash, or "www." at i.
inline bool bare_link_mark(const char* s, std::size_t n, std::size_t i) {
  char c = s[i];
  if (c == '@') return true;
  if (c == '&') return i + 1 < n && (url_ascii_alnum(s[i + 1]) || s[i + 1] == '#');
  if (c == ':') return i + 1 < n && (s[i + 1] == '/' || s[i + 1] == '\\');
  return c == 'w' && i + 3 < n && s[i + 1] == 'w' && s[i + 2] == 'w' && s[i + 3] == '.';
}

// Counts the marks met, true once they outnumber those that links spent.
class MarkSearch {
 public:
  explicit MarkSearch(std::size_t spent) : left_(spent) {}
  // Whether s[i] (s holding n bytes) is a mark past those spent.
  bool found(const char* s, std::size_t n, std::size_t i) {
    if (!bare_link_mark(s, n, i)) return false;
    if (left_ == 0) return true;
    --left_;
    return false;
  }

 private:
  std::size_t left_;
};

#if defined(__SSE2__)
// The positions among i to i + 31 of s (readable to i + 34) that may start a mark: '@', '&',
// ':', or 'w' three bytes before '.'.
inline std::uint32_t block_hits(const char* s, std::size_t i) {
  const __m128i k_at = _mm_set1_epi8('@'), k_amp = _mm_set1_epi8('&'), k_colon = _mm_set1_epi8(':');
  const __m128i k_w = _mm_set1_epi8('w'), k_dot = _mm_set1_epi8('.');
  auto hits = [&](std::size_t j) {
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
    __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 3));
    __m128i h = _mm_or_si128(_mm_cmpeq_epi8(v0, k_at), _mm_cmpeq_epi8(v0, k_amp));
    h = _mm_or_si128(h, _mm_cmpeq_epi8(v0, k_colon));
    return _mm_or_si128(h, _mm_and_si128(_mm_cmpeq_epi8(v0, k_w), _mm_cmpeq_epi8(v3, k_dot)));
  };
  __m128i h0 = hits(i), h1 = hits(i + 16);
  if (_mm_movemask_epi8(_mm_or_si128(h0, h1)) == 0) return 0;
  return static_cast<std::uint32_t>(_mm_movemask_epi8(h0)) |
         (static_cast<std::uint32_t>(_mm_movemask_epi8(h1)) << 16);
}

// Positions i to i + 31 of s (n bytes, readable to i + 34), each possible mark then looked at
// alone.
inline bool bare_link_block(const char* s, std::size_t n, std::size_t i, MarkSearch& search) {
  for (std::uint32_t m = block_hits(s, i); m != 0; m &= m - 1) {
    if (search.found(s, n, i + static_cast<std::size_t>(__builtin_ctz(m)))) return true;
  }
  return false;
}
#endif

}  // namespace

std::size_t count_bare_link_marks(std::string_view text, std::size_t from, std::size_t to) {
  const std::size_t n = text.size();
  const char* p = text.data();
  std::size_t count = 0;
  std::size_t i = from;
#if defined(__SSE2__)
  for (; i < to && i + 35 <= n; i += 32) {
    std::uint32_t m = block_hits(p, i);
    if (to - i < 32) m &= (1u << (to - i)) - 1u;
    for (; m != 0; m &= m - 1) {
      count += bare_link_mark(p, n, i + static_cast<std::size_t>(__builtin_ctz(m)));
    }
  }
#endif
  for (; i < to; ++i) count += bare_link_mark(p, n, i);
  return count;
}

// The Str texts of a parse come from its source, less what links spent, with entities ('&'
// and a letter or '#') and backslash escapes as the only ways to make new ASCII: a text with a
// bare URL or address in it holds "@", an entity, "www." or a ':' before '/' or a backslash.
bool may_hold_bare_link(std::string_view text, std::size_t spent_marks) {
  const std::size_t n = text.size();
  const char* p = text.data();
  MarkSearch search(spent_marks);
#if defined(__SSE2__)
  std::size_t i = 0;
  for (; i + 35 <= n; i += 32) {
    if (bare_link_block(p, n, i, search)) return true;
  }
  // The rest, fewer than 35 bytes, from a copy padded with NULs.
  char tail[64] = {};
  const std::size_t m = n - i;
  std::memcpy(tail, p + i, m);
  return bare_link_block(tail, m, 0, search) ||
         (m > 32 && (search.found(tail, m, 32) || search.found(tail, m, 33)));
#else
  for (std::size_t i = 0; i < n; ++i) {
    if (search.found(p, n, i)) return true;
  }
  return false;
#endif
}

ast::Inlines autolink_inlines(ast::Inlines&& xs, bool markdown) {
  autolink_level(xs, markdown, 0);
  return std::move(xs);
}

}  // namespace brenk_readers::commonmark::inlines
