// The per-call highlighter: loads syntax definitions on demand and tokenizes code.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/grammar.hpp"
#include "highlight/highlighter/helpers.hpp"
#include "highlight/registry.hpp"
#include "highlight/token.hpp"

namespace brenk_highlight::highlighter {

using SourceLine = std::vector<token::Token>;

// The words of one keyword list with everything it includes.
struct KeywordSet {
  std::set<std::string, std::less<>> words;
  bool case_sensitive = true;
  bool contains(std::string_view word) const;
};

// Bounds the work of hostile code: a step budget per code block and a time budget per
// conversion. When either runs out the rest of the code is given back unhighlighted.
struct WorkBudget {
  std::uint64_t steps_left = 0;
  bool exhausted = false;
};

class Highlighter {
 public:
  Highlighter() = default;
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  registry::Registry& registry() { return registry_; }
  bool is_known(std::string_view language) { return registry_.is_known(language); }

  // The code as lines of tokens, or nullopt when no definition answers to the language.
  std::optional<std::vector<SourceLine>> highlight(std::string_view language, std::string_view code);
  // The same with a definition in hand (it must outlive the call).
  std::vector<SourceLine> highlight_with(const grammar::Grammar& grammar, std::string_view code);

  std::shared_ptr<const KeywordSet> keyword_set(const grammar::Grammar& grammar, std::string_view list);
  // nullptr when the pattern does not compile (remembered too).
  std::shared_ptr<const CompiledRegex> compiled_regex(const RegexKey& key);

  // Whether the time allowed for highlighting in this conversion has run out (checked by the
  // tokenizer now and then).
  bool out_of_time();

 private:
  void collect_words(const grammar::Grammar& grammar, std::string_view list, bool case_sensitive,
                     std::set<std::string, std::less<>>& words,
                     std::set<std::pair<std::string, std::string>>& visited);

  registry::Registry registry_;
  std::map<RegexKey, std::shared_ptr<const CompiledRegex>> compiled_patterns_;
  std::map<std::string, std::map<std::string, std::shared_ptr<const KeywordSet>, std::less<>>, std::less<>>
      keyword_sets_;
  std::chrono::steady_clock::duration spent_{};  // in earlier highlight calls
  std::optional<std::chrono::steady_clock::time_point> call_started_;
  std::uint64_t code_bytes_ = 0;
  bool timed_out_ = false;
};

}  // namespace brenk_highlight::highlighter
