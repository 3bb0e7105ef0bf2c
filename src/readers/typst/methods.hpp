// Methods and fields of strings, arrays and dictionaries, and the text patterns they search with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

// A literal text or a compiled regular expression (PCRE2, UTF mode, with match and depth limits;
// every search is charged one step of the evaluation budget, and one that hits a limit is no match).
class Pattern {
 public:
  static Pattern literal(std::string text);
  // None when the pattern does not compile.
  static std::optional<Pattern> regex(const std::string& pattern);
  // From the first positional argument of a call: a regex value compiles, anything else is literal
  // text; none without a positional argument or when the regex does not compile.
  static std::optional<Pattern> from_args(const Args& args);

  Pattern(Pattern&&) noexcept;
  Pattern& operator=(Pattern&&) noexcept;
  ~Pattern();

  bool is_regex() const;
  // The first match at or after byte offset `from`: byte offsets (start, end).
  std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view text, std::size_t from) const;
  // The capture groups (from the first on) of the match at [start, end) of `text`.
  std::vector<Value> captures(std::string_view text, std::size_t start, std::size_t end) const;

 private:
  struct Impl;
  explicit Pattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

Value method_value(Value receiver, const std::string& name, const Args& arguments);
// The methods that read one thing out of an array or dictionary (`len`, `at`, `first`, `last`):
// true when peek_method answers them for a receiver of this kind.
bool peeks(Value::Kind kind, std::string_view name);
// Such a method answered from the receiver in place: the same value as method_value gives,
// without copying the receiver.
Value peek_method(const Value& receiver, std::string_view name, const Args& arguments);
std::optional<Value> field_value(const Value& value, const std::string& name);
Value match_entry(std::string_view text, std::size_t start, std::size_t end, const Pattern& pattern);
std::vector<Value> split_matches(std::string_view text, const Pattern& pattern);
std::pair<std::size_t, std::size_t> slice_bounds(const Args& arguments, std::size_t length);
Integer characters_before(std::string_view text, std::size_t byte_offset);
// The successive matches of a pattern over the whole text: after a match the search goes on at
// its end, after an empty match one byte further (and ends when that is inside a character).
// At most `limit` matches are looked for.
std::vector<std::pair<std::size_t, std::size_t>> all_matches(std::string_view text, const Pattern& pattern,
                                                             std::size_t limit = SIZE_MAX);
bool is_string_method(std::string_view name);
// `at`, `first` or `last` of a string: one grapheme cluster.
Value string_item(const std::string& text, std::string_view name, const Args& arguments);
// A string method (`is_string_method`) on the receiver's text.
Value string_method(const std::string& text, std::string_view name, const Args& arguments);

}  // namespace brenk_readers::typst
