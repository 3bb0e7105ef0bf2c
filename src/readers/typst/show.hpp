// Show rules: what a rule selects, what it puts in the selected element's place, and the spans it
// picks out of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "readers/typst/methods.hpp"
#include "readers/typst/value.hpp"

namespace brenk_readers::typst::show {

// Spans one text or pattern selector may pick out of one text.
inline constexpr std::size_t kMaxSpans = std::size_t{1} << 20;

struct Selector {
  struct Text {
    std::string text;
  };
  struct Regex {
    Pattern pattern;
  };
  struct Element {
    std::string name;                                     // a dotted path: "heading", "math.equation"
    std::vector<std::pair<std::string, Value>> filters;   // the named arguments of `.where(...)`
  };
  std::variant<Text, Regex, Element> v;
};

struct Transform {
  struct Closure {
    Function function;
  };
  struct Name {
    std::string name;  // a built-in function
  };
  struct Value {
    typst::Value value;  // computed once, when the rule is read
  };
  struct Set {};
  std::variant<Closure, Name, Value, Set> v;
};

// The bit of each node kind in a `Kinds` mask: one per alternative of the node's variant.
template <class Variant, class T, std::size_t I = 0>
constexpr std::size_t index_in() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Variant>, T>) return I;
  else return index_in<Variant, T, I + 1>();
}

template <class... T>
constexpr std::uint64_t block_bits() {
  return ((std::uint64_t{1} << index_in<ast::Block::Variant, T>()) | ...);
}

template <class... T>
constexpr std::uint64_t inline_bits() {
  return ((std::uint64_t{1} << index_in<ast::Inline::Variant, T>()) | ...);
}

// The kinds of node (bits by variant index of `ast::Block` and `ast::Inline`) a selector can
// pick: every node it picks is of one of them, so other nodes need not be asked.
struct Kinds {
  std::uint64_t blocks = 0;
  std::uint64_t inlines = 0;
  bool texts = false;  // it picks matches in text (a text or pattern selector)
};
Kinds selectable(const Selector& selector);

struct Rule {
  std::optional<Selector> selector;  // none for `show: transform`
  Transform transform;
  // `selectable(*selector)`, worked out once for all the nodes the rule is asked about.
  const Kinds& kinds() const {
    if (!kinds_cache) kinds_cache = selector ? selectable(*selector) : Kinds{};
    return *kinds_cache;
  }
  mutable std::optional<Kinds> kinds_cache;  // filled by kinds()
};

// A rule read at the start of a construct of a block run, kept for the run to apply to the
// blocks it reads after it: many rules in a row then cost no nesting.
struct RunRule {
  Rule rule;
  std::size_t from = 0;                   // the first block of its scope in the run's result
  std::optional<ast::Inline> separator;   // put before the scope's first text (the space after the rule)
  std::optional<std::size_t> header;      // a heading just before the rule, in the run's result
};

bool block_selected(const Selector& selector, const ast::Block& block);
// The value handed to the transform when the selector picks the inline. A picked element is
// moved into it (content the value holds as a list of one); a picked text is copied.
std::optional<Value> inline_selected(const Selector& selector, ast::Inline& inl);
// Byte ranges of the non-overlapping occurrences, left to right.
std::vector<std::pair<std::size_t, std::size_t>> literal_spans(std::string_view text, std::string_view needle);
// Byte ranges of successive leftmost matches; one character on after an empty match.
std::vector<std::pair<std::size_t, std::size_t>> pattern_spans(const Pattern& pattern, std::string_view text);

// Whether a filter value counts as true: true, a non-zero number (NaN included), or any other
// value with a non-empty text; none and false do not.
bool is_true(const Value& value);

}  // namespace brenk_readers::typst::show
