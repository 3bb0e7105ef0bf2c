// Methods of Typst strings: lengths, slices, searches with a pattern, splitting and replacing.
// Every position a method takes or gives counts characters, not bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "base/text/utf8.hpp"

#include "readers/typst/builtins.hpp"
#include "readers/typst/eval_budget.hpp"
#include "readers/typst/methods.hpp"

namespace brenk_readers::typst {

namespace methods_string_detail {

// Held as a double so that positions are compared before any cast; converting a double too large
// for std::size_t would be undefined behaviour.
constexpr double kMaxIndex = 4'294'967'295.0;  // indices and counts saturate at 32 bits

// is_string_method searches this list by halving, so a new name has to go in at its sorted place.
// `at`, `first` and `last` are not listed, because string_item answers them.
constexpr std::array<std::string_view, 14> kStringMethods = {
    "clusters", "codepoints", "contains", "ends-with", "find",    "len",     "match",
    "matches",  "position",   "replace",  "slice",     "split",   "starts-with", "trim",
};
static_assert(std::is_sorted(kStringMethods.begin(), kStringMethods.end()));

// The byte count of a value beside its text (as the budget counts it).
constexpr std::uint64_t kValueCost = sizeof(Value);

// Named arguments are skipped without using up an index: for (a, count: 2, b), index 1 gives b.
// The pointer refers into `args` and lives only as long as it does; null means there were too few
// unnamed arguments.
const Value* positional(const Args& args, std::size_t index) {
  for (const Arg& a : args) {
    if (a.name) continue;
    if (index == 0) return &a.value;
    --index;
  }
  return nullptr;
}

// A missing or non-numeric argument gives nullopt, which lets each caller fall back to its own
// default. A Number's unit is dropped.
std::optional<double> numeric(const Value* v) {
  if (!v) return std::nullopt;
  if (const auto* n = v->get<Number>()) return n->magnitude;
  if (const auto* i = v->get<Integer>()) return i->to_f64();
  return std::nullopt;
}

// Truncated toward zero and clamped to 0 … 4,294,967,295 (NaN gives 0).
std::size_t saturate(double x) {
  // Written as a negated comparison so that NaN, for which every comparison is false, ends here
  // too and never reaches the cast.
  if (!(x > 0)) return 0;
  if (x >= kMaxIndex) return static_cast<std::size_t>(kMaxIndex);
  return static_cast<std::size_t>(x);
}

// A slice position: from the start when non-negative, else counted back from the end.
std::size_t index_in(double x, std::size_t length) {
  // With length 5, 9 gives 5, -2 gives 3 and -9 gives 0, so the result lies within the text
  // whatever comes in. NaN is sent to saturate, which makes it 0.
  if (std::isnan(x) || x >= 0) return std::min(length, saturate(x));
  return length - std::min(length, saturate(-x));
}

// Byte offset of the character `index` (the text's size past the last one).
std::size_t byte_of_char(std::string_view text, std::size_t index, std::size_t from_byte = 0) {
  // `from_byte` must be the start of a character, since the walk reads each sequence's length from
  // its first byte.
  std::size_t i = from_byte;
  while (index > 0 && i < text.size()) {
    i += brenk_base::utf8::seq_len(static_cast<unsigned char>(text[i]));
    --index;
  }
  // A sequence cut short at the end of the text can carry the step past the last byte.
  return std::min(i, text.size());
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each well-formed character
// counts once without being decoded.
std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Value int_value(std::size_t n) { return Value::integer(static_cast<std::int64_t>(n)); }

// The match dictionary with the character counts already known.
Value entry_with(std::string_view text, std::size_t start, std::size_t end, std::size_t start_chars,
                 std::size_t end_chars, const Pattern& pattern) {
  // Takes byte offsets for cutting the text and character counts for the values shown to the
  // document. The keys and their order must stay the same as in match_entry, which builds the same
  // dictionary for a single match.
  Dict d;
  d.pairs.reserve(4);
  d.pairs.emplace_back("start", int_value(start_chars));
  d.pairs.emplace_back("end", int_value(end_chars));
  d.pairs.emplace_back("text", Value::text(std::string(text.substr(start, end - start))));
  d.pairs.emplace_back("captures", Value(Array{pattern.captures(text, start, end)}));
  return Value(std::move(d));
}

// A run of white space is one separator, and white space at either end makes no empty piece: " a
// b " gives "a" and "b", and blank text an empty array. split_matches, by contrast, keeps empty
// pieces.
Value split_white(std::string_view text) {
  Array out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = 1;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    if (brenk_base::utf8::is_white_space(c)) {
      i += n;
      continue;
    }
    std::size_t start = i;
    while (i < text.size()) {
      c = brenk_base::utf8::decode_at(text, i, &n);
      if (brenk_base::utf8::is_white_space(c)) break;
      i += n;
    }
    out.items.push_back(Value::text(std::string(text.substr(start, i - start))));
  }
  return Value(std::move(out));
}

// The result is a view into `text`, so it must be copied before that text goes away.
std::string_view trim_white(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t n = 1;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(text, start, &n))) break;
    start += n;
  }
  std::size_t end = text.size();
  // Stopping at `start` keeps the backward walk from crossing the forward one; text of white space
  // alone ends as an empty view.
  while (end > start) {
    std::size_t p = brenk_base::utf8::prev_start(text, end);
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(text, p))) break;
    end = p;
  }
  return text.substr(start, end - start);
}

Value characters(std::string_view text) {
  std::size_t n = count_chars(text);
  // Charged before anything is reserved, at one value and four bytes per character, four being the
  // longest UTF-8 sequence. A refused charge gives none.
  if (!eval_budget::charge_bytes(n * (kValueCost + 4))) return Value();
  Array out;
  out.items.reserve(n);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = brenk_base::utf8::seq_len(static_cast<unsigned char>(text[i]));
    if (i + len > text.size()) len = text.size() - i;
    out.items.push_back(Value::text(std::string(text.substr(i, len))));
    i += len;
  }
  return Value(std::move(out));
}

// Keeps a running character count from one match to the next, so the text is counted once in all,
// not from its start for each match.
Value matches_value(std::string_view text, const Pattern& pattern) {
  auto found = all_matches(text, pattern);
  if (!eval_budget::charge_bytes(found.size() * 8 * kValueCost)) return Value();
  Array out;
  out.items.reserve(found.size());
  std::size_t chars = 0;
  std::size_t at = 0;  // byte offset `chars` counts up to
  for (auto [start, end] : found) {
    // In "éa1b1" with the pattern "1", the first match is at byte 3 and gets start 2 and end 3;
    // "b" then adds one, so the second gets 4 and 5. This needs matches in order and without
    // overlap, or `start - at` would wrap around.
    chars += count_chars(text.substr(at, start - at));
    std::size_t start_chars = chars;
    chars += count_chars(text.substr(start, end - start));
    at = end;
    // The charge before the loop covers the entries themselves; the matched text, whose length
    // varies, is paid for match by match.
    if (!eval_budget::charge_bytes(end - start)) return Value();
    out.items.push_back(entry_with(text, start, end, start_chars, chars, pattern));
  }
  return Value(std::move(out));
}

// A `count` that is not a number leaves the replacing unlimited, and a missing second argument
// makes the replacement empty, so matches are deleted.
Value replaced(std::string_view text, const Pattern& pattern, const Args& args) {
  std::size_t limit = SIZE_MAX;
  if (const Value* c = named(args, "count")) {
    if (auto x = numeric(c)) limit = saturate(*x);
  }
  const Value* with = positional(args, 1);
  std::string replacement = with ? Value::as_text(*with) : std::string();
  // A limit of zero skips the search and leaves the text as it is.
  auto found = limit == 0 ? std::vector<std::pair<std::size_t, std::size_t>>{} : all_matches(text, pattern, limit);
  std::uint64_t size = text.size();
  // Works out the exact final size, so the budget is asked before the string is built and one
  // reservation is enough. Replacing "-" by "::" in "a-b-c" goes from 5 to 6 to 7 bytes.
  for (auto [start, end] : found) size = size - (end - start) + replacement.size();
  if (!eval_budget::charge_bytes(size)) return Value();
  std::string out;
  out.reserve(size);
  std::size_t at = 0;
  for (auto [start, end] : found) {
    out.append(text, at, start - at);
    out += replacement;
    at = end;
  }
  // Adds what follows the last match, or the whole text when nothing matched.
  out.append(text, at, std::string_view::npos);
  return Value::text(std::move(out));
}

// The end of the grapheme cluster (a user-perceived character: a letter with its combining
// marks, an emoji sequence) that starts at byte `at`, or, when `backward`, the start of the one
// that ends there.
std::size_t cluster_edge(std::string_view text, std::size_t at, bool backward) {
  // Going forward, `at` must lie before the end of the text, because the byte there is read to
  // find the sequence's length.
  struct Iterator {
    UBreakIterator* it = nullptr;
    ~Iterator() {
      if (it != nullptr) ubrk_close(it);
    }
  };
  // One break iterator per thread, opened on first use and closed when the thread ends, saves
  // opening one for each call.
  thread_local Iterator clusters;
  // The edge one code point away is the answer whenever ICU cannot give one: on a failed call, or
  // for text longer than its 32-bit offsets can address.
  const std::size_t one = backward ? brenk_base::utf8::prev_start(text, at) : std::min(text.size(), at + brenk_base::utf8::seq_len(static_cast<unsigned char>(text[at])));
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return one;
  UErrorCode status = U_ZERO_ERROR;
  if (clusters.it == nullptr) clusters.it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (clusters.it == nullptr || U_FAILURE(status)) return one;
  // Opening the bytes as UTF-8 makes ICU's positions byte offsets, so `at` and the edge need no
  // conversion.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return one;
  // The kept iterator gets its text anew on each call, before it is asked for an edge, so it does
  // not answer for an earlier string.
  ubrk_setUText(clusters.it, ut, &status);
  std::int32_t edge = U_FAILURE(status) ? UBRK_DONE
                      : backward       ? ubrk_preceding(clusters.it, static_cast<std::int32_t>(at))
                                       : ubrk_following(clusters.it, static_cast<std::int32_t>(at));
  utext_close(ut);
  if (edge == UBRK_DONE || edge < 0 || static_cast<std::size_t>(edge) > text.size()) return one;
  return static_cast<std::size_t>(edge);
}

// `at`, `first` and `last` of a string: the grapheme cluster at a character index (negative
// counts back from the end), the first or the last one; out of range the `default` argument,
// else none.
Value cluster_at(std::string_view text, std::string_view name, const Args& args) {
  std::size_t start = 0;
  if (name == "last") {
    // Nothing ends at byte 0, so the backward search must not run on empty text.
    if (text.empty()) return Value();
    start = cluster_edge(text, text.size(), true);
  } else if (name == "at") {
    const std::size_t length = count_chars(text);
    std::optional<std::size_t> index;
    if (auto x = numeric(positional(args, 0)); x && !std::isnan(*x)) {
      // With length 5, indices 0 to 4 and -1 to -5 are accepted, -1 giving 4 and -5 giving 0; 5
      // and -6 go to the fallback.
      if (*x >= 0 && *x < static_cast<double>(length)) index = static_cast<std::size_t>(*x);
      else if (*x < 0 && -*x <= static_cast<double>(length)) index = length - static_cast<std::size_t>(-*x);
    }
    if (!index) {
      const Value* fallback = named(args, "default");
      return fallback ? *fallback : Value();
    }
    start = byte_of_char(text, *index);
  }
  // Also the way out for `first` on empty text, where `start` is still 0.
  if (start >= text.size()) return Value();
  const std::size_t end = cluster_edge(text, start, false);
  return Value::text(std::string(text.substr(start, end - start)));
}

}  // namespace methods_string_detail


// An offset past the end or inside a character has no count, and gives a default Integer.
Integer characters_before(std::string_view text, std::size_t byte_offset) {
  if (byte_offset > text.size() || !brenk_base::utf8::is_boundary(text, byte_offset)) return Integer();
  return Integer::from(static_cast<std::int64_t>(methods_string_detail::count_chars(text.substr(0, byte_offset))));
}

// Counts from the start of the text for both ends, which suits a single match; matches_value uses
// entry_with to avoid that for many.
Value match_entry(std::string_view text, std::size_t start, std::size_t end, const Pattern& pattern) {
  Dict d;
  d.pairs.reserve(4);
  d.pairs.emplace_back("start", characters_before(text, start));
  d.pairs.emplace_back("end", characters_before(text, end));
  d.pairs.emplace_back("text", Value::text(std::string(text.substr(start, end - start))));
  d.pairs.emplace_back("captures", Value(Array{pattern.captures(text, start, end)}));
  return Value(std::move(d));
}

// Returns one piece more than there are matches, empty ones included: "a,,b," split at "," gives
// "a", "", "b" and "". An empty vector can therefore only mean a refused charge, and string_method
// relies on that.
std::vector<Value> split_matches(std::string_view text, const Pattern& pattern) {
  auto found = all_matches(text, pattern);
  std::vector<Value> out;
  if (!eval_budget::charge_bytes(text.size() + (found.size() + 1) * methods_string_detail::kValueCost)) return out;
  out.reserve(found.size() + 1);
  std::size_t at = 0;
  for (auto [start, end] : found) {
    out.push_back(Value::text(std::string(text.substr(at, start - at))));
    at = end;
  }
  out.push_back(Value::text(std::string(text.substr(at))));
  return out;
}

// The pair returned keeps start <= end <= length, so callers can subtract without wrapping. A
// start that is missing or not a number is taken as 0.
std::pair<std::size_t, std::size_t> slice_bounds(const Args& arguments, std::size_t length) {
  namespace d = methods_string_detail;
  std::size_t start = 0;
  if (auto s = d::numeric(d::positional(arguments, 0))) start = d::index_in(*s, length);
  std::size_t end = length;
  // `count` takes precedence over an end position. It is cut to what is left after the start: with
  // length 10, start 2 and count 100, the end is 10. A `count` that is not a number selects
  // nothing.
  if (const Value* count = named(arguments, "count")) {
    if (auto c = d::numeric(count)) end = start + std::min(length - start, d::saturate(*c));
    else end = start;
  } else if (auto e = d::numeric(d::positional(arguments, 1))) {
    end = d::index_in(*e, length);
  }
  // An end before the start gives an empty slice at the start: 4 and 2 become 4 and 4.
  return {start, std::max(start, end)};
}

// Any name other than `at` and `last` is treated as `first`.
Value string_item(const std::string& text, std::string_view name, const Args& args) {
  return methods_string_detail::cluster_at(text, name, args);
}

bool is_string_method(std::string_view name) {
  const auto& names = methods_string_detail::kStringMethods;
  return std::binary_search(names.begin(), names.end(), name);
}

// The order of the tests matters: methods that take no pattern are answered before one is built,
// then those with their own answer for a missing pattern, and the rest only once a first match is
// known.
Value string_method(const std::string& text, std::string_view name, const Args& args) {
  if (name == "len") return methods_string_detail::int_value(methods_string_detail::count_chars(text));
  if (name == "trim") return Value::text(std::string(methods_string_detail::trim_white(text)));
  if (name == "slice") {
    auto [start, end] = slice_bounds(args, methods_string_detail::count_chars(text));
    std::size_t from = methods_string_detail::byte_of_char(text, start);
    // Goes on from the byte offset just found, so the characters before the slice are not walked
    // twice.
    std::size_t to = methods_string_detail::byte_of_char(text, end - start, from);
    return Value::text(text.substr(from, to - from));
  }
  if (name == "clusters" || name == "codepoints") return methods_string_detail::characters(text);
  std::optional<Pattern> pattern = Pattern::from_args(args);
  if (name == "split") {
    if (!pattern) {
      // Pieces need at least one byte each and a separator between them, so there is about one for
      // every two bytes at most.
      if (!eval_budget::charge_bytes(text.size() + text.size() / 2 * methods_string_detail::kValueCost)) return Value();
      return methods_string_detail::split_white(text);
    }
    auto pieces = split_matches(text, *pattern);
    if (pieces.empty()) return Value();  // over the budget
    return Value(Array{std::move(pieces)});
  }
  if (name == "replace") return pattern ? methods_string_detail::replaced(text, *pattern, args) : Value::text(text);
  if (name == "contains") return Value(pattern && pattern->find(text, 0).has_value());
  if (name == "starts-with") {
    if (!pattern) return Value(false);
    auto m = pattern->find(text, 0);
    return Value(m && m->first == 0);
  }
  if (name == "ends-with") {
    if (!pattern) return Value(false);
    for (auto [start, end] : all_matches(text, *pattern))
      if (end == text.size()) return Value(true);
    return Value(false);
  }
  if (!pattern) return Value();
  if (name == "matches") return methods_string_detail::matches_value(text, *pattern);
  // `find`, `position` and `match` all describe this first match, and give none when there is
  // none.
  auto m = pattern->find(text, 0);
  if (!m) return Value();
  if (name == "find") return Value::text(text.substr(m->first, m->second - m->first));
  if (name == "position") return Value(characters_before(text, m->first));
  if (name == "match") return match_entry(text, m->first, m->second, *pattern);
  return Value::text(text);
}

}  // namespace brenk_readers::typst
