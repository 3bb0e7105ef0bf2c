// One syntax definition in memory: contexts, rules, keyword lists and the style mapping.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/token.hpp"

namespace brenk_highlight::highlighter {
struct CompiledRegex;
class KeywordSet;
}  // namespace brenk_highlight::highlighter

namespace brenk_highlight::firstbytes {

// A set of byte values, 256 bits.
struct FirstBytes {
  std::array<std::uint64_t, 4> bits{};

  static FirstBytes full() {
    FirstBytes f;
    f.bits.fill(~std::uint64_t{0});
    return f;
  }
  bool contains(unsigned char b) const { return (bits[b >> 6] >> (b & 63)) & 1u; }
  void insert(unsigned char b) { bits[b >> 6] |= std::uint64_t{1} << (b & 63); }
  void insert_range(unsigned lo, unsigned hi) {
    for (unsigned b = lo; b <= hi && b < 256; ++b) insert(static_cast<unsigned char>(b));
  }
  void merge(const FirstBytes& o) {
    for (std::size_t i = 0; i < 4; ++i) bits[i] |= o.bits[i];
  }
  void intersect(const FirstBytes& o) {
    for (std::size_t i = 0; i < 4; ++i) bits[i] &= o.bits[i];
  }
  bool is_full() const {
    for (auto w : bits)
      if (w != ~std::uint64_t{0}) return false;
    return true;
  }
  bool operator==(const FirstBytes&) const = default;
};

// A cheap necessary condition for a pattern to match at the start of a text, tested before the
// pattern engine runs: for some alternative of the pattern, its leading single-character steps
// (each one character, or a run of at least `min` of them that ends where the engine's run
// would), then the byte after them. The test looks at ASCII only; at any other byte it admits
// the text.
// Two number patterns that code meets at nearly every digit, known by their text: the decimal
// literal "\b0*+([1-9][0-9]*+(_[0-9]++)*+)?" and the float literal beside it, which must go on
// with a point or an exponent.
enum class NumberPattern : std::uint8_t { None, DecimalLiteral, FloatLiteral };

struct Prefix {
  struct Step {
    FirstBytes set;
    std::uint8_t min;
    bool run;
    // The ASCII part of `set`, a byte per character: runs are read through it.
    std::array<bool, 128> ascii{};
  };
  struct LeadMemo;
  // One of the pattern's alternatives.
  struct Branch {
    std::vector<Step> steps;
    FirstBytes next;      // full: nothing is tested after the steps
    bool at_end = false;  // the steps must reach the end of the text
    // Non-zero when the first two steps are a character then a run: the same number for every
    // branch (of any pattern) whose first two steps are the same.
    std::uint32_t lead = 0;
    bool admits(std::string_view text, LeadMemo* memo = nullptr) const;
  };
  // Where the leading character and run that several patterns begin with (an identifier, say)
  // end at one position: the tests of those patterns there read them once.
  struct LeadMemo {
    const char* at = nullptr;  // the text's start
    std::uint32_t lead = 0;
    enum class Outcome : std::uint8_t { Refused, Steps, Admitted } outcome = Outcome::Refused;
    std::size_t end = 0;  // the bytes the two steps took (Steps)
  };
  std::vector<Branch> branches;
  // The whole pattern is its one branch's steps, single characters with at most the last of
  // them a run (a class or character repeated, nothing after it): on ASCII text its match is
  // those characters and the longest run after them, when that reaches the step's least count.
  bool whole_run = false;
  // Or the whole pattern is single characters, at most the last of them a run that gives
  // nothing back ("*+", "++", "{n,}+"), then a look-ahead that ends it whose body is single
  // characters, each maybe optional or repeated, where a step that can give characters back is
  // never followed (up to the next step that must take one) by a step that can take them: on
  // ASCII text the steps decide the match without backtracking.
  struct AheadStep {
    std::array<bool, 128> ascii{};
    std::uint8_t min = 1;
    bool many = false;        // a run ('*', '+', "{n,}"); else at most one character
    bool gives_back = false;  // min below the most it takes, and not possessive
    // A group that may take nothing, `ascii` the bytes it can begin with: decided only where
    // the text does not hold one of them (there it takes nothing).
    bool skipped = false;
  };
  struct Ahead {
    std::vector<Step> lead;  // the characters before the look-ahead, the last maybe a run
    std::vector<AheadStep> body;
    bool captured_lead = false;  // a group around `lead` captures it (the only group)
  };
  std::optional<Ahead> ahead;
  // Or the pattern (case-sensitive) is one of the number patterns that number_match() decides
  // on plain digits.
  NumberPattern number = NumberPattern::None;
  // One of the three above: the one test before a search looks at them.
  bool decided_alone = false;
  // Per byte, whether it can stand second in a text that admits() lets through, unless the first
  // is one of `open_first` (beyond ASCII, or read by the test after steps that took nothing):
  // most texts are refused on these two bytes.
  std::array<bool, 256> second{};
  std::array<bool, 256> open_first{};
  // False when no match of the pattern can begin the text.
  // `memo`, when given, belongs to the caller and holds its text's position only.
  bool admits(std::string_view text, LeadMemo* memo = nullptr) const {
    if (text.size() >= 2 && !open_first[static_cast<unsigned char>(text[0])] &&
        !second[static_cast<unsigned char>(text[1])])
      return false;
    return admits_steps(text, memo);
  }
  // admits() without the test of the second byte.
  bool admits_steps(std::string_view text, LeadMemo* memo = nullptr) const;
  // The first bytes of the non-empty texts that admits() lets through.
  FirstBytes first_bytes() const;
};

}  // namespace brenk_highlight::firstbytes

namespace brenk_highlight::grammar {

struct Rule;
struct Context;
struct Grammar;

// The rules a context tries, in order, with the rules of its IncludeRules spliced in where they
// stand, and for each first byte of the text the entries that can match there (filled by the
// tokenizer on first use of the context).
struct RuleIndex {
  struct Entry {
    const Rule* rule;              // never IncludeRules unless the splicing stopped at it
    const Grammar* grammar;        // the definition holding the rule
    const Context* attribute_of;   // the context whose attribute the rule's text takes by default
    std::uint32_t depth;           // IncludeRules nesting the rule is tried at
    std::uint32_t guards_begin;    // the IncludeRules with position tests it was spliced through
    std::uint32_t guards_end;
    std::optional<token::TokenKind> normal_as;  // includeAttrib: what a Normal token becomes
    std::int8_t keyword_group = -1;             // Keyword rules: index into keyword_groups
    std::int8_t keyword_bit = -1;               // and the entry's bit in the group's masks
  };
  // Every word of the keyword rules of one definition among the entries, as the lists store
  // them: a word in neither set matches none of those rules.
  struct KeywordGroup {
    const struct KeywordSettings* settings;
    std::shared_ptr<highlighter::KeywordSet> exact;   // of case-sensitive lists
    std::shared_ptr<highlighter::KeywordSet> folded;  // of case-insensitive lists, lower-cased
    // Per word of `exact` and of `folded`: the bits of the entries whose lists hold it.
    std::vector<std::uint64_t> exact_entries;
    std::vector<std::uint64_t> folded_entries;
    // Bit 256 * first + second for the first two bytes of every word (second 0 for a word of
    // one byte) as the text may show them; words that begin beyond ASCII are not entered.
    std::vector<std::uint64_t> pairs = std::vector<std::uint64_t>(1024, 0);
    // The ASCII delimiters of `settings`, as KeywordSettings::ascii_delimiters gives them.
    std::array<std::uint64_t, 2> delimiters{};
    bool ascii_delimiter(unsigned c) const { return (delimiters[c >> 6] >> (c & 63)) & 1u; }
    void enter(std::string_view word, bool folded_word);
    bool has_pair(unsigned first, unsigned second) const {
      unsigned bit = first * 256 + second;
      return (pairs[bit >> 6] >> (bit & 63)) & 1u;
    }
  };
  std::vector<Entry> entries;
  std::vector<const Rule*> guards;
  std::vector<KeywordGroup> keyword_groups;
  // Rules the tokenizer's loop matches itself: ASCII characters, spaces and identifiers, with
  // no children, position tests or captures.
  enum class Plain : std::uint8_t {
    No,
    Byte,        // the byte the entry is listed under is its match (DetectChar, AnyChar)
    TwoBytes,    // the listed byte and the second byte of the rule (Detect2Chars)
    Literal,     // the rule's text (StringDetect, case-sensitive)
    Spaces,      // DetectSpaces
    Identifier,  // DetectIdentifier
  };
  // What the tokenizer's loop reads of an entry before it tries the rule.
  struct Slot {
    std::uint32_t entry;       // index into `entries`
    std::int8_t keyword_group;
    std::int8_t keyword_bit;
    bool guarded;              // guards_begin != guards_end
    bool word_start;           // a pattern that begins with a word boundary
    Plain plain = Plain::No;
    token::TokenKind plain_kind = token::TokenKind::Normal;  // the token a Plain entry gives
    // Keyword slots: this one and those right after it of the same group (at most 255), all
    // passed over at once when no list of the group holds the word at the position.
    std::uint8_t keyword_run = 1;
    bool ahead = false;                // a Plain look-ahead: no token, only its switch
    bool stays = true;                 // the rule switches no context
    const firstbytes::Prefix* prefix;  // a pattern's cheap test, when it has one
  };
  std::array<std::uint8_t, 256> class_of{};  // bytes that admit the same entries share a class
  std::array<bool, 256> idle{};              // bytes no entry can begin with
  // Bytes at which a round is decided by the loop's own matchers alone: every entry listed under
  // them is Plain or a keyword rule (passed over when the word there is in no list), and when
  // none matches the text goes as a piece of the context (it has no fall-through).
  std::array<bool, 256> quick{};
  std::vector<std::uint32_t> offsets;        // per class, into `slots`; one more at the end
  std::vector<Slot> slots;                   // per class, the entries in the order they are tried
};

// A reference to a context: by name in the same definition, or in another one after "##".
struct ContextTarget {
  bool foreign = false;
  std::string name;                    // Local: the context name
  std::string definition;              // Foreign: the definition name
  std::optional<std::string> context;  // Foreign: the context name, absent for the first context

  static ContextTarget parse(std::string_view text);
  static ContextTarget local(std::string name) {
    ContextTarget t;
    t.name = std::move(name);
    return t;
  }
  bool operator==(const ContextTarget& o) const {
    return foreign == o.foreign && name == o.name && definition == o.definition && context == o.context;
  }

  // The tokenizer's memo of where the target leads (null grammar: nowhere). A Local target
  // always resolves in the grammar that holds it, so the answer never changes.
  struct Resolved {
    const struct Grammar* grammar;
    std::size_t context;
  };
  mutable std::optional<Resolved> resolved_cache;
};

// What a rule or line event does to the context stack.
struct ContextSwitch {
  std::uint32_t pops = 0;
  std::optional<ContextTarget> target;

  bool stays() const { return pops == 0 && !target; }
  static ContextSwitch parse(std::string_view text);
  bool operator==(const ContextSwitch&) const = default;
};

// The characters that end keywords.
inline constexpr std::string_view kDefaultDelimiters = " \n\t.():!+,-<=>%&*/;?[]^{|}~\\";

struct KeywordSettings {
  bool case_sensitive = true;
  std::string weak_delimiters;
  std::string additional_delimiters;

  [[gnu::always_inline]] bool is_delimiter(char32_t c) const {
    if (c >= 128) return scan_delimiter(c);
    if (!delimiter_table_) build_delimiter_table();
    return ((*delimiter_table_)[c >> 6] >> (c & 63)) & 1u;
  }
  bool scan_delimiter(char32_t c) const;
  // The ASCII delimiters as bits (code point c at bit c % 64 of word c / 64), for loops that
  // test many bytes.
  const std::array<std::uint64_t, 2>& ascii_delimiters() const {
    if (!delimiter_table_) build_delimiter_table();
    return *delimiter_table_;
  }
  // One byte per byte value: nonzero for an ASCII delimiter and for every byte beyond ASCII
  // (whose character is tested apart), zero for a byte that goes on with a word. For loops
  // that read whole words.
  const std::array<std::uint8_t, 256>& word_stops() const {
    if (!word_stops_) build_word_stops();
    return *word_stops_;
  }

 private:
  void build_delimiter_table() const;
  void build_word_stops() const;
  mutable std::optional<std::array<std::uint64_t, 2>> delimiter_table_;
  mutable std::optional<std::array<std::uint8_t, 256>> word_stops_;
};

struct KeywordInclude {
  std::string list;
  std::string included_list;
  std::string definition;
};

enum class MatcherKind : std::uint8_t {
  DetectChar,
  Detect2Chars,
  AnyChar,
  StringDetect,
  WordDetect,
  RegExpr,
  Keyword,
  Int,
  Float,
  HlCOct,
  HlCHex,
  HlCStringChar,
  HlCChar,
  RangeDetect,
  DetectSpaces,
  DetectIdentifier,
  LineContinue,
  IncludeRules,
};

// One matcher with the payload its kind uses; unused fields stay empty.
struct Matcher {
  MatcherKind kind = MatcherKind::DetectChar;
  char32_t char0 = 0;             // DetectChar, Detect2Chars, RangeDetect, LineContinue
  char32_t char1 = 0;             // Detect2Chars, RangeDetect
  std::string text;               // AnyChar set, StringDetect/WordDetect text, pattern, list name
  bool case_insensitive = false;  // StringDetect, WordDetect, RegExpr
  bool minimal = false;           // RegExpr
  ContextTarget include;          // IncludeRules
  bool include_attrib = false;    // IncludeRules
};

struct Rule {
  Matcher matcher;
  std::optional<std::string> attribute;
  ContextSwitch context;
  bool look_ahead = false;
  bool first_non_space = false;
  std::optional<std::uint32_t> column;
  bool dynamic = false;
  std::vector<Rule> children;

  // Filled once on first use by the tokenizer. A filled regex cache holding nullptr records a
  // pattern that did not compile.
  mutable std::optional<std::shared_ptr<const highlighter::CompiledRegex>> regex_cache;
  mutable std::optional<firstbytes::FirstBytes> first_bytes_cache;
  mutable std::optional<std::optional<firstbytes::Prefix>> prefix_cache;  // RegExpr, not dynamic
  mutable std::shared_ptr<const highlighter::KeywordSet> keyword_set_cache;
  mutable std::optional<token::TokenKind> kind_cache;  // of `attribute`, when present
};

struct Context {
  std::string name;
  std::string attribute;
  std::vector<Rule> rules;
  ContextSwitch line_end_context;
  ContextSwitch line_begin_context;
  std::optional<ContextSwitch> line_empty_context;
  ContextSwitch fallthrough_context;
  bool fallthrough = false;
  bool dynamic = false;
  mutable std::optional<token::TokenKind> attribute_kind_cache;
  mutable std::shared_ptr<const RuleIndex> rule_index_cache;
};

struct Grammar {
  std::string name;
  std::string section;
  std::vector<std::string> extensions;
  std::int64_t priority = 0;
  bool hidden = false;
  std::vector<Context> contexts;
  std::map<std::string, std::vector<std::string>, std::less<>> keyword_lists;
  std::vector<KeywordInclude> keyword_includes;
  KeywordSettings keyword_settings;
  std::map<std::string, token::TokenKind, std::less<>> item_data;
};

using GrammarPtr = std::shared_ptr<const Grammar>;

}  // namespace brenk_highlight::grammar
