// Matching helpers of the line tokenizer: number and C-character syntaxes, word boundaries,
// capture substitution, pattern building and the shaping of a line's tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/grammar.hpp"
#include "highlight/token.hpp"

namespace brenk_highlight::highlighter {

// What identifies a compiled pattern.
struct RegexKey {
  std::string pattern;
  bool case_insensitive = false;
  bool minimal = false;
  auto operator<=>(const RegexKey&) const = default;
};

// A compiled pattern of the backtracking engine (opaque outside helpers.cpp).
struct CompiledRegex;

// The outcome of one anchored search.
struct RegexSearch {
  enum class Status { Match, NoMatch, GaveUp } status = Status::NoMatch;
  std::size_t length = 0;  // bytes of group 0
  std::uint64_t work = 0;   // the engine's match limits the search ran under, added up
  std::uint64_t interpreted = 0;  // of `work`, the limits it ran under in the interpreter
};

// Whether the pattern has capture groups.
bool has_captures(const CompiledRegex& re);

// Searches `subject`, anchored at its start; fills `captures` (group 0 first, unmatched groups
// empty) when the pattern has groups and `captures` is given. `conversion` names the conversion
// searching: a pattern kept from an earlier one counts its searches again from nothing.
RegexSearch search(const CompiledRegex& re, std::string_view subject, std::vector<std::string>* captures,
                   std::uint64_t conversion = 0);

// Counts a search of `re` that its pattern's own steps decided without the engine, as if the
// engine had run it: the searches after it run as they would have (in machine code or not).
void count_search(const CompiledRegex& re, std::uint64_t conversion = 0);

namespace helpers {

// The engine's match limits of one search: it starts at the first and grows by the factor while
// the search reaches it; a search that reaches the largest gives up and counts as no match.
inline constexpr std::uint32_t kFirstMatchLimit = 16;
inline constexpr std::uint32_t kMatchLimitGrowth = 16;
inline constexpr std::uint32_t kBacktrackLimit = 1'000'000;

// nullptr when the pattern does not compile.
std::shared_ptr<const CompiledRegex> build_regex(const RegexKey& key);

enum class CaptureStep { Text, Regex };
// %0..%9 replaced by the captures (escaped for a pattern with CaptureStep::Regex).
std::string substitute(std::string_view tmpl, const std::vector<std::string>* captures, CaptureStep step);

std::optional<std::size_t> match_float(std::string_view rest);
std::optional<std::size_t> match_octal(std::string_view rest);
std::optional<std::size_t> match_hex(std::string_view rest);
std::optional<std::size_t> match_decimal(std::string_view rest);
std::optional<std::size_t> match_c_string_char(std::string_view rest);
std::optional<std::size_t> match_c_char(std::string_view rest);

bool is_word_boundary(char32_t a, char32_t b);
token::TokenKind kind_for(const grammar::Grammar& g, std::string_view name);

std::vector<token::Token> plain_line(std::string_view line);
std::vector<token::Token> normalize(std::vector<token::Token> tokens);

}  // namespace helpers
}  // namespace brenk_highlight::highlighter
