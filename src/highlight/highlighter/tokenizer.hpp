// Runs one syntax definition over the lines of one code block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/grammar.hpp"
#include "highlight/token.hpp"

namespace brenk_highlight::highlighter {

class Highlighter;
struct WorkBudget;

// A plain record, so that pushing and popping one costs a few stores: the captures of a frame,
// which few frames have, are kept by the tokenizer beside the stack, at the frame's depth.
struct Frame {
  const grammar::Grammar* grammar = nullptr;  // owned by the highlighter's registry
  std::size_t context = 0;
  // Given anew whenever the frame is pushed or its captures change: a frame with the serial it
  // had earlier is unchanged since, and so is every frame below it.
  std::uint64_t serial = 0;
  bool has_captures = false;  // never with an empty list
};

namespace tokenizer {

class Tokenizer {
 public:
  Tokenizer(Highlighter& highlighter, const grammar::Grammar& grammar, WorkBudget& budget);
  std::vector<token::Token> tokenize_line(std::string_view line);
  // The tokens of the line as pieces of it, valid until the next line is tokenized.
  std::span<const token::TokenView> line_views(std::string_view line);

 private:
  // The result of one rule attempt; a token is the text of the line from `begin` to `end`.
  struct Outcome {
    enum class Kind : std::uint8_t { NoMatch, NoToken, Token } kind = Kind::NoMatch;
    token::TokenKind token_kind = token::TokenKind::Normal;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  struct Length {
    std::size_t bytes;
    std::size_t chars;
  };
  // Watches for iterations that end where they began (same position, same stack): the loop
  // then repeats itself until the iteration limit, whose outcome is known at once. A state is
  // kept as the stack's depth, its top frames and the serial of the frame below them.
  struct LoopWatch {
    std::size_t pos = static_cast<std::size_t>(-1);
    std::size_t since = 0;   // iteration at which the position was reached
    bool has_mark = false;
    std::size_t mark = 0;    // iteration at which the state was taken
    std::size_t stride = 1;  // iterations until the next mark
    std::size_t depth = 0;
    // The top `kept` frames, each in the slot of its place in the stack modulo the slots. A
    // slot keeps what it held past a mark that did not keep it: a serial is given once, so a
    // slot whose serial matches a frame's is a copy of that frame as it is now.
    static constexpr std::size_t kWatchedFrames = 8;
    std::array<Frame, kWatchedFrames> top{};
    std::array<std::vector<std::string>, kWatchedFrames> top_captures;  // of the frames in `top` that have them
    std::size_t kept = 0;
    std::uint64_t below = 0;  // serial of the frame under `top`, 0 when there is none
    bool continued = false;
    std::optional<std::size_t> stop_at;
  };

  Outcome try_rule(const grammar::Rule& rule, const grammar::Grammar& g, const grammar::Context& attribute_of,
                   std::uint32_t depth);
  Outcome attempt(const grammar::Rule& rule, const grammar::Grammar& g, const grammar::Context& attribute_of,
                  std::uint32_t depth, bool prefiltered);
  const grammar::RuleIndex& rule_index(const grammar::Grammar& g, const grammar::Context& ctx);
  const grammar::RuleIndex& build_rule_index(const grammar::Grammar& g, const grammar::Context& ctx);
  void splice(grammar::RuleIndex& index, std::vector<const grammar::Rule*>& guards, const grammar::Grammar& g,
              const grammar::Context& ctx, std::uint32_t depth, std::optional<token::TokenKind> normal_as,
              std::size_t& room);
  static grammar::RuleIndex::Plain plain_form(const grammar::RuleIndex::Entry& e);
  static Length plain_match(grammar::RuleIndex::Plain form, const grammar::Matcher& m, const char* p, std::size_t n);
  bool guards_pass(const grammar::RuleIndex& index, const grammar::RuleIndex::Entry& e) const;
  bool position_ok(const grammar::Rule& rule) const;
  static token::TokenKind context_kind(const grammar::Grammar& g, const grammar::Context& c);
  // `listed`: the rule was found through its context's rule index, whose loop has already made
  // a pattern's cheap tests (the word start and the leading steps) at this position.
  std::optional<Length> run_matcher(const grammar::Rule& rule, const grammar::Grammar& g, bool listed);
  void apply_switch(const grammar::ContextSwitch& sw, const grammar::Grammar& g);
  [[gnu::noinline]] void switch_rest(const grammar::ContextSwitch& sw, const grammar::Grammar& g, std::uint32_t popped);
  void push_frame(const grammar::Grammar* g, std::size_t context);
  void pop_frame();
  // Takes the captures and leaves the frame's earlier ones in their place.
  void set_top_captures(std::vector<std::string>& captures);
  void mark_state(LoopWatch& w, std::size_t iteration);
  bool same_state(const LoopWatch& w) const;
  void watch_loop(std::size_t iteration);
  std::optional<std::pair<const grammar::Grammar*, std::size_t>> resolve_target(const grammar::ContextTarget& t,
                                                                                const grammar::Grammar& g);
  std::optional<std::pair<const grammar::Grammar*, std::size_t>> resolve_target_uncached(
      const grammar::ContextTarget& t, const grammar::Grammar& g);
  void consume(std::size_t bytes, std::size_t chars);
  static Length unmatched_piece(const char* p, std::size_t n);
  const char* unmatched_run(const char* p, const char* end, const grammar::RuleIndex& index, std::size_t& iterations,
                            std::uint64_t& left);
  void emit(token::TokenKind kind, std::size_t end);
  std::optional<char32_t> dynamic_char(char32_t c) const;
  std::optional<Length> match_literal(std::string_view text, bool case_insensitive) const;
  std::optional<Length> match_number(grammar::MatcherKind kind) const;
  std::optional<Length> match_regex(const grammar::Rule& rule, bool tested);
  bool charge_decided_search(const grammar::Rule& rule);
  static const firstbytes::Prefix* regex_prefix(const grammar::Rule& rule);
  std::optional<Length> match_keyword(const grammar::Rule& rule, const grammar::Grammar& g);
  const std::vector<std::string>* top_captures() const;
  Length with_chars(std::size_t bytes) const;
  char32_t char_at(std::size_t pos) const;
  // The line from the position on (the position never passes the line's end).
  std::string_view rest_of_line() const { return {line_.data() + pos_, line_.size() - pos_}; }
  bool spend(std::uint64_t steps);

  Highlighter& highlighter_;
  WorkBudget& budget_;
  std::optional<std::size_t> first_non_space_column_;
  char32_t prev_char_ = U'\n';
  std::vector<Frame> frames_;
  // The captures of the frame at each depth of the stack that has them; left empty at the others.
  std::vector<std::vector<std::string>> captures_at_;
  const std::vector<std::string> no_captures_;
  std::uint64_t serials_ = 0;        // the last serial given to a frame
  std::size_t capture_bytes_ = 0;    // held in the captures of all frames
  std::vector<std::string> pending_captures_;
  std::string_view line_;
  firstbytes::Prefix::LeadMemo lead_memo_;  // the patterns' tests at one position of line_
  std::size_t pos_ = 0;
  std::size_t column_ = 0;
  bool continued_ = false;
  // The tokens of the line being tokenized (or last tokenized): the first token_count_, room
  // past them. Each begins where the one before it ends, the last at tokens_end_.
  std::vector<token::TokenView> views_;
  std::size_t token_count_ = 0;
  std::size_t tokens_end_ = 0;
  void tokenize_spans(std::string_view line);
  bool fresh_top();
  static const grammar::Context* context_at(const Frame& f);
  std::size_t quick_rounds(std::size_t iterations);
  LoopWatch watch_;
  // What the loop last looked up for the top frame, the frame with this serial.
  struct Top {
    std::uint64_t serial = 0;
    const grammar::Grammar* grammar = nullptr;
    const grammar::Context* context = nullptr;
    const grammar::RuleIndex* index = nullptr;
  };
  Top top_;
  // The word at a position as the keyword rules of one definition see it: several lists are
  // usually asked about the same word.
  struct Word {
    std::size_t pos = static_cast<std::size_t>(-1);
    const grammar::KeywordSettings* settings = nullptr;
    std::size_t end = 0;
    std::size_t chars = 0;
    std::uint64_t hash = 0;
    bool has_lowered = false;
    std::string lowered;
    std::string_view lowered_view;  // the word itself, or `lowered`
    std::uint64_t lowered_hash = 0;
  };
  Word word_;
  // Set for one attempt of a keyword rule whose list is known to hold the word at the position;
  // the rule's own match takes it back.
  bool word_listed_ = false;
  // Dynamic patterns last made, by rule: a pattern made for the frame with that serial.
  struct DynamicPattern {
    const grammar::Rule* rule = nullptr;
    std::uint64_t serial = 0;
    std::shared_ptr<const CompiledRegex> re;
  };
  std::array<DynamicPattern, 8> dynamic_patterns_;
  // The word at the position as a definition with these settings sees it; null when a keyword
  // cannot begin here.
  const Word* word_at(const grammar::KeywordSettings& ks);
  std::string_view lowered_word(Word& w);
  struct ListedWord {
    bool listed;
    std::uint64_t entries;
  };
  ListedWord listed_word(const grammar::RuleIndex::KeywordGroup& group);
  ListedWord listed_whole_word(const grammar::RuleIndex::KeywordGroup& group);
};

}  // namespace tokenizer
}  // namespace brenk_highlight::highlighter
