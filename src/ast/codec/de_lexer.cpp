// The JSON reader's cursor: white space, punctuation, strings, numbers, literals and skipping.
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/unicode/utf8.hpp"

#include "ast/codec/de.hpp"
#include "ast/codec/string_lanes.hpp"
#include "ast/codec/shortest_double.hpp"
#include "base/error.hpp"

namespace brenk_ast::codec::de {

namespace {

// Values skipped for a later re-read are remembered only from this size on; smaller ones are
// cheap to scan again.
constexpr std::size_t kMemoMinBytes = 64;
constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::uint32_t cp, std::string& out) { brenk_base::utf8::append(out, static_cast<char32_t>(cp)); }

// Bytes that end the fast scan of a string: the quote, the backslash and control characters.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

// What a backslash and this byte stand for, or 0 where the escape is not a plain one-letter one.
constexpr std::array<char, 256> kOneLetterEscape = [] {
  std::array<char, 256> t{};
  t['"'] = '"';
  t['/'] = '/';
  t['\\'] = '\\';
  t['b'] = '\b';
  t['f'] = '\f';
  t['n'] = '\n';
  t['r'] = '\r';
  t['t'] = '\t';
  return t;
}();

#if defined(__SSE2__)
// Bit i set where byte i of the block is one of kStringStop's bytes.
inline unsigned stop_mask(__m128i v) { return string_special_lanes(v); }
#endif

// The first stop byte at or after i, or the end of the text. Strings of code run to thousands
// of bytes between escapes, so they are scanned sixteen bytes at a time.
std::size_t next_stop(std::string_view in, std::size_t i) {
#if defined(__SSE2__)
  for (; i + 16 <= in.size(); i += 16) {
    unsigned m = stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i)));
    if (m) return i + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  while (i < in.size() && !kStringStop[static_cast<unsigned char>(in[i])]) ++i;
  return i;
}

// Room made ahead in a string being decoded: the size runs ahead of what is written and is
// trimmed at the end. Steps stay small because the new room is cleared.
constexpr std::size_t kRoomStep = 1536;
// Room kept free at each write: one block of sixteen bytes, or one decoded escape.
constexpr std::size_t kRoomSlack = 16;

}  // namespace

// ---- Memo of skipped values ------------------------------------------------------------------

std::optional<std::size_t> SkipMemo::end_of(std::size_t start) const {
  if (spans_.empty()) return std::nullopt;
  auto it = std::lower_bound(spans_.begin(), spans_.end(), start,
                             [](const auto& s, std::size_t v) { return s.first < v; });
  if (it == spans_.end() || it->first != start || it->second == kNoSlot) return std::nullopt;
  return it->second;
}

std::size_t SkipMemo::open(std::size_t start) {
  if (!spans_.empty() && spans_.back().first >= start) return kNoSlot;
  spans_.emplace_back(start, kNoSlot);
  return spans_.size() - 1;
}

void SkipMemo::close(std::size_t slot, std::size_t end) {
  if (slot == kNoSlot) return;
  if (end - spans_[slot].first < kMemoMinBytes && slot + 1 == spans_.size()) {
    spans_.pop_back();
    return;
  }
  spans_[slot].second = end;
}

// ---- Failures ----------------------------------------------------------------------------------

void Reader::fail_at(std::string_view message, std::size_t at) const {
  std::string s;
  s.reserve(message.size() + 32);
  s.append(message).append(" at byte ").append(std::to_string(at));
  throw brenk_base::Error::json(s);
}

void Reader::fail_named(std::string_view before, std::string_view name) const {
  std::string s;
  s.reserve(before.size() + name.size() + 1);
  s.append(before).append(name).push_back('`');
  fail(s);
}

// ---- Strings -----------------------------------------------------------------------------------

std::string Reader::parse_text() {
  std::string out;
  scan_string(&out);
  return out;
}

void Reader::scan_string(std::string* out) {
  skip_ws();
  if (peek() != '"') fail("expected '\"'");
  const std::size_t start = ++pos_;
  const std::size_t n = in_.size();
  pos_ = next_stop(in_, pos_);
  if (pos_ >= n) fail_at("unterminated string", n);
  if (out) out->assign(in_.data() + start, pos_ - start);
  if (in_[pos_] == '"') {
    ++pos_;
    return;
  }
  parse_escaped(out);
}

char Reader::plain_escape() {
  ++pos_;
  if (pos_ >= in_.size()) fail_at("unterminated escape", in_.size());
  switch (in_[pos_++]) {
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': return 0;
    default: fail("invalid escape");
  }
}

std::uint32_t Reader::unicode_escape() {
  const std::size_t n = in_.size();
  std::uint32_t cp = parse_hex4();
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (pos_ + 1 < n && in_[pos_] == '\\' && in_[pos_ + 1] == 'u') {
      pos_ += 2;
      std::uint32_t lo = parse_hex4();
      if (lo < 0xDC00 || lo > 0xDFFF) fail("unpaired surrogate in escape");
      cp = 0x10000 + (cp - 0xD800) * 0x400 + (lo - 0xDC00);
    } else {
      fail("unpaired surrogate in escape");
    }
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    fail("unpaired surrogate in escape");
  }
  // U+0000 stands for nothing in a document: every reader reads it as U+FFFD.
  return cp == 0 ? 0xFFFD : cp;
}

void Reader::parse_escaped(std::string* out) {
  const std::size_t n = in_.size();
  if (!out) {
    for (;;) {
      pos_ = next_stop(in_, pos_);
      if (pos_ >= n) fail_at("unterminated string", n);
      unsigned char c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c < 0x20) fail("control character in string");
      if (plain_escape() == 0) unicode_escape();
    }
  }
  // Decoded text is never longer than the text it comes from: the bytes are written through a
  // pointer into room made ahead, plain runs a block of sixteen at a time. The positions are
  // locals (the bytes written could otherwise be the members, read again after every write)
  // and go back to the members before anything that reads them.
  const char* in = in_.data();
  std::size_t i = pos_;
  std::size_t w = out->size();
  std::size_t size = w;
  char* o = out->data();
  auto room = [&] {
    if (size - w < kRoomSlack) {
      out->resize(size + kRoomStep);
      size = out->size();
      o = out->data();
    }
  };
  for (;;) {
    // At a stop byte, or the end of the text.
    room();
    if (i >= n) fail_at("unterminated string", n);
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '"') {
      pos_ = i + 1;
      out->resize(w);
      return;
    }
    if (c < 0x20) {
      pos_ = i;
      fail("control character in string");
    }
    if (i + 1 < n && kOneLetterEscape[static_cast<unsigned char>(in[i + 1])]) {
      o[w++] = kOneLetterEscape[static_cast<unsigned char>(in[i + 1])];
      i += 2;
    } else {
      pos_ = i;
      if (char plain = plain_escape()) {
        o[w++] = plain;
      } else {
        std::uint32_t cp = unicode_escape();
        out->resize(w);
        append_utf8(cp, *out);
        w = size = out->size();
        o = out->data();
        room();
      }
      i = pos_;
    }
    // The plain run up to the next stop.
#if defined(__SSE2__)
    for (room(); i + 16 <= n; room()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), v);
      if (unsigned m = stop_mask(v)) {
        std::size_t k = static_cast<std::size_t>(__builtin_ctz(m));
        w += k;
        i += k;
        goto next;
      }
      w += 16;
      i += 16;
    }
#endif
    for (; i < n && !kStringStop[static_cast<unsigned char>(in[i])]; ++i) {
      room();
      o[w++] = in[i];
    }
#if defined(__SSE2__)
  next:;
#endif
  }
}

std::uint32_t Reader::parse_hex4() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= in_.size()) fail_at("unterminated unicode escape", in_.size());
    int h = hex_value(static_cast<unsigned char>(in_[pos_]));
    if (h < 0) fail("invalid unicode escape");
    v = v * 16 + static_cast<std::uint32_t>(h);
    ++pos_;
  }
  return v;
}

// ---- Numbers -----------------------------------------------------------------------------------

Reader::Number Reader::scan_number() {
  const std::size_t start = pos_;
  if (peek() == '-') ++pos_;
  int c = peek();
  if (c == '0') {
    ++pos_;
    if (is_digit(peek())) fail("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) ++pos_;
  } else {
    fail("expected value");
  }
  bool fractional = false;
  if (peek() == '.') {
    ++pos_;
    fractional = true;
    if (!is_digit(peek())) fail("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    fractional = true;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (!is_digit(peek())) fail("invalid number");
    while (is_digit(peek())) ++pos_;
  }
  return Number{in_.substr(start, pos_ - start), fractional};
}

std::int64_t Reader::parse_i64() {
  skip_ws();
  Number num = scan_number();
  if (num.fractional) fail("expected an integer");
  std::int64_t v = 0;
  auto r = std::from_chars(num.text.data(), num.text.data() + num.text.size(), v);
  if (r.ec != std::errc()) fail("integer out of range for i64");
  return v;
}

std::uint32_t Reader::parse_u32() {
  skip_ws();
  Number num = scan_number();
  if (num.fractional) fail("expected an integer");
  std::uint32_t v = 0;
  if (num.text[0] == '-') fail("integer out of range for u32");
  auto r = std::from_chars(num.text.data(), num.text.data() + num.text.size(), v);
  if (r.ec != std::errc()) fail("integer out of range for u32");
  return v;
}

double Reader::parse_double() {
  skip_ws();
  Number num = scan_number();
  return *number::parse(num.text);
}

// ---- Literals, content-free content, enumeration objects ----------------------------------------

bool Reader::eat_word(std::string_view word) {
  skip_ws();
  if (in_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

void Reader::unit_content(bool present) {
  if (!present) return;
  if (!eat_word("null")) fail("expected a content-free tagged value");
}

std::string Reader::parse_tag_only() {
  open_object();
  skip_ws();
  if (peek() == '}') {
    ++pos_;
    fail("missing field `t`");
  }
  std::optional<std::string> tag;
  do {
    std::string key = parse_text();
    colon();
    if (key == "t") {
      if (tag) fail("duplicate field `t`");
      tag = parse_text();
    } else {
      skip_one_value(true);
    }
  } while (next_member());
  if (!tag) fail("missing field `t`");
  return std::move(*tag);
}

// ---- Members of a node ---------------------------------------------------------------------------

Reader::Member Reader::member_key() {
  skip_ws();
  // Names without escapes are compared in place; others are decoded first.
  Member m = Member::Other;
  if (in_.substr(pos_, 3) == "\"t\"") {
    m = Member::Tag;
    pos_ += 3;
  } else if (in_.substr(pos_, 3) == "\"c\"") {
    m = Member::Content;
    pos_ += 3;
  } else {
    std::string key;
    scan_string(&key);
    if (key == "t") m = Member::Tag;
    else if (key == "c") m = Member::Content;
  }
  colon();
  return m;
}

void Reader::finish_after_content() {
  while (next_member()) {
    switch (member_key()) {
      case Member::Tag: fail("duplicate field `t`");
      case Member::Content: fail("duplicate field `c`");
      case Member::Other: skip_one_value(true); break;
    }
  }
}

void Reader::skip_deferred(std::size_t& start, std::size_t& end) {
  skip_ws();
  start = pos_;
  bool was = recording_;
  recording_ = true;
  skip_one_value(true);
  recording_ = was;
  end = pos_;
}

// ---- Skipping ------------------------------------------------------------------------------------

void Reader::skip_one_value(bool member_value) {
  brenk_base::stack::grow([&] { skip_value_here(member_value); });
}

void Reader::skip_value_here(bool member_value) {
  skip_ws();
  const int c = peek();
  if (c == '[' || c == '{') {
    if (auto end = memo_->end_of(pos_)) {  // validated before: jump over it
      pos_ = *end;
      return;
    }
    const std::size_t slot = recording_ && member_value ? memo_->open(pos_) : kNoSlot;
    ++pos_;
    skip_ws();
    if (c == '[') {
      if (peek() == ']') ++pos_;
      else do skip_one_value(false);
        while (next_element());
    } else {
      if (peek() == '}') ++pos_;
      else do {
          scan_string(nullptr);
          colon();
          skip_one_value(true);
        } while (next_member());
    }
    memo_->close(slot, pos_);
    return;
  }
  switch (c) {
    case '"': scan_string(nullptr); return;
    case 't': skip_literal("true"); return;
    case 'f': skip_literal("false"); return;
    case 'n': skip_literal("null"); return;
    default:
      if (c == '-' || is_digit(c)) {
        scan_number();
        return;
      }
      fail("expected value");
  }
}

void Reader::skip_literal(std::string_view word) {
  if (in_.substr(pos_, word.size()) != word) fail("invalid literal");
  pos_ += word.size();
}

}  // namespace brenk_ast::codec::de
