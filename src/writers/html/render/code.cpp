// Code blocks (plain, numbered and highlighted) and inline code.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "highlight/highlighter.hpp"
#include "highlight/text.hpp"
#include "highlight/theme_output.hpp"
#include "writers/html/escape.hpp"
#include "writers/html/flavor.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/render/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::html {

using namespace std::string_view_literals;

namespace code_detail {


bool numbered_block(const brenk_ast::ast::Attr& attr) {
  return std::any_of(attr.classes.begin(), attr.classes.end(),
                     [](const std::string& c) { return c == "numberLines" || c == "number-lines"; });
}

using brenk_highlight::highlighter::Highlighter;
using brenk_highlight::token::TokenView;
using LineTokens = std::span<const TokenView>;

// The first class, in class order, that names a language the highlighter knows.
std::optional<std::string_view> known_language(Highlighter& highlighter, const std::vector<std::string>& classes) {
  for (const auto& c : classes)
    if (highlighter.is_known(c)) return std::string_view(c);
  return std::nullopt;
}

// The lines of code that is not highlighted, each one Normal token (none for an empty line).
template <class F>
void plain_lines(std::string_view code, F&& line) {
  brenk_highlight::text::each_line(code, [&](std::string_view text) {
    TokenView whole{brenk_highlight::token::TokenKind::Normal, text};
    line(LineTokens(&whole, text.empty() ? 0 : 1));
  });
}

}  // namespace code_detail

using namespace code_detail;

namespace code_detail {

// The opening tag of each kind's span, made once.
const std::array<std::string, brenk_highlight::token::kTokenKindCount>& span_tags() {
  static const auto tags = [] {
    std::array<std::string, brenk_highlight::token::kTokenKindCount> t;
    for (auto kind : brenk_highlight::token::all_kinds())
      t[static_cast<std::size_t>(kind)] = "<span class=\"" + std::string(brenk_highlight::token::css_class(kind)) + "\">";
    return t;
  }();
  return tags;
}

// What escape_into(text, out, true, true) writes for each byte: nothing for a byte copied as it
// is, else the replacement (at most six bytes) and its length.
struct ByteEscape {
  std::uint8_t length;
  char text[7];
};
constexpr std::array<ByteEscape, 256> kByteEscapes = [] {
  std::array<ByteEscape, 256> t{};
  auto set = [&](unsigned char b, const char* r) {
    std::uint8_t n = 0;
    while (r[n]) {
      t[b].text[n] = r[n];
      ++n;
    }
    t[b].length = n;
  };
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('"', "&quot;");
  set('\'', "&#39;");
  set(1, "\x01\x01");
  set(2, "\x01" "2");
  set(3, "\x01" "3");
  // The NUL byte's replacement holds a '0' after the marker.
  t[0].text[0] = '\x01';
  t[0].text[1] = '0';
  t[0].length = 2;
  return t;
}();
constexpr std::size_t kLongestEscape = 6;
// Text is escaped in slices of at most this many bytes, each into room made for its worst case:
// a long token (a line passed through whole) then needs no room far beyond its own output.
constexpr std::size_t kSliceBytes = 4096;
// Room is made in steps of at least this many bytes; what is left over goes back when the block
// is done. The new room is cleared first (a string has no other way to grow), so the steps stay
// small (a short clear is a few wide stores).
constexpr std::size_t kRoomStep = 1536;
// Fixed-size moves write up to this many bytes past their text; every write makes room for it.
constexpr std::size_t kOvershoot = 64;

// The opening tags of the kinds' spans in slots of a fixed size, so that each is copied with
// one fixed-size move (the slot's bytes past the tag are overwritten by what follows).
struct TagSlot {
  char text[32];
  std::size_t length;
};
const std::array<TagSlot, brenk_highlight::token::kTokenKindCount>& tag_slots() {
  static const auto slots = [] {
    std::array<TagSlot, brenk_highlight::token::kTokenKindCount> t{};
    const auto& tags = span_tags();
    for (std::size_t k = 0; k < t.size(); ++k) {
      // Class names are short; a longer tag would take the slow way (length 0 marks it).
      if (tags[k].size() > sizeof t[k].text) continue;
      std::memcpy(t[k].text, tags[k].data(), tags[k].size());
      t[k].length = tags[k].size();
    }
    return t;
  }();
  return slots;
}

// A piece of markup written on every line of a block, copied with one fixed-size move when it
// is short (the bytes past it are overwritten by what follows).
class Piece {
 public:
  static constexpr std::size_t kShort = 48;
  static_assert(kShort <= kOvershoot);
  explicit Piece(std::string text) : text_(std::move(text)) {
    if (text_.size() <= kShort) std::memcpy(padded_, text_.data(), text_.size());
  }
  std::size_t size() const { return text_.size(); }
  char* put(char* w) const {
    if (text_.size() <= kShort) std::memcpy(w, padded_, kShort);
    else std::memcpy(w, text_.data(), text_.size());
    return w + text_.size();
  }

 private:
  std::string text_;
  char padded_[kShort] = {};
};

// The markup around a line's number in a source form: <span id="ID-N"><a href="#ID-N"...></a>.
struct LineMarkup {
  Piece open;    // <span id="ID-
  Piece anchor;  // "><a href="#ID-
  Piece close;   // " hidden></a>
  LineMarkup(std::string_view id, std::string_view hidden)
      : open("<span id=\"" + std::string(id) + "-"),
        anchor("\"><a href=\"#" + std::string(id) + "-"),
        close("\"" + std::string(hidden) + "></a>") {}
  std::size_t size(std::size_t digits) const { return open.size() + anchor.size() + close.size() + 2 * digits; }
};

// Consecutive line numbers as decimal text: the next one mostly changes the last digit. Numbers
// stop at the largest int64 (as a saturating sum does). The digits sit at the start of a buffer
// longer than any number, so that they are copied with one fixed-size move.
class LineNumber {
 public:
  static constexpr std::size_t kCopied = 24;  // more than the 20 characters of the longest
  explicit LineNumber(std::int64_t first) : n_(first) { set(); }
  std::size_t size() const { return len_; }
  char* put(char* w) const {
    std::memcpy(w, digits_, kCopied);
    return w + len_;
  }
  void next() {
    if (n_ == std::numeric_limits<std::int64_t>::max()) return;
    ++n_;
    if (n_ <= 0) {
      set();
      return;
    }
    std::size_t i = len_;
    while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
    if (i > 0) {
      ++digits_[i - 1];
    } else {
      // All nines: a one and as many zeros.
      digits_[0] = '1';
      digits_[len_++] = '0';
    }
  }

 private:
  void set() {
    auto [end, ec] = std::to_chars(digits_, digits_ + kCopied, n_);
    len_ = static_cast<std::size_t>(end - digits_);
  }
  std::int64_t n_;
  std::size_t len_ = 0;
  char digits_[kCopied] = {};
};
static_assert(LineNumber::kCopied <= kOvershoot);

#if defined(__SSE2__)
// The bytes of a block of sixteen that escaping changes: U+0000..U+0003, "&", "'", "<", ">" and
// the double quote ("&" and "'" differ in the lowest bit, "<" and ">" in the second).
inline unsigned escaped_bytes(__m128i v) {
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(3)), v);
  const __m128i amp = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8('\''));
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, amp), _mm_or_si128(angle, quote))));
}
#endif

// Code written through a pointer into room made ahead in `out`: the string's size runs ahead of
// what is written until finish(). Text is copied sixteen bytes at a time up to the next byte
// that escaping changes, where sixteen bytes can be read inside `code` (tokens are pieces of it).
class CodeOut {
 public:
  CodeOut(std::string& out, std::string_view code)
      : out_(out) {
    w_ = end_ = out_.data() + out_.size();
    // Code shorter than sixteen bytes holds no block to read: no text passes the first test.
    if (code.size() >= 16) {
      bounds_.begin = reinterpret_cast<std::uintptr_t>(code.data());
      bounds_.end = bounds_.begin + code.size();
      bounds_.last_load = bounds_.end - 16;
    }
  }
  void finish() { out_.resize(static_cast<std::size_t>(w_ - out_.data())); }

  // Room for n bytes and a fixed-size move past them.
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - w_) < n + kOvershoot) grow(n + kOvershoot);
  }
  void put(char c) { *w_++ = c; }
  void put(std::string_view s) {
    std::memcpy(w_, s.data(), s.size());
    w_ += s.size();
  }

  // The markup of one line of a source form, and the newline before it if it is not the first.
  void line_start(const LineMarkup& markup, const LineNumber& number, bool first) {
    room(1 + markup.size(number.size()));
    char* w = w_;
    if (!first) *w++ = '\n';
    w = markup.open.put(w);
    w = number.put(w);
    w = markup.anchor.put(w);
    w = number.put(w);
    w_ = markup.close.put(w);
  }
  void line_end() {
    room(kClose.size());
    put(kClose);
  }

  void tokens(LineTokens tokens) {
    static const auto& slots = tag_slots();
    // The write position and the end of the room in locals: the bytes written could otherwise
    // be the members, and each would be read again after every write.
    char* w = w_;
    const Bounds bounds = bounds_;
    const TokenView* t = tokens.data();
    const TokenView* const last = t + tokens.size();
    while (t != last) {
      // The tokens that fit the room made, in a loop without calls (the escape test's constants
      // then stay in registers from one token to the next).
      const char* const end = end_;
      for (; t != last; ++t) {
        const bool span = t->kind != brenk_highlight::token::TokenKind::Normal;
        const TagSlot& slot = slots[static_cast<std::size_t>(t->kind)];
        // A token whose text is one slice and whose tag fits a slot, with room for all of it.
        if (t->text.size() > kSliceBytes || (span && !slot.length) ||
            static_cast<std::size_t>(end - w) < t->text.size() * kLongestEscape + kTagRoom + kOvershoot)
          break;
        if (span) {
          std::memcpy(w, slot.text, sizeof slot.text);
          w += slot.length;
        }
        w = escape(t->text.data(), t->text.data() + t->text.size(), w, bounds);
        if (span) {
          std::memcpy(w, kClose.data(), kClose.size());
          w += kClose.size();
        }
      }
      if (t == last) break;
      w_ = w;
      one_token(*t);
      w = w_;
      ++t;
    }
    w_ = w;
  }

 private:
  static constexpr std::string_view kClose = "</span>";
  // A tag slot and a closing tag.
  static constexpr std::size_t kTagRoom = sizeof(TagSlot::text) + kClose.size();

  // A token written with room made as it goes: one that needs more room than is left, a text
  // longer than a slice, or a tag too long for its slot.
  [[gnu::noinline]] void one_token(const TokenView& t) {
    static const auto& tags = span_tags();
    static const auto& slots = tag_slots();
    const auto kind = static_cast<std::size_t>(t.kind);
    const bool span = t.kind != brenk_highlight::token::TokenKind::Normal;
    const TagSlot& slot = slots[kind];
    if (t.text.size() <= kSliceBytes && (!span || slot.length)) {
      room(t.text.size() * kLongestEscape + kTagRoom);
      if (span) {
        std::memcpy(w_, slot.text, sizeof slot.text);
        w_ += slot.length;
      }
      w_ = escape(t.text.data(), t.text.data() + t.text.size(), w_, bounds_);
    } else {
      if (span) {
        room(tags[kind].size());
        put(tags[kind]);
      }
      text(t.text);
      room(kClose.size());
    }
    if (span) {
      std::memcpy(w_, kClose.data(), kClose.size());
      w_ += kClose.size();
    }
  }

  // Where sixteen bytes can be read: text from `begin` to `end` (the code) is copied a block at
  // a time while the block starts at or before `last_load`. Without a block of code, nothing
  // lies between them.
  struct Bounds {
    std::uintptr_t begin = std::numeric_limits<std::uintptr_t>::max();
    std::uintptr_t end = 0;
    std::uintptr_t last_load = 0;
  };

  void grow(std::size_t n) {
    const auto at = static_cast<std::size_t>(w_ - out_.data());
    out_.resize(at + std::max(n, kRoomStep));
    w_ = out_.data() + at;
    end_ = out_.data() + out_.size();
  }

  void text(std::string_view t) {
    while (!t.empty()) {
      const std::size_t len = std::min(t.size(), kSliceBytes);
      room(len * kLongestEscape);
      w_ = escape(t.data(), t.data() + len, w_, bounds_);
      t.remove_prefix(len);
    }
  }

  // Writes the text from p to e escaped at w; returns the end of what it wrote.
  static char* escape(const char* p, const char* e, char* w, const Bounds& bounds) {
#if defined(__SSE2__)
    if (reinterpret_cast<std::uintptr_t>(p) >= bounds.begin && reinterpret_cast<std::uintptr_t>(e) <= bounds.end) {
      // Most tokens are one block with nothing to escape: copied and tested at once.
      const auto n = static_cast<std::size_t>(e - p);
      if (n <= 16 && reinterpret_cast<std::uintptr_t>(p) <= bounds.last_load) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        if ((escaped_bytes(v) & ((1u << n) - 1)) == 0) return w + n;
      }
      while (p < e && reinterpret_cast<std::uintptr_t>(p) <= bounds.last_load) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
        const auto left = static_cast<std::size_t>(e - p);
        // A stop at the end of the text (or past the sixteen bytes) ends the copy there.
        const unsigned stop = escaped_bytes(v) | (left < 16 ? 1u << left : 1u << 16);
        const auto k = static_cast<std::size_t>(__builtin_ctz(stop));
        p += k;
        w += k;
        if (k == 16 || p == e) continue;
        const ByteEscape& x = kByteEscapes[static_cast<unsigned char>(*p++)];
        std::memcpy(w, x.text, kLongestEscape);
        w += x.length;
      }
    }
#endif
    for (; p < e; ++p) {
      const ByteEscape& x = kByteEscapes[static_cast<unsigned char>(*p)];
      if (x.length == 0) {
        *w++ = *p;
      } else {
        std::memcpy(w, x.text, kLongestEscape);
        w += x.length;
      }
    }
    return w;
  }

  std::string& out_;
  Bounds bounds_;
  char* w_;
  char* end_;
};

}  // namespace code_detail

void emit_token(std::string& out, TokenView token) {
  if (token.kind == brenk_highlight::token::TokenKind::Normal) {
    escape_into(token.text, out, true, true);
    return;
  }
  static const auto& tags = span_tags();
  out.append(tags[static_cast<std::size_t>(token.kind)]);
  escape_into(token.text, out, true, true);
  out.append("</span>"sv);
}

void State::code_block(std::string& out, const brenk_ast::ast::CodeBlock& cb) {
  ++code_blocks;
  const auto& attr = *cb.attr;
  std::optional<std::string_view> language;
  bool numbered = false;
  if (highlighter) {
    numbered = numbered_block(attr);
    language = known_language(*highlighter, attr.classes);
  }
  if (!highlighter || (!language && !numbered)) {
    out.append("<pre"sv);
    helpers::render_attrs(out, attr, flavor);
    out.append("><code>\x03"sv);
    escape_into(cb.text, out, true, true);
    out.append("</code></pre>"sv);
    return;
  }

  std::string id;
  if (!attr.id.empty()) escape_into(attr.id, id, true, true);
  else id = "cb" + std::to_string(code_blocks);
  const std::int64_t start = numbered ? highlight::start_line(attr) : 1;

  append_literal(out, "<div\0class=\"sourceCode\"\0id=\"");
  out.append(id);
  out.push_back('"');
  helpers::render_keyvals_into(out, attr.attrs, flavor);
  append_literal(out, "><pre\0class=\"sourceCode");
  if (numbered) out.append(" numberSource"sv);
  for (const auto& c : attr.classes) {
    if (c.empty()) continue;
    out.push_back(' ');
    escape_into(c, out, true, true);
  }
  out.append("\"><code class=\"sourceCode"sv);
  if (language) {
    out.push_back(' ');
    escape_into(*language, out, true, true);
  }
  out.push_back('"');
  if (numbered && start != 1) {
    out.append(" style=\"counter-reset: source-line "sv);
    out.append(std::to_string(brenk_base::saturating_add_signed(start, -1)));
    out.append(";\""sv);
  }
  out.push_back('>');

  std::string_view hidden = numbered ? ""
                            : is_xhtml_family(flavor) ? " tabindex=\"-1\""
                                                      : " aria-hidden=\"true\" tabindex=\"-1\"";
  const LineMarkup markup(id, hidden);
  LineNumber number(start);
  CodeOut code(out, cb.text);
  bool first = true;
  auto line = [&](LineTokens tokens) {
    if (!first) number.next();
    code.line_start(markup, number, first);
    code.tokens(tokens);
    code.line_end();
    first = false;
  };
  // Lines are written as the highlighter gives them: no tokens of the whole block are kept.
  if (language) highlighter->highlight_lines(*language, cb.text, line);
  else plain_lines(cb.text, line);
  code.finish();
  out.append("</code></pre></div>"sv);
}

void State::inline_code(std::string& out, const brenk_ast::ast::Code& code) {
  const auto& attr = code.attr();
  std::optional<std::string_view> language;
  if (highlighter) language = known_language(*highlighter, attr.classes);
  if (!language) {
    out.append("<code"sv);
    helpers::render_attrs(out, attr, flavor);
    out.push_back('>');
    escape_into(code.text(), out, false, false);
    out.append("</code>"sv);
    return;
  }
  append_literal(out, "<code\0class=\"sourceCode ");
  escape_into(*language, out, true, true);
  bool skipped = false;
  for (const auto& c : attr.classes) {
    if (c.empty()) continue;
    if (!skipped && c == *language) { skipped = true; continue; }
    out.push_back(' ');
    escape_into(c, out, true, true);
  }
  out.push_back('"');
  helpers::render_id_into(out, attr.id);
  helpers::render_keyvals_into(out, attr.attrs, flavor);
  out.push_back('>');
  bool first = true;
  CodeOut text(out, code.text());
  highlighter->highlight_lines(*language, code.text(), [&](LineTokens tokens) {
    if (!first) {
      text.room(1);
      text.put('\n');
    }
    first = false;
    text.tokens(tokens);
  });
  text.finish();
  out.append("</code>"sv);
}

}  // namespace brenk_writers::html
