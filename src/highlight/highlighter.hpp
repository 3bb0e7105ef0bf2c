// The per-call highlighter: loads syntax definitions on demand and tokenizes code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "highlight/grammar.hpp"
#include "highlight/highlighter/helpers.hpp"
#include "highlight/registry.hpp"
#include "highlight/token.hpp"

namespace brenk_highlight::highlighter {

using SourceLine = std::vector<token::Token>;

// The words of one keyword list with everything it includes (lower-cased when the list is
// case-insensitive), in an open-addressing table: the tokenizer hashes a word once and asks
// every keyword list of a context with that hash.
class KeywordSet {
 public:
  bool case_sensitive = true;

  static constexpr std::uint64_t kHashSeed = 0xcbf29ce484222325ull;
  static std::uint64_t hash_step(std::uint64_t h, unsigned char c) { return (h ^ c) * 0x100000001b3ull; }
  static std::uint64_t hash_finish(std::uint64_t h) { return h ^ (h >> 32); }
  static std::uint64_t hash(std::string_view word);
  // The word's index in words(), new or not.
  std::size_t insert(std::string word);
  std::size_t size() const { return words_.size(); }
  const std::vector<std::string>& words() const { return words_; }
  // `word` as written (lower-cased here when the set is case-insensitive).
  bool contains(std::string_view word) const;
  // `key` is the word as the set stores it (lower-cased for a case-insensitive set) and
  // `key_hash` its hash.
  bool contains_key(std::string_view key, std::uint64_t key_hash) const { return find_key(key, key_hash).has_value(); }
  std::optional<std::size_t> find_key(std::string_view key, std::uint64_t key_hash) const;

 private:
  void grow();
  std::vector<std::string> words_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;  // 1 + index into words_, 0 for an empty slot
  std::uint64_t lengths_ = 0;         // bit n: a word of n bytes (63: 63 or more)
};

// Bounds the work of one conversion's highlighting by counts alone: steps are loop iterations,
// rule attempts and the pattern engine's work. A conversion starts with a base and every code
// block adds an allowance for its size; when the steps run out inside a block, the rest of that
// block is given back unhighlighted.
struct WorkBudget {
  std::uint64_t steps_left = 0;
  bool exhausted = false;
};

// What a highlighter works out on first need and keeps: the definitions it read (with the
// rule indexes, compiled patterns and keyword tables their rules fill in), keyword sets and
// dynamic patterns. Nothing in it counts work: the same code gives the same tokens and steps
// whether it is fresh or was used before.
struct Prepared {
  registry::Registry registry;
  std::map<RegexKey, std::shared_ptr<const CompiledRegex>> compiled_patterns;
  std::map<std::string, std::map<std::string, std::shared_ptr<const KeywordSet>, std::less<>>, std::less<>>
      keyword_sets;
};

class Highlighter {
 public:
  // Takes prepared definitions left by an earlier conversion of the process, when there are
  // some, so that a conversion does not read, index and compile them again.
  Highlighter();
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  registry::Registry& registry() { return prepared_->registry; }
  bool is_known(std::string_view language) { return prepared_->registry.is_known(language); }

  // The code as lines of tokens, or nullopt when no definition answers to the language.
  std::optional<std::vector<SourceLine>> highlight(std::string_view language, std::string_view code);
  // The same with a definition in hand (it must outlive the call).
  std::vector<SourceLine> highlight_with(const grammar::Grammar& grammar, std::string_view code);
  // The same tokens handed over one line at a time as pieces of `code`, valid during the call
  // for that line: a writer that only copies them out keeps no tokens of its own. False (and no
  // call) when no definition answers to the language.
  //
  // The callback is taken by reference for the length of the call (one indirect call a line,
  // nothing copied): pass a lambda or other callable in the call itself, never keep a LineSink.
  class LineSink {
   public:
    template <class F>
      requires(!std::is_same_v<std::remove_cvref_t<F>, LineSink> &&
               std::is_invocable_v<F&, std::span<const token::TokenView>>)
    LineSink(F&& f) noexcept  // NOLINT(google-explicit-constructor): a lambda converts as to std::function
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_(&call<std::remove_reference_t<F>>) {}
    void operator()(std::span<const token::TokenView> line) const { call_(object_, line); }

   private:
    template <class F>
    static void call(void* object, std::span<const token::TokenView> line) {
      (*static_cast<F*>(object))(line);
    }
    void* object_;
    void (*call_)(void*, std::span<const token::TokenView>);
  };
  bool highlight_lines(std::string_view language, std::string_view code, const LineSink& line);
  void highlight_lines_with(const grammar::Grammar& grammar, std::string_view code, const LineSink& line);

  std::shared_ptr<const KeywordSet> keyword_set(const grammar::Grammar& grammar, std::string_view list);
  // nullptr when the pattern does not compile (remembered too).
  std::shared_ptr<const CompiledRegex> compiled_regex(const RegexKey& key);

  std::uint64_t conversion() const { return conversion_; }

  // Steps allowed and steps charged so far in this conversion.
  std::uint64_t steps_granted() const { return steps_granted_; }
  std::uint64_t steps_spent() const { return steps_granted_ - budget_.steps_left; }

 private:
  void collect_words(const grammar::Grammar& grammar, std::string_view list, bool case_sensitive,
                     KeywordSet& words,
                     std::set<std::pair<std::string, std::string>>& visited);

  void tokenize(const grammar::Grammar& grammar, std::string_view code, const LineSink& line);
  // Leaves prepared definitions for a later highlighter of the process.
  static void keep(std::unique_ptr<Prepared> prepared);

  std::unique_ptr<Prepared> prepared_;
  // False once a definition from outside the registry was used: keyword sets are kept by
  // definition name, so what was worked out for it must not serve a later conversion.
  bool reusable_ = true;
  // Told to every pattern search: counts a pattern keeps (when it turns to compiled machine
  // code) start again in each conversion, so its work is charged as in a fresh process.
  std::uint64_t conversion_ = 0;
  WorkBudget budget_;
  std::uint64_t steps_granted_ = 0;
};

}  // namespace brenk_highlight::highlighter
