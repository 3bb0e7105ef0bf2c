// Runs one syntax definition over the lines of one code block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/grammar.hpp"
#include "highlight/token.hpp"

namespace brenk_highlight::highlighter {

class Highlighter;
struct WorkBudget;

struct Frame {
  std::vector<std::string> captures;
  const grammar::Grammar* grammar;  // owned by the highlighter's registry
  std::size_t context;
};

namespace tokenizer {

class Tokenizer {
 public:
  Tokenizer(Highlighter& highlighter, const grammar::Grammar& grammar, WorkBudget& budget);
  std::vector<token::Token> tokenize_line(std::string_view line);

 private:
  struct Outcome {
    enum class Kind { NoMatch, NoToken, Token } kind = Kind::NoMatch;
    token::Token token;
  };
  struct Length {
    std::size_t bytes;
    std::size_t chars;
  };

  Outcome try_rule(const grammar::Rule& rule, const grammar::Grammar& g, const grammar::Context& attribute_of, int depth);
  static token::TokenKind context_kind(const grammar::Grammar& g, const grammar::Context& c);
  std::optional<Length> run_matcher(const grammar::Rule& rule, const grammar::Grammar& g);
  void apply_switch(const grammar::ContextSwitch& sw, const grammar::Grammar& g);
  std::optional<std::pair<const grammar::Grammar*, std::size_t>> resolve_target(const grammar::ContextTarget& t,
                                                                                const grammar::Grammar& g);
  std::optional<std::pair<const grammar::Grammar*, std::size_t>> resolve_target_uncached(
      const grammar::ContextTarget& t, const grammar::Grammar& g);
  std::string consume(std::size_t bytes, std::size_t chars);
  std::optional<char32_t> dynamic_char(char32_t c) const;
  std::optional<Length> match_literal(std::string_view text, bool case_insensitive) const;
  std::optional<Length> match_number(grammar::MatcherKind kind) const;
  std::optional<Length> match_regex(const grammar::Rule& rule);
  std::optional<Length> match_keyword(const grammar::Rule& rule, const grammar::Grammar& g);
  const std::vector<std::string>* top_captures() const;
  Length with_chars(std::size_t bytes) const;
  char32_t char_at(std::size_t pos) const;
  bool spend(std::uint64_t steps);

  Highlighter& highlighter_;
  WorkBudget& budget_;
  std::optional<std::size_t> first_non_space_column_;
  char32_t prev_char_ = U'\n';
  std::vector<Frame> frames_;
  std::vector<std::string> pending_captures_;
  std::string_view line_;
  std::size_t pos_ = 0;
  std::size_t column_ = 0;
  bool continued_ = false;
  std::uint64_t stack_version_ = 0;  // changes whenever the stack or its captures change
  std::uint32_t clock_countdown_ = 0;
};

}  // namespace tokenizer
}  // namespace brenk_highlight::highlighter
