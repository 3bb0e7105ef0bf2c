// The bytes a rule's match can begin with, so the tokenizer can skip a rule with one bit test.
#pragma once

#include <optional>
#include <string_view>

#include "highlight/grammar.hpp"

namespace brenk_highlight::firstbytes {

// Over-approximations: a byte a match can start with is always in the set; full when unsure.
FirstBytes of_matcher(const grammar::Matcher& matcher, const grammar::KeywordSettings& settings, bool dynamic);
// The set of a pattern alone (full when the analysis gives up).
FirstBytes of_pattern(std::string_view pattern, bool case_insensitive);
void insert_char(FirstBytes& set, char32_t c, bool case_insensitive);

// Nothing when the pattern's shape gives no such test or the test would add nothing to the
// first-byte set.
std::optional<Prefix> prefix_of_pattern(std::string_view pattern, bool case_insensitive);

// The match of a pattern whose Prefix is its whole run (single characters, maybe a run last),
// at the start of `text`, as the engine would find it (greedy, not lazy): not decided when the
// characters or the run meet a byte beyond ASCII.
struct RunMatch {
  bool decided = false;
  bool matched = false;
  std::size_t length = 0;
};
RunMatch whole_run_match(const Prefix& prefix, std::string_view text);
// The same for a pattern with `Prefix::ahead`: not decided, either, when the look-ahead fails
// after its steps took more than a few characters they could give back (the engine's search
// would then try each of them again, at a cost that grows with their count).
RunMatch whole_ahead_match(const Prefix& prefix, std::string_view text);
// The number pattern `pattern` is, if any.
NumberPattern number_pattern(std::string_view pattern, bool case_insensitive);

// The engine's outcome for such a pattern at the start of `text` where the text makes it plain: a
// digit 1-9 and the run of digits after it, then a byte that cannot carry the number on ('_',
// and for the float '.', 'e', 'E'), or the end. The decimal then matches the run, with group 1
// the run and group 2 unmatched; the float does not match. The engine ends such a search under
// the first match limit. Not decided elsewhere.
struct NumberMatch {
  bool decided = false;
  bool matched = false;
  std::size_t length = 0;
};
NumberMatch number_match(NumberPattern pattern, std::string_view text);

std::optional<FirstBytes> escape_class(char letter);

}  // namespace brenk_highlight::firstbytes
