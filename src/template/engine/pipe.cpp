// The effect of every template pipe on every kind of value.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "base/budget.hpp"
#include "template/engine/detail.hpp"
#include "base/unicode/case.hpp"

namespace brenk_template::detail {

namespace pipe_detail {

// The full (possibly multi-character) upper-case mapping of one character.
void map_upper(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return;
  }
  // One character takes at most two UTF-16 units, and its mapping can be longer than itself:
  // U+00DF becomes `SS`. A character that cannot be encoded or mapped is written unchanged.
  UChar src[2];
  int32_t n = 0;
  UBool err = false;
  U16_APPEND(src, n, 2, static_cast<UChar32>(c), err);
  UChar dst[16];
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = u_strToUpper(dst, 16, src, n, "", &status);
  if (err || U_FAILURE(status)) {
    brenk_base::utf8::append(out, c);
    return;
  }
  for (int32_t k = 0; k < len;) {
    UChar32 m;
    U16_NEXT(dst, k, len, m);
    brenk_base::utf8::append(out, static_cast<char32_t>(m));
  }
}

std::string upper_case(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // decode moves i past the character it reads, which is why the loop has no increment.
  for (std::size_t i = 0; i < s.size();) map_upper(brenk_base::utf8::decode(s, i), out);
  return out;
}

// Reverses by code point, not by byte: the start of each character is noted, then the slices are
// copied from last to first. For `aé` the starts are 0 and 1 and the size is 3, so bytes 1 to 2 go
// out before byte 0. A combining mark ends up ahead of its base letter.
std::string reverse_chars(std::string_view s) {
  std::vector<std::size_t> starts;
  starts.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    starts.push_back(i);
    brenk_base::utf8::decode(s, i);
  }
  std::string out;
  out.reserve(s.size());
  std::size_t end = s.size();
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    out.append(s.substr(*it, end - *it));
    end = *it;
  }
  return out;
}

std::string alpha(const std::string& s) {
  auto n = as_int(s);
  if (!n || *n < 0) return s;
  // The letters wrap around instead of growing: 1 gives `a`, 26 leaves 0 and gives `z`, 27 gives
  // `a` again. Text that is not a whole number, or is negative, was returned unchanged above.
  auto r = *n % 26;
  return std::string(1, r == 0 ? 'z' : static_cast<char>('a' + r - 1));
}

std::string roman(const std::string& s) {
  auto n = as_int(s);
  if (!n || *n < 0 || *n > 3999) return s;
  // Ordered from large to small with the subtractive pairs in between, so taking the largest value
  // that fits is enough: 1994 gives `m`, `cm`, `xc`, `iv`. Zero takes none and yields an empty
  // string.
  static constexpr std::array<std::pair<int, std::string_view>, 13> kNumerals{{
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
  }};
  std::string out;
  long long v = *n;
  for (const auto& [value, text] : kNumerals)
    while (v >= value) {
      out += text;
      v -= value;
    }
  return out;
}

std::string chomp(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

std::string block(const std::string& t, const BlockPipe& b) {
  std::size_t n = brenk_base::utf8::count(t);
  // Width is measured in characters. Text wider than the block is never cut; the test also keeps
  // the unsigned subtraction from wrapping.
  std::size_t pad = b.width > n ? b.width - n : 0;
  // A width can ask for far more than any budget allows: such padding is never made. Padding
  // that fits is charged with the rest of the pipe's value (apply_pipe).
  std::size_t size = t.size() + pad + b.left_border.size() + b.right_border.size();
  if (auto left = brenk_base::budget::left(); left && size > *left) spend(size);
  std::string padded;
  padded.reserve(t.size() + pad);
  // An odd centre padding puts the extra space on the right: 5 splits into 2 before and 3 after.
  std::size_t before = b.align == Align::Right ? pad : b.align == Align::Center ? pad / 2 : 0;
  padded.append(before, ' ');
  padded += t;
  padded.append(pad - before, ' ');
  // With no right border to line up, trailing spaces are dropped, including those the text itself
  // ended with.
  if (b.right_border.empty()) {
    auto k = padded.find_last_not_of(' ');
    padded.erase(k == std::string::npos ? 0 : k + 1);
  }
  return b.left_border + padded + b.right_border;
}

// Turns a list or map into a list of maps with the entries `key` and `value`. List items are
// numbered from 1, as text. Other kinds come back unchanged.
Value pairs_of(const Value& v) {
  Value::List out;
  auto pair = [](std::string key, const Value& value) {
    Value::Map m;
    m.emplace("key", Value(std::move(key)));
    m.emplace("value", value);
    return Value(std::move(m));
  };
  if (auto* l = v.list()) {
    out.reserve(l->size());
    for (std::size_t k = 0; k < l->size(); ++k) out.push_back(pair(std::to_string(k + 1), (*l)[k]));
  } else if (auto* m = v.map()) {
    for (const auto& [key, value] : *m) out.push_back(pair(key, value));
  } else {
    return v;
  }
  return Value(std::move(out));
}

Value plain(const Value& v, PlainPipe p) {
  const Value::List* l = v.list();
  switch (p) {
    case PlainPipe::Uppercase:
    case PlainPipe::Lowercase:
      // Maps and booleans keep their kind, while a list is flattened to one string first.
      if (v.kind() == Value::kMap || v.kind() == Value::kBool) return v;
      if (p == PlainPipe::Lowercase) return Value(brenk_base::unicode::lower(v.stringify()));
      return Value(upper_case(v.stringify()));
    case PlainPipe::Length:
      // The count is returned as text, which as_int can read back, so a list of three items piped
      // through Length and Roman gives `iii`.
      if (auto* s = v.string()) return Value(std::to_string(brenk_base::utf8::count(*s)));
      if (l) return Value(std::to_string(l->size()));
      if (auto* m = v.map()) return Value(std::to_string(m->size()));
      return Value("0");
    case PlainPipe::Reverse:
      if (auto* s = v.string()) return Value(reverse_chars(*s));
      if (l) return Value(Value::List(l->rbegin(), l->rend()));
      return v;
    case PlainPipe::First:
      // The pipes from here to AllButLast work on list items; a string is returned whole, not cut
      // to a character. The empty checks keep front(), back() and the iterator arithmetic valid.
      if (l) return l->empty() ? Value("") : l->front();
      return v;
    case PlainPipe::Last:
      if (l) return l->empty() ? Value("") : l->back();
      return v;
    case PlainPipe::Rest:
      if (l) return l->empty() ? v : Value(Value::List(l->begin() + 1, l->end()));
      return v;
    case PlainPipe::AllButLast:
      if (l) return l->empty() ? v : Value(Value::List(l->begin(), l->end() - 1));
      return v;
    case PlainPipe::Pairs: return pairs_of(v);
    case PlainPipe::Alpha: return Value(alpha(v.stringify()));
    case PlainPipe::Roman: return Value(roman(v.stringify()));
    case PlainPipe::Chomp: return Value(chomp(v.stringify()));
    case PlainPipe::NoWrap: return v;
  }
  return v;
}

// The bytes of text and the items a value holds, at every depth: what copying it costs.
std::size_t made_size(const Value& v) {
  std::size_t n = 0;
  // A work list replaces recursion, so deep nesting uses no call stack. A list of `ab` and `c`
  // costs 1 + 3 + 2 = 6.
  std::vector<const Value*> todo{&v};
  while (!todo.empty()) {
    const Value* x = todo.back();
    todo.pop_back();
    n += 1;
    if (auto* s = x->string()) {
      n += s->size();
    } else if (auto* l = x->list()) {
      for (const auto& item : *l) todo.push_back(&item);
    } else if (auto* m = x->map()) {
      for (const auto& [key, item] : *m) {
        n += key.size();
        todo.push_back(&item);
      }
    }
  }
  return n;
}

}  // namespace pipe_detail

// Accepts an optional minus sign and ASCII digits only: `-5` and `007` pass, while `+5`, `-`,
// empty text and numbers too large for long long give nullopt.
std::optional<long long> as_int(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

Value apply_pipe(const Value& value, const Pipe& pipe) {
  Value out = std::holds_alternative<BlockPipe>(pipe)
                  ? Value(pipe_detail::block(value.stringify(), std::get<BlockPipe>(pipe)))
                  : pipe_detail::plain(value, std::get<PlainPipe>(pipe));
  // A pipe makes a new value, often a copy of a large one; what it made is charged, so that
  // pipes evaluated again and again in loops count even when little of it is written out.
  spend(pipe_detail::made_size(out));
  return out;
}

}  // namespace brenk_template::detail
