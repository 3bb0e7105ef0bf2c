// The JSON reader of the document tree: a byte cursor with the lexical operations, and the
// generic tagged-object and array readers every node is read with. Nodes are decoded while the
// bytes are scanned; no general JSON value is ever built. Every fault throws the JSON error
// "<message> at byte <offset>".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "base/stack/segment.hpp"

namespace brenk_ast::codec {

// The document of a JSON text; throws brenk_base::Error (JSON kind) on the first fault.
ast::Document from_json(std::string_view text);

namespace de {

// The document of JSON bytes that may not be UTF-8: those fail with "invalid UTF-8: ..."
// (no byte offset) before anything is read.
ast::Document from_json_bytes(std::string_view bytes);

// Values skipped once and read again later (a node's "c" written before its "t") are remembered
// by their extent, so that content nested many levels deep in that order is scanned a bounded
// number of times instead of once per enclosing level.
class SkipMemo {
 public:
  // The end of an already validated value that starts at `start`, if one was remembered.
  std::optional<std::size_t> end_of(std::size_t start) const;
  // Opens a record for a value starting at `start`; returns its slot or npos when not kept.
  std::size_t open(std::size_t start);
  void close(std::size_t slot, std::size_t end);

 private:
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // sorted by start
};

class Reader {
 public:
  Reader(std::string_view input, std::size_t pos, SkipMemo* memo)
      : in_(input), pos_(pos), memo_(memo) {}

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= in_.size(); }
  int peek() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1; }

  [[noreturn]] void fail(std::string_view message) const { fail_at(message, pos_); }
  [[noreturn]] void fail_at(std::string_view message, std::size_t at) const;
  [[noreturn]] void fail_named(std::string_view before, std::string_view name) const;

  void skip_ws() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
      ++pos_;
    }
  }

  // Punctuation after white space; each fails at the offending byte.
  void expect(char c, std::string_view message) {
    skip_ws();
    if (pos_ >= in_.size() || in_[pos_] != c) fail(message);
    ++pos_;
  }
  void open_array() { expect('[', "expected '['"); }
  void close_array() { expect(']', "expected ']'"); }
  void comma() { expect(',', "expected ','"); }
  void colon() { expect(':', "expected ':'"); }
  void open_object() { expect('{', "expected '{'"); }

  // After an element or member: true for ',', false for the closer; else fails one byte past.
  bool next_element() { return separator(']', "expected ',' or ']'"); }
  bool next_member() { return separator('}', "expected ',' or '}'"); }
  // Skips white space and consumes `c` when it comes next.
  bool eat(char c) {
    skip_ws();
    if (pos_ < in_.size() && in_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string parse_text();
  std::uint32_t parse_hex4();
  struct Number {
    std::string_view text;
    bool fractional;  // has a fraction or an exponent
  };
  Number scan_number();
  std::int64_t parse_i64();
  std::uint32_t parse_u32();
  double parse_double();
  void unit_content(bool present);
  void require_present(bool present) const {
    if (!present) fail("missing field `c`");
  }
  std::string parse_tag_only();
  // Consumes `word` after white space when it comes next (the literal null of a caption).
  bool eat_word(std::string_view word);
  // Any one JSON value, validated and dropped, under the stack guard. `member_value` marks the
  // value of an object member, the unit re-reads are remembered by.
  void skip_one_value(bool member_value);

  // One node: `decode(tag, present, reader)` reads the content where `reader` stands when
  // `present`. Runs under the stack guard.
  template <class Decode>
  auto parse_tagged(Decode&& decode) {
    return brenk_base::stack::grow([&] { return tagged_value(decode); });
  }
  template <class Decode>
  auto tagged_value(Decode& decode) -> decltype(decode(std::string_view{}, true, *this));

  // A JSON array of elements each read by `element(reader)`.
  template <class T, class Element>
  std::vector<T> parse_array(Element&& element) {
    std::vector<T> out;
    open_array();
    if (eat(']')) return out;
    do out.push_back(element(*this));
    while (next_element());
    return out;
  }

  // Fills `map` from a JSON object, each member value read by `value(reader)`; a repeated key
  // keeps its place and takes the later value.
  template <class Value>
  void parse_object(ast::MetaMap& map, Value&& value) {
    open_object();
    if (eat('}')) return;
    do {
      std::string key = parse_text();
      colon();
      map.insert_or_assign(std::move(key), value(*this));
    } while (next_member());
  }

 private:
  bool separator(char closer, std::string_view message) {
    skip_ws();
    if (pos_ < in_.size()) {
      char c = in_[pos_++];
      if (c == ',') return true;
      if (c == closer) return false;
    }
    fail(message);
  }
  enum class Member : std::uint8_t { Tag, Content, Other };
  // A member name of a node and its colon.
  Member member_key();
  // The members after a node's content, which was read in place: only others may follow.
  void finish_after_content();
  // Skips a "c" that came before "t", remembering where it lies.
  void skip_deferred(std::size_t& start, std::size_t& end);
  template <class Decode>
  auto decode_deferred(Decode& decode, const std::string& tag, std::size_t start, std::size_t end)
      -> decltype(decode(std::string_view{}, true, *this));
  void skip_value_here(bool member_value);
  void skip_literal(std::string_view word);
  // A string after white space; its decoded text goes to `out` unless null (validation only).
  void scan_string(std::string* out);
  void parse_escaped(std::string* out);
  // After a backslash: the character a one-letter escape stands for, or 0 for "\u" (the hex
  // digits still to read).
  char plain_escape();
  // The code point of "\uXXXX" (a surrogate pair taken whole) after its "\u".
  std::uint32_t unicode_escape();

  std::string_view in_;
  std::size_t pos_;
  SkipMemo* memo_;
  bool recording_ = false;  // skipping a value that will be read again
};

template <class Decode>
auto Reader::tagged_value(Decode& decode) -> decltype(decode(std::string_view{}, true, *this)) {
  // Deep documents recurse through here once per level: the frame is kept small, and the
  // rarer paths live in functions of their own.
  open_object();
  skip_ws();
  if (peek() == '}') {
    ++pos_;
    fail("missing field `t`");
  }
  std::string tag;
  bool have_tag = false;
  bool content_seen = false;
  std::size_t deferred_start = 0, deferred_end = 0;
  do {
    switch (member_key()) {
      case Member::Tag:
        if (have_tag) fail("duplicate field `t`");
        tag = parse_text();
        have_tag = true;
        break;
      case Member::Content:
        if (content_seen) fail("duplicate field `c`");
        content_seen = true;
        if (have_tag) {
          auto value = decode(std::string_view(tag), true, *this);
          finish_after_content();
          return value;
        }
        skip_deferred(deferred_start, deferred_end);
        break;
      case Member::Other:
        skip_one_value(true);
        break;
    }
  } while (next_member());
  if (!have_tag) fail("missing field `t`");
  if (!content_seen) return decode(std::string_view(tag), false, *this);
  return decode_deferred(decode, tag, deferred_start, deferred_end);
}

template <class Decode>
[[gnu::noinline]] auto Reader::decode_deferred(Decode& decode, const std::string& tag,
                                               std::size_t start, std::size_t end)
    -> decltype(decode(std::string_view{}, true, *this)) {
  Reader again(in_, start, memo_);
  auto value = decode(std::string_view(tag), true, again);
  if (again.pos_ != end) fail("trailing content in tagged value");
  return value;
}

// Tag tables: sorted (name, value) rows, searched by name.
template <class E, std::size_t N>
using TagTable = std::array<std::pair<std::string_view, E>, N>;

template <class E, std::size_t N>
constexpr bool tags_sorted(const TagTable<E, N>& t) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(t[i - 1].first < t[i].first)) return false;
  return true;
}

template <class E, std::size_t N>
std::optional<E> find_tag(const TagTable<E, N>& t, std::string_view name) {
  auto it = std::lower_bound(t.begin(), t.end(), name,
                             [](const auto& row, std::string_view n) { return row.first < n; });
  if (it == t.end() || it->first != name) return std::nullopt;
  return it->second;
}

// An enumeration object mapped through `table`; an unknown tag fails just past the object.
template <class E, std::size_t N>
E parse_enum(Reader& r, const TagTable<E, N>& table) {
  std::string tag = r.parse_tag_only();
  auto v = find_tag(table, tag);
  if (!v) r.fail_named("unknown variant `", tag);
  return *v;
}

// Node readers.
ast::Block parse_block(Reader& r);
ast::Inline parse_inline(Reader& r);
ast::Blocks parse_blocks(Reader& r);
ast::Inlines parse_inlines(Reader& r);
ast::MetaValue parse_meta_value(Reader& r);
ast::Attr parse_attr(Reader& r);
ast::Target parse_target(Reader& r);
ast::Caption parse_caption(Reader& r);
ast::Table parse_table_content(Reader& r);

}  // namespace de
}  // namespace brenk_ast::codec
