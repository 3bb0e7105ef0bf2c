#include "highlight/highlighter/tokenizer.hpp"

#include <algorithm>

#include "highlight/firstbytes.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/highlighter/helpers.hpp"
#include "highlight/text.hpp"
#include "base/text/ascii.hpp"

namespace brenk_highlight::highlighter::tokenizer {

namespace detail_tokenizer {

constexpr std::size_t kMaxIterationsPerLine = 100'000;  // rules that never advance end here
constexpr std::uint32_t kMaxIncludeDepth = 100;         // IncludeRules cycles end here
constexpr std::uint64_t kStepsPerGiveUp = 100'000;      // a search that hit a limit of the engine
constexpr std::uint64_t kWorkPerStep = 4;               // match-limit units per step charged
// Patterns that look far ahead make a line's cost grow with its square; longer lines (minified
// bundles, generated data) are passed through as one token of the current context.
constexpr std::size_t kMaxHighlightedLineBytes = 16 * 1024;
// Entries of one context's spliced rule list; IncludeRules past it are tried one by one.
constexpr std::size_t kMaxSplicedEntries = 2048;
// Bounds on what the context stack holds (hostile definitions of contexts aside, only hostile
// code reaches them): past them the rest of the code is given back unhighlighted.
constexpr std::size_t kMaxStackDepth = 16 * 1024;
constexpr std::size_t kMaxCaptureBytes = 16u << 20;
// Rounds at one position before the tokenizer starts looking for a loop there.
constexpr std::size_t kRoundsBeforeWatching = 2;
// Definitions per context whose keyword rules share one look-up of the word.
constexpr std::size_t kMaxKeywordGroups = 8;

// Byte classes, looked up in one table: runs of identifier characters and spaces are scanned a
// byte at a time on nearly every line.
enum : std::uint8_t { kSpaceByte = 1, kIdentStartByte = 2, kIdentByte = 4 };
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool space = c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool ident = start || (c >= '0' && c <= '9');
    t[c] = static_cast<std::uint8_t>((space ? kSpaceByte : 0) | (start ? kIdentStartByte : 0) | (ident ? kIdentByte : 0));
  }
  return t;
}();
bool is_detect_space(char c) { return kByteClass[static_cast<unsigned char>(c)] & kSpaceByte; }
bool is_ident_start(char c) { return kByteClass[static_cast<unsigned char>(c)] & kIdentStartByte; }
bool is_ident_char(char c) { return kByteClass[static_cast<unsigned char>(c)] & kIdentByte; }
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
constexpr std::array<bool, 256> kAsciiAlnum = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return t;
}();

// The bytes a word of the set can begin with in the text: the first bytes of its words, both
// cases of a letter when the set ignores case (it keeps its words lower-cased), and every byte
// beyond ASCII.
firstbytes::FirstBytes keyword_first_bytes(const KeywordSet& set) {
  firstbytes::FirstBytes s = firstbytes::FirstBytes::full();
  s.bits[0] = 0;
  s.bits[1] = 0;
  for (const std::string& w : set.words()) {
    if (w.empty()) continue;
    auto b = static_cast<unsigned char>(w[0]);
    if (b >= 0x80) continue;
    s.insert(b);
    if (!set.case_sensitive && b >= 'a' && b <= 'z') s.insert(static_cast<unsigned char>(b - 'a' + 'A'));
    if (!set.case_sensitive && b >= 'A' && b <= 'Z') s.insert(static_cast<unsigned char>(b - 'A' + 'a'));
  }
  return s;
}

}  // namespace detail_tokenizer

using grammar::MatcherKind;
using token::Token;
using token::TokenKind;

Tokenizer::Tokenizer(Highlighter& highlighter, const grammar::Grammar& grammar, WorkBudget& budget)
    : highlighter_(highlighter), budget_(budget) {
  push_frame(&grammar, 0);
}

[[gnu::always_inline]] inline bool Tokenizer::spend(std::uint64_t steps) {
  if (budget_.exhausted) return false;
  if (budget_.steps_left < steps) {
    budget_.steps_left = 0;
    budget_.exhausted = true;
    return false;
  }
  budget_.steps_left -= steps;
  return true;
}

[[gnu::always_inline]] inline char32_t Tokenizer::char_at(std::size_t pos) const {
  if (pos >= line_.size()) return U'\n';
  auto b = static_cast<unsigned char>(line_[pos]);
  if (b < 0x80) return b;
  return text::decode_at(line_, pos).cp;
}

Tokenizer::Length Tokenizer::with_chars(std::size_t bytes) const {
  std::size_t chars = 0;
  for (std::size_t i = pos_; i < pos_ + bytes; ++i)
    if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) ++chars;
  return {bytes, chars};
}

[[gnu::always_inline]] inline void Tokenizer::consume(std::size_t bytes, std::size_t chars) {
  if (bytes == 0) return;
  pos_ += bytes;
  column_ += chars;
  auto last = static_cast<unsigned char>(line_[pos_ - 1]);
  prev_char_ = last < 0x80 ? char32_t{last} : text::last_char(line_.substr(pos_ - bytes, bytes));
}

[[gnu::always_inline]] inline void Tokenizer::emit(TokenKind kind, std::size_t end) {
  // Room for every token of the line was made when it began: each one ends past the one before.
  if (end <= tokens_end_) return;
  token::TokenView* last = token_count_ ? &views_[token_count_ - 1] : nullptr;
  if (last && last->kind == kind) {
    last->text = std::string_view(last->text.data(), last->text.size() + (end - tokens_end_));
  } else {
    views_[token_count_++] = token::TokenView{kind, std::string_view(line_.data() + tokens_end_, end - tokens_end_)};
  }
  tokens_end_ = end;
}

const std::vector<std::string>* Tokenizer::top_captures() const {
  if (frames_.empty()) return nullptr;
  return frames_.back().has_captures ? &captures_at_[frames_.size() - 1] : &no_captures_;
}

std::optional<char32_t> Tokenizer::dynamic_char(char32_t c) const {
  if (c < '0' || c > '9') return c;
  const std::vector<std::string>* caps = top_captures();
  std::size_t n = c - '0';
  if (!caps || n >= caps->size() || (*caps)[n].empty()) return std::nullopt;
  return text::decode_at((*caps)[n], 0).cp;
}

void Tokenizer::push_frame(const grammar::Grammar* g, std::size_t context) {
  // A stack that grows without end (a context pushed on every line and never left) is hostile
  // input; memory stays bounded and the rest of the code goes plain.
  if (frames_.size() >= detail_tokenizer::kMaxStackDepth) {
    budget_.exhausted = true;
    return;
  }
  Frame& f = frames_.emplace_back();
  f.grammar = g;
  f.context = context;
  f.serial = ++serials_;
}

[[gnu::always_inline]] inline void Tokenizer::pop_frame() {
  if (frames_.back().has_captures) {
    // Emptied, so that what the side table holds stays what the budget counts.
    std::vector<std::string>& held = captures_at_[frames_.size() - 1];
    for (const std::string& c : held) capture_bytes_ -= c.size();
    held.clear();
  }
  frames_.pop_back();
}

void Tokenizer::set_top_captures(std::vector<std::string>& captures) {
  std::size_t bytes = 0;
  for (const std::string& c : captures) bytes += c.size();
  Frame& top = frames_.back();
  const std::size_t depth = frames_.size() - 1;
  if (captures_at_.size() <= depth) captures_at_.resize(depth + 1);
  std::vector<std::string>& held = captures_at_[depth];
  if (top.has_captures) {
    for (const std::string& c : held) capture_bytes_ -= c.size();
  }
  if (capture_bytes_ + bytes > detail_tokenizer::kMaxCaptureBytes) {
    held.clear();
    top.has_captures = false;
    top.serial = ++serials_;
    budget_.exhausted = true;
    return;
  }
  capture_bytes_ += bytes;
  held.swap(captures);
  top.has_captures = !held.empty();
  if (!top.has_captures) capture_bytes_ -= bytes;
  top.serial = ++serials_;
}

[[gnu::always_inline]] inline token::TokenKind Tokenizer::context_kind(const grammar::Grammar& g,
                                                                      const grammar::Context& c) {
  if (!c.attribute_kind_cache) c.attribute_kind_cache = helpers::kind_for(g, c.attribute);
  return *c.attribute_kind_cache;
}

std::optional<std::pair<const grammar::Grammar*, std::size_t>> Tokenizer::resolve_target(
    const grammar::ContextTarget& t, const grammar::Grammar& g) {
  if (t.resolved_cache) {
    if (!t.resolved_cache->grammar) return std::nullopt;
    return std::make_pair(t.resolved_cache->grammar, t.resolved_cache->context);
  }
  auto r = resolve_target_uncached(t, g);
  t.resolved_cache = grammar::ContextTarget::Resolved{r ? r->first : nullptr, r ? r->second : 0};
  return r;
}

std::optional<std::pair<const grammar::Grammar*, std::size_t>> Tokenizer::resolve_target_uncached(
    const grammar::ContextTarget& t, const grammar::Grammar& g) {
  auto find_in = [](const grammar::Grammar& gr, std::string_view name)
      -> std::optional<std::pair<const grammar::Grammar*, std::size_t>> {
    for (std::size_t i = 0; i < gr.contexts.size(); ++i)
      if (gr.contexts[i].name == name) return std::make_pair(&gr, i);
    return std::nullopt;
  };
  if (!t.foreign) return find_in(g, t.name);
  grammar::GrammarPtr other = highlighter_.registry().resolve_reference(t.definition);
  if (!other) return std::nullopt;
  if (!t.context) return std::make_pair(other.get(), std::size_t{0});
  return find_in(*other, *t.context);
}

// Most switches pop frames without captures and push a target already resolved onto a stack
// with room: that path is kept free of calls, so that it needs no registers saved. Anything
// else goes on in switch_rest(), from the pops already made.
void Tokenizer::apply_switch(const grammar::ContextSwitch& sw, const grammar::Grammar& g) {
  std::uint32_t k = 0;
  for (; k < sw.pops && frames_.size() > 1; ++k) {
    if (frames_.back().has_captures) return switch_rest(sw, g, k);
    frames_.pop_back();
  }
  if (!sw.target) return;
  const std::optional<grammar::ContextTarget::Resolved>& r = sw.target->resolved_cache;
  if (!r || frames_.size() >= detail_tokenizer::kMaxStackDepth || frames_.size() == frames_.capacity())
    return switch_rest(sw, g, k);
  if (!r->grammar) return;
  // Room was checked: no reallocation.
  Frame& f = frames_.emplace_back();
  f.grammar = r->grammar;
  f.context = r->context;
  f.serial = ++serials_;
}

void Tokenizer::switch_rest(const grammar::ContextSwitch& sw, const grammar::Grammar& g, std::uint32_t popped) {
  for (std::uint32_t k = popped; k < sw.pops && frames_.size() > 1; ++k) pop_frame();
  if (sw.target) {
    if (auto r = resolve_target(*sw.target, g)) push_frame(r->first, r->second);
  }
}

// The rules of a context in the order they are tried, IncludeRules replaced by the rules they
// include (as deep as an attempt would go), so that one look-up by the next byte of the text
// finds every rule, included or not, that can match there. `guards` holds the IncludeRules with
// position tests that lead to the context; `room` bounds the entries (IncludeRules past it stay
// in the list and are tried one rule at a time).
void Tokenizer::splice(grammar::RuleIndex& index, std::vector<const grammar::Rule*>& guards,
                       const grammar::Grammar& g, const grammar::Context& ctx, std::uint32_t depth,
                       std::optional<TokenKind> normal_as, std::size_t& room) {
  auto guards_begin = static_cast<std::uint32_t>(index.guards.size());
  index.guards.insert(index.guards.end(), guards.begin(), guards.end());
  auto guards_end = static_cast<std::uint32_t>(index.guards.size());
  for (const grammar::Rule& r : ctx.rules) {
    if (r.matcher.kind != MatcherKind::IncludeRules || room == 0) {
      if (room > 0) --room;
      index.entries.push_back({&r, &g, &ctx, depth, guards_begin, guards_end, normal_as});
      continue;
    }
    // An include past the depth limit, or of nothing, never matches.
    if (depth >= detail_tokenizer::kMaxIncludeDepth) continue;
    auto target = resolve_target(r.matcher.include, g);
    if (!target || target->second >= target->first->contexts.size()) continue;
    const grammar::Grammar& ig = *target->first;
    const grammar::Context& ictx = ig.contexts[target->second];
    // Normal tokens of the included rules take the including context's kind.
    std::optional<TokenKind> inner = normal_as;
    if (r.matcher.include_attrib) {
      TokenKind k = context_kind(g, ctx);
      if (k != TokenKind::Normal) inner = k;
    }
    bool guarded = r.column || r.first_non_space;
    if (guarded) guards.push_back(&r);
    splice(index, guards, ig, ictx, depth + 1, inner, room);
    if (guarded) guards.pop_back();
  }
}

[[gnu::always_inline]] inline const grammar::RuleIndex& Tokenizer::rule_index(const grammar::Grammar& g,
                                                                          const grammar::Context& ctx) {
  if (ctx.rule_index_cache) return *ctx.rule_index_cache;
  return build_rule_index(g, ctx);
}

// The form in which the loop can match an entry itself, with the result an attempt would give.
grammar::RuleIndex::Plain Tokenizer::plain_form(const grammar::RuleIndex::Entry& e) {
  using Plain = grammar::RuleIndex::Plain;
  const grammar::Rule& r = *e.rule;
  if (!r.children.empty() || r.dynamic || r.column || r.first_non_space ||
      e.guards_begin != e.guards_end)
    return Plain::No;
  const grammar::Matcher& m = r.matcher;
  switch (m.kind) {
    case MatcherKind::DetectChar:
      return m.char0 < 0x80 ? Plain::Byte : Plain::No;
    case MatcherKind::Detect2Chars:
      return m.char0 < 0x80 && m.char1 < 0x80 ? Plain::TwoBytes : Plain::No;
    case MatcherKind::AnyChar:
      // Listed under the bytes of its characters: when they are all ASCII, each is a match.
      if (m.text.empty()) return Plain::No;
      for (char c : m.text)
        if (static_cast<unsigned char>(c) >= 0x80) return Plain::No;
      return Plain::Byte;
    case MatcherKind::StringDetect:
      return m.case_insensitive || m.text.empty() ? Plain::No : Plain::Literal;
    case MatcherKind::DetectSpaces:
      return Plain::Spaces;
    case MatcherKind::DetectIdentifier:
      return Plain::Identifier;
    default:
      return Plain::No;
  }
}

// The length of a Plain entry's match at `p`, the `n` bytes of the line from the position on
// (the byte there is one the entry is listed under); 0 when it does not match.
[[gnu::always_inline]] inline Tokenizer::Length Tokenizer::plain_match(grammar::RuleIndex::Plain form,
                                                                       const grammar::Matcher& m, const char* p,
                                                                       std::size_t n) {
  using Plain = grammar::RuleIndex::Plain;
  switch (form) {
    case Plain::Byte:
      return {1, 1};
    case Plain::TwoBytes:
      if (n < 2 || static_cast<unsigned char>(p[1]) != m.char1) return {0, 0};
      return {2, 2};
    case Plain::Literal: {
      if (!std::string_view(p, n).starts_with(m.text)) return {0, 0};
      std::size_t chars = 0;
      for (std::size_t i = 0; i < m.text.size(); ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) ++chars;
      return {m.text.size(), chars};
    }
    case Plain::Spaces: {
      std::size_t i = 0;
      while (i < n && detail_tokenizer::is_detect_space(p[i])) ++i;
      return {i, i};
    }
    case Plain::Identifier: {
      if (!detail_tokenizer::is_ident_start(p[0])) return {0, 0};
      std::size_t i = 1;
      while (i < n && detail_tokenizer::is_ident_char(p[i])) ++i;
      return {i, i};
    }
    case Plain::No:
      break;
  }
  return {0, 0};
}

const grammar::RuleIndex& Tokenizer::build_rule_index(const grammar::Grammar& g, const grammar::Context& ctx) {
  auto idx = std::make_shared<grammar::RuleIndex>();
  std::vector<const grammar::Rule*> guards;
  std::size_t room = detail_tokenizer::kMaxSplicedEntries;
  splice(*idx, guards, g, ctx, 0, std::nullopt, room);

  std::vector<std::size_t> group_entries;
  for (grammar::RuleIndex::Entry& e : idx->entries) {
    const grammar::Rule& r = *e.rule;
    if (r.matcher.kind != MatcherKind::Keyword) continue;
    const grammar::KeywordSettings* ks = &e.grammar->keyword_settings;
    std::size_t gi = 0;
    while (gi < idx->keyword_groups.size() && idx->keyword_groups[gi].settings != ks) ++gi;
    if (gi == idx->keyword_groups.size()) {
      idx->keyword_groups.push_back({ks, std::make_shared<KeywordSet>(), std::make_shared<KeywordSet>()});
      idx->keyword_groups.back().delimiters = ks->ascii_delimiters();
      group_entries.push_back(0);
    }
    if (!r.keyword_set_cache) r.keyword_set_cache = highlighter_.keyword_set(*e.grammar, r.matcher.text);
    grammar::RuleIndex::KeywordGroup& group = idx->keyword_groups[gi];
    // Each entry of the group up to 64 gets a bit; the rest are tried whenever a word is listed.
    const std::size_t ordinal = group_entries[gi]++;
    const std::uint64_t bit = ordinal < 64 ? std::uint64_t{1} << ordinal : 0;
    const bool exact = r.keyword_set_cache->case_sensitive;
    KeywordSet& all = exact ? *group.exact : *group.folded;
    std::vector<std::uint64_t>& entries = exact ? group.exact_entries : group.folded_entries;
    for (const std::string& w : r.keyword_set_cache->words()) {
      std::size_t at = all.insert(w);
      if (at >= entries.size()) entries.resize(at + 1, 0);
      entries[at] |= bit;
      group.enter(w, !exact);
    }
    if (ordinal < 64) e.keyword_bit = static_cast<std::int8_t>(ordinal);
    if (gi < detail_tokenizer::kMaxKeywordGroups) e.keyword_group = static_cast<std::int8_t>(gi);
  }

  // The first-byte set of each entry; IncludeRules left in the list can match anything.
  std::vector<firstbytes::FirstBytes> sets;
  sets.reserve(idx->entries.size());
  for (const grammar::RuleIndex::Entry& e : idx->entries) {
    const grammar::Rule& r = *e.rule;
    if (r.matcher.kind == MatcherKind::IncludeRules) {
      sets.push_back(firstbytes::FirstBytes::full());
      continue;
    }
    if (!r.first_bytes_cache)
      r.first_bytes_cache = firstbytes::of_matcher(r.matcher, e.grammar->keyword_settings, r.dynamic);
    sets.push_back(*r.first_bytes_cache);
    // A keyword entry with its own bit in its group is tried only when its list holds the word
    // at the position: it is listed only under the ASCII bytes a word of its list begins with.
    if (r.matcher.kind == MatcherKind::Keyword && e.keyword_group >= 0 && e.keyword_bit >= 0)
      sets.back().intersect(detail_tokenizer::keyword_first_bytes(*r.keyword_set_cache));
    // A pattern's cheap test refuses more first bytes than the pattern's own first characters
    // tell (a pattern that may match empty text, "^\s*$", begins anywhere): the entry is listed
    // only under the bytes both let through.
    if (r.matcher.kind == MatcherKind::RegExpr && !r.dynamic) {
      if (const firstbytes::Prefix* prefix = regex_prefix(r)) sets.back().intersect(prefix->first_bytes());
    }
  }
  // Bytes admitted by the same entries share one list. Each byte's entries are a row of bits,
  // filled from the entries' sets; equal rows (found by their hash first) are one class.
  const std::size_t words = (sets.size() + 63) / 64;
  std::vector<std::uint64_t> rows(256 * words, 0);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    for (std::size_t w = 0; w < 4; ++w) {
      for (std::uint64_t m = sets[i].bits[w]; m; m &= m - 1)
        rows[(w * 64 + static_cast<std::size_t>(__builtin_ctzll(m))) * words + i / 64] |= bit;
    }
  }
  auto row = [&](unsigned b) { return rows.data() + b * words; };
  std::vector<std::vector<std::uint32_t>> lists;
  std::vector<std::pair<std::uint64_t, unsigned>> class_rows;  // per class: hash, a byte of it
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint64_t* r = row(b);
    std::uint64_t h = 0;
    for (std::size_t w = 0; w < words; ++w) h = (h ^ r[w]) * 0x100000001b3ull + w;
    std::size_t cls = 0;
    while (cls < class_rows.size() &&
           (class_rows[cls].first != h || !std::equal(r, r + words, row(class_rows[cls].second))))
      ++cls;
    if (cls == class_rows.size()) {
      class_rows.emplace_back(h, b);
      std::vector<std::uint32_t>& list = lists.emplace_back();
      for (std::size_t w = 0; w < words; ++w)
        for (std::uint64_t m = r[w]; m; m &= m - 1)
          list.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(m))));
    }
    idx->class_of[b] = static_cast<std::uint8_t>(cls);
  }
  for (const auto& list : lists) {
    idx->offsets.push_back(static_cast<std::uint32_t>(idx->slots.size()));
    for (std::uint32_t i : list) {
      const grammar::RuleIndex::Entry& e = idx->entries[i];
      const grammar::Rule& r = *e.rule;
      grammar::RuleIndex::Slot slot{i, e.keyword_group, e.keyword_bit, e.guards_begin != e.guards_end, false,
                                    grammar::RuleIndex::Plain::No, TokenKind::Normal, 1, false, true, nullptr};
      slot.stays = r.context.stays();
      slot.plain = plain_form(e);
      slot.ahead = slot.plain != grammar::RuleIndex::Plain::No && r.look_ahead;
      if (slot.plain != grammar::RuleIndex::Plain::No) {
        TokenKind k = r.attribute ? helpers::kind_for(*e.grammar, *r.attribute) : context_kind(*e.grammar, *e.attribute_of);
        if (e.normal_as && k == TokenKind::Normal) k = *e.normal_as;
        slot.plain_kind = k;
      }
      if (r.matcher.kind == MatcherKind::RegExpr) {
        slot.word_start = r.matcher.text.starts_with("\\b");
        if (!r.dynamic) slot.prefix = regex_prefix(r);
      }
      idx->slots.push_back(slot);
    }
  }
  idx->offsets.push_back(static_cast<std::uint32_t>(idx->slots.size()));
  // Runs of keyword slots of one group, counted from the back of each list.
  for (std::size_t c = 0; c + 1 < idx->offsets.size(); ++c) {
    for (std::uint32_t i = idx->offsets[c + 1]; i-- > idx->offsets[c];) {
      grammar::RuleIndex::Slot& slot = idx->slots[i];
      if (slot.keyword_group < 0 || i + 1 == idx->offsets[c + 1]) continue;
      const grammar::RuleIndex::Slot& next = idx->slots[i + 1];
      if (next.keyword_group == slot.keyword_group && next.keyword_run < 255)
        slot.keyword_run = static_cast<std::uint8_t>(next.keyword_run + 1);
    }
  }
  for (unsigned b = 0; b < 256; ++b) idx->idle[b] = idx->offsets[idx->class_of[b]] == idx->offsets[idx->class_of[b] + 1u];
  if (!ctx.fallthrough) {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned c = idx->class_of[b];
      bool quick = true;
      for (std::uint32_t i = idx->offsets[c]; i < idx->offsets[c + 1u] && quick; ++i) {
        const grammar::RuleIndex::Slot& slot = idx->slots[i];
        quick = slot.keyword_group >= 0 || (slot.plain != grammar::RuleIndex::Plain::No && !slot.ahead &&
                                            !slot.guarded && !slot.word_start && !slot.prefix);
      }
      idx->quick[b] = quick;
    }
  }
  ctx.rule_index_cache = std::move(idx);
  return *ctx.rule_index_cache;
}

}  // namespace brenk_highlight::highlighter::tokenizer

namespace brenk_highlight::grammar {

void RuleIndex::KeywordGroup::enter(std::string_view word, bool folded_word) {
  if (word.empty()) return;
  auto first = static_cast<unsigned char>(word[0]);
  unsigned second = word.size() > 1 ? static_cast<unsigned char>(word[1]) : 0;
  if (first >= 0x80 || second >= 0x80) return;
  auto set = [&](unsigned a, unsigned b) {
    unsigned bit = a * 256 + b;
    pairs[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  };
  auto cases = [&](unsigned c) {
    std::array<unsigned, 2> out{c, c};
    if (folded_word && c >= 'a' && c <= 'z') out[1] = c - 'a' + 'A';
    return out;
  };
  for (unsigned a : cases(first))
    for (unsigned b : cases(second)) set(a, b);
}

}  // namespace brenk_highlight::grammar

namespace brenk_highlight::highlighter::tokenizer {

// The text at `at` that one round without a match consumes: a run of spaces, a run of letters
// and digits when it begins with an ASCII one, or else one character.
[[gnu::always_inline]] inline Tokenizer::Length Tokenizer::unmatched_piece(const char* p, std::size_t n) {
  const char c = p[0];
  if (c == ' ') {
    std::size_t bytes = 1;
    while (bytes < n && p[bytes] == ' ') ++bytes;
    return {bytes, bytes};
  }
  if (detail_tokenizer::is_ascii_alnum(c)) {
    // ASCII letters and digits first (nearly every run is only these), then the rest of the
    // run character by character.
    std::size_t bytes = 1;
    while (bytes < n && detail_tokenizer::kAsciiAlnum[static_cast<unsigned char>(p[bytes])]) ++bytes;
    if (bytes == n || static_cast<unsigned char>(p[bytes]) < 0x80) return {bytes, bytes};
    std::size_t chars = bytes;
    std::string_view rest(p, n);
    while (bytes < n) {
      if (detail_tokenizer::is_ascii_alnum(rest[bytes])) {
        ++bytes;
      } else if (static_cast<unsigned char>(rest[bytes]) >= 0x80) {
        text::Decoded d = text::decode_at(rest, bytes);
        if (!text::is_alnum(d.cp)) break;
        bytes += d.len;
      } else {
        break;
      }
      ++chars;
    }
    return {bytes, chars};
  }
  if (static_cast<unsigned char>(c) < 0x80) return {1, 1};
  return {text::decode_at(std::string_view(p, n), 0).len, 1};
}

// Text no rule matches from p, as the loop takes it: one piece, then, while the next piece
// begins with a byte no rule of the context can begin with and rounds and steps are left, each
// piece in a round of its own charged one step (counted in `iterations` and taken from `left`).
// The end of the pieces; the column and the previous character are left as consuming the pieces
// one at a time leaves them.
[[gnu::always_inline]] inline const char* Tokenizer::unmatched_run(const char* p, const char* end,
                                                                   const grammar::RuleIndex& index,
                                                                   std::size_t& iterations, std::uint64_t& left) {
  Length piece = unmatched_piece(p, static_cast<std::size_t>(end - p));
  std::size_t columns = piece.chars;
  p += piece.bytes;
  while (p != end && index.idle[static_cast<unsigned char>(*p)] &&
         iterations < detail_tokenizer::kMaxIterationsPerLine && left > 0) {
    ++iterations;
    --left;
    piece = unmatched_piece(p, static_cast<std::size_t>(end - p));
    columns += piece.chars;
    p += piece.bytes;
  }
  column_ += columns;
  // A piece is never empty.
  const auto b = static_cast<unsigned char>(p[-1]);
  prev_char_ = b < 0x80 ? char32_t{b} : text::last_char(std::string_view(p - piece.bytes, piece.bytes));
  return p;
}

[[gnu::always_inline]] inline bool Tokenizer::position_ok(const grammar::Rule& rule) const {
  if (rule.column && *rule.column != column_) return false;
  if (rule.first_non_space && (!first_non_space_column_ || *first_non_space_column_ != column_)) return false;
  return true;
}

bool Tokenizer::guards_pass(const grammar::RuleIndex& index, const grammar::RuleIndex::Entry& e) const {
  for (std::uint32_t i = e.guards_begin; i < e.guards_end; ++i)
    if (!position_ok(*index.guards[i])) return false;
  return true;
}

std::optional<Tokenizer::Length> Tokenizer::match_literal(std::string_view lit, bool case_insensitive) const {
  if (lit.empty()) return std::nullopt;
  std::string_view rest = rest_of_line();
  if (!case_insensitive) {
    if (!rest.starts_with(lit)) return std::nullopt;
    return with_chars(lit.size());
  }
  // ASCII on both sides: no other character lower-cases to an ASCII one here.
  if (rest.size() >= lit.size()) {
    bool ascii = true;
    bool equal = true;
    for (std::size_t i = 0; i < lit.size(); ++i) {
      char a = lit[i];
      char b = rest[i];
      if ((static_cast<unsigned char>(a) | static_cast<unsigned char>(b)) >= 0x80) {
        ascii = false;
        break;
      }
      if (brenk_base::ascii::lower(a) != brenk_base::ascii::lower(b)) equal = false;
    }
    if (ascii && (lit.size() == rest.size() || static_cast<unsigned char>(rest[lit.size()]) < 0x80 ||
                  (static_cast<unsigned char>(rest[lit.size()]) & 0xC0) != 0x80)) {
      if (!equal) return std::nullopt;
      return Length{lit.size(), lit.size()};
    }
  }
  std::size_t want = 0;
  for (std::size_t i = 0; i < lit.size(); i += text::decode_at(lit, i).len) ++want;
  std::size_t bytes = 0;
  std::size_t got = 0;
  while (got < want && bytes < rest.size()) {
    bytes += text::decode_at(rest, bytes).len;
    ++got;
  }
  if (got < want) return std::nullopt;
  if (text::lower(rest.substr(0, bytes)) != text::lower(lit)) return std::nullopt;
  return Length{bytes, got};
}

std::optional<Tokenizer::Length> Tokenizer::match_number(MatcherKind kind) const {
  if (!helpers::is_word_boundary(prev_char_, char_at(pos_))) return std::nullopt;
  std::string_view rest = rest_of_line();
  std::optional<std::size_t> n;
  switch (kind) {
    case MatcherKind::HlCHex: n = helpers::match_hex(rest); break;
    case MatcherKind::HlCOct: n = helpers::match_octal(rest); break;
    case MatcherKind::Float: n = helpers::match_float(rest); break;
    default:
      n = helpers::match_hex(rest);
      if (!n) n = helpers::match_octal(rest);
      if (!n) n = helpers::match_decimal(rest);
      break;
  }
  if (!n || *n == 0) return std::nullopt;
  return Length{*n, *n};  // numbers are ASCII
}

// Most searches fail at once on what follows a word or a run; that test costs far less.
const firstbytes::Prefix* Tokenizer::regex_prefix(const grammar::Rule& rule) {
  if (!rule.prefix_cache) rule.prefix_cache = firstbytes::prefix_of_pattern(rule.matcher.text, rule.matcher.case_insensitive);
  return *rule.prefix_cache ? &**rule.prefix_cache : nullptr;
}

// A search decided without the engine is counted and charged as the engine's search would be,
// which needs the pattern compiled: false where it does not compile, and the engine reports it.
[[gnu::always_inline]] inline bool Tokenizer::charge_decided_search(const grammar::Rule& rule) {
  const grammar::Matcher& m = rule.matcher;
  if (!rule.regex_cache) rule.regex_cache = helpers::build_regex(RegexKey{m.text, m.case_insensitive, m.minimal});
  const CompiledRegex* re = rule.regex_cache->get();
  if (!re) return false;
  count_search(*re, highlighter_.conversion());
  spend(helpers::kFirstMatchLimit / detail_tokenizer::kWorkPerStep);
  return true;
}

std::optional<Tokenizer::Length> Tokenizer::match_regex(const grammar::Rule& rule, bool tested) {
  const grammar::Matcher& m = rule.matcher;
  if (!tested && m.text.starts_with("\\b") && !helpers::is_word_boundary(prev_char_, char_at(pos_)))
    return std::nullopt;
  if (!rule.dynamic) {
    const firstbytes::Prefix* prefix = regex_prefix(rule);
    if (!tested && prefix && !prefix->admits(rest_of_line(), &lead_memo_)) return std::nullopt;
    // Patterns whose own steps decide some searches, tested once on the way to the engine.
    if (prefix && prefix->decided_alone && !m.minimal) {
      // A pattern that is one run needs no engine on ASCII text (words, operators, spaces); it
      // is charged as a search that ends under the first match limit.
      if (prefix->whole_run) {
        firstbytes::RunMatch run = firstbytes::whole_run_match(*prefix, rest_of_line());
        if (run.decided) {
          spend(helpers::kFirstMatchLimit / detail_tokenizer::kWorkPerStep);
          if (!run.matched) return std::nullopt;
          return Length{run.length, run.length};
        }
      }
      // Likewise a word or run then a look-ahead of steps; the engine's searches of it are
      // counted as if it had run (after a number of them it runs as machine code).
      if (prefix->ahead) {
        firstbytes::RunMatch run = firstbytes::whole_ahead_match(*prefix, rest_of_line());
        if (run.decided && charge_decided_search(rule)) {
          if (!run.matched) return std::nullopt;
          if (prefix->ahead->captured_lead) {
            // The match, then the group around it, as the engine gives them.
            pending_captures_.clear();
            pending_captures_.emplace_back(line_.substr(pos_, run.length));
            pending_captures_.emplace_back(line_.substr(pos_, run.length));
          }
          return Length{run.length, run.length};
        }
      }
      // Likewise a number pattern where the digits make the outcome plain.
      if (prefix->number != firstbytes::NumberPattern::None) {
        const firstbytes::NumberMatch num = firstbytes::number_match(prefix->number, rest_of_line());
        if (num.decided && charge_decided_search(rule)) {
          if (!num.matched) return std::nullopt;
          // The match, the group around the digits, the unmatched group of '_' runs.
          const std::string_view digits = line_.substr(pos_, num.length);
          pending_captures_.clear();
          pending_captures_.emplace_back(digits);
          pending_captures_.emplace_back(digits);
          pending_captures_.emplace_back();
          return Length{num.length, num.length};
        }
      }
    }
  }
  const CompiledRegex* re;
  if (rule.dynamic) {
    // The pattern depends on the top frame's captures alone: it is made again only when they
    // change, not at every position the rule is tried.
    const std::uint64_t serial = frames_.empty() ? 0 : frames_.back().serial;
    DynamicPattern& made = dynamic_patterns_[(reinterpret_cast<std::uintptr_t>(&rule) / alignof(grammar::Rule)) %
                                             dynamic_patterns_.size()];
    if (made.rule != &rule || made.serial != serial) {
      RegexKey key{helpers::substitute(m.text, top_captures(), helpers::CaptureStep::Regex), m.case_insensitive,
                   m.minimal};
      made = DynamicPattern{&rule, serial, highlighter_.compiled_regex(key)};
    }
    re = made.re.get();
  } else {
    if (!rule.regex_cache) rule.regex_cache = helpers::build_regex(RegexKey{m.text, m.case_insensitive, m.minimal});
    re = rule.regex_cache->get();
  }
  if (!re) return std::nullopt;
  RegexSearch s =
      search(*re, rest_of_line(), has_captures(*re) ? &pending_captures_ : nullptr, highlighter_.conversion());
  spend(s.work / detail_tokenizer::kWorkPerStep);
  if (s.status == RegexSearch::Status::GaveUp) {
    spend(detail_tokenizer::kStepsPerGiveUp);
    return std::nullopt;
  }
  if (s.status == RegexSearch::Status::NoMatch) return std::nullopt;
  return with_chars(s.length);
}

const Tokenizer::Word* Tokenizer::word_at(const grammar::KeywordSettings& ks) {
  if (!ks.is_delimiter(prev_char_)) return nullptr;
  Word& w = word_;
  if (w.pos != pos_ || w.settings != &ks) {
    // The word is read and hashed in one pass: ASCII bytes that go on with it take one table
    // look-up each, a character beyond ASCII is decoded and tested.
    const char* const text = line_.data();
    const std::size_t size = line_.size();
    const std::uint8_t* const stops = ks.word_stops().data();
    std::size_t end = pos_;
    std::size_t extra = 0;  // bytes of characters beyond ASCII past their first
    std::uint64_t h = KeywordSet::kHashSeed;
    while (end < size) {
      const auto b = static_cast<unsigned char>(text[end]);
      if (!stops[b]) {
        h = KeywordSet::hash_step(h, b);
        ++end;
        continue;
      }
      if (b < 0x80) break;
      text::Decoded d = text::decode_at(line_, end);
      if (ks.is_delimiter(d.cp)) break;
      for (std::size_t k = 0; k < d.len; ++k) h = KeywordSet::hash_step(h, static_cast<unsigned char>(text[end + k]));
      end += d.len;
      extra += d.len - 1;
    }
    w.pos = pos_;
    w.settings = &ks;
    w.end = end;
    w.chars = end - pos_ - extra;
    w.hash = end == pos_ ? 0 : KeywordSet::hash_finish(h);
    w.has_lowered = false;
  }
  if (w.end == pos_) return nullptr;
  return &w;
}

std::string_view Tokenizer::lowered_word(Word& w) {
  if (!w.has_lowered) {
    std::string_view word = line_.substr(w.pos, w.end - w.pos);
    bool lower = true;
    for (const char c : word) {
      const auto b = static_cast<unsigned char>(c);
      lower &= b < 0x80 && (b < 'A' || b > 'Z');
    }
    if (lower) {
      // ASCII without capitals: the word is its own lower-case form.
      w.lowered_view = word;
      w.lowered_hash = w.hash;
    } else {
      w.lowered = text::lower(word);
      w.lowered_view = w.lowered;
      w.lowered_hash = KeywordSet::hash(w.lowered);
    }
    w.has_lowered = true;
  }
  return w.lowered_view;
}

// The bits of the group's entries whose lists hold the word at the position, with bit 64 (the
// returned flag) set when any list holds it; nothing when none does.
// Most positions fail the first tests (no word begins here, or none of the lists has a word
// that begins with these two bytes): they are made where the rules are looked at.
[[gnu::always_inline]] inline Tokenizer::ListedWord Tokenizer::listed_word(
    const grammar::RuleIndex::KeywordGroup& group) {
  if (!group.settings->is_delimiter(prev_char_)) return {false, 0};
  // The first two bytes of the word, before it is read whole.
  auto first = static_cast<unsigned char>(line_[pos_]);
  unsigned second = 0;
  if (pos_ + 1 < line_.size()) {
    auto b = static_cast<unsigned char>(line_[pos_ + 1]);
    if (b >= 0x80 || !group.ascii_delimiter(b)) second = b;
  }
  if (first < 0x80 && second < 0x80 && !group.has_pair(first, second)) return {false, 0};
  return listed_whole_word(group);
}

Tokenizer::ListedWord Tokenizer::listed_whole_word(const grammar::RuleIndex::KeywordGroup& group) {
  const grammar::KeywordSettings& ks = *group.settings;
  const Word* w = word_at(ks);
  if (!w) return {false, 0};
  ListedWord out{false, 0};
  if (group.exact->size()) {
    if (auto at = group.exact->find_key(std::string_view(line_.data() + pos_, w->end - pos_), w->hash)) {
      out.listed = true;
      out.entries |= group.exact_entries[*at];
    }
  }
  if (group.folded->size()) {
    const std::string_view lowered = lowered_word(word_);
    if (auto at = group.folded->find_key(lowered, word_.lowered_hash)) {
      out.listed = true;
      out.entries |= group.folded_entries[*at];
    }
  }
  return out;
}

std::optional<Tokenizer::Length> Tokenizer::match_keyword(const grammar::Rule& rule, const grammar::Grammar& g) {
  const Word* found = word_at(g.keyword_settings);
  if (!found) return std::nullopt;
  if (word_listed_) {
    // The loop found the word in this rule's list when it looked the word up for the group.
    word_listed_ = false;
    return Length{found->end - pos_, found->chars};
  }
  if (!rule.keyword_set_cache) rule.keyword_set_cache = highlighter_.keyword_set(g, rule.matcher.text);
  const KeywordSet& set = *rule.keyword_set_cache;
  if (set.case_sensitive) {
    if (!set.contains_key(std::string_view(line_.data() + pos_, found->end - pos_), found->hash)) return std::nullopt;
  } else {
    const std::string_view lowered = lowered_word(word_);
    if (!set.contains_key(lowered, word_.lowered_hash)) return std::nullopt;
  }
  return Length{word_.end - pos_, word_.chars};
}

std::optional<Tokenizer::Length> Tokenizer::run_matcher(const grammar::Rule& rule, const grammar::Grammar& g,
                                                        bool listed) {
  const grammar::Matcher& m = rule.matcher;
  std::string_view rest = rest_of_line();
  switch (m.kind) {
    case MatcherKind::DetectChar: {
      if (rest.empty()) return std::nullopt;
      std::optional<char32_t> want = rule.dynamic ? dynamic_char(m.char0) : std::optional<char32_t>(m.char0);
      text::Decoded d = text::decode_at(rest, 0);
      if (!want || d.cp != *want) return std::nullopt;
      return Length{d.len, 1};
    }
    case MatcherKind::Detect2Chars: {
      if (rest.empty()) return std::nullopt;
      std::optional<char32_t> a = rule.dynamic ? dynamic_char(m.char0) : std::optional<char32_t>(m.char0);
      std::optional<char32_t> b = rule.dynamic ? dynamic_char(m.char1) : std::optional<char32_t>(m.char1);
      if (!a || !b) return std::nullopt;
      text::Decoded d1 = text::decode_at(rest, 0);
      if (d1.cp != *a || d1.len >= rest.size()) return std::nullopt;
      text::Decoded d2 = text::decode_at(rest, d1.len);
      if (d2.cp != *b) return std::nullopt;
      return Length{d1.len + d2.len, 2};
    }
    case MatcherKind::AnyChar: {
      if (rest.empty()) return std::nullopt;
      text::Decoded d = text::decode_at(rest, 0);
      for (std::size_t i = 0; i < m.text.size();) {
        text::Decoded e = text::decode_at(m.text, i);
        if (e.cp == d.cp) return Length{d.len, 1};
        i += e.len;
      }
      return std::nullopt;
    }
    case MatcherKind::StringDetect:
      if (rule.dynamic) {
        std::string lit = helpers::substitute(m.text, top_captures(), helpers::CaptureStep::Text);
        return match_literal(lit, m.case_insensitive);
      }
      return match_literal(m.text, m.case_insensitive);
    case MatcherKind::WordDetect: {
      auto len = match_literal(m.text, m.case_insensitive);
      if (!len) return std::nullopt;
      if (!helpers::is_word_boundary(prev_char_, char_at(pos_))) return std::nullopt;
      char32_t last = text::last_char(rest.substr(0, len->bytes));
      if (!helpers::is_word_boundary(last, char_at(pos_ + len->bytes))) return std::nullopt;
      return len;
    }
    case MatcherKind::RegExpr:
      return match_regex(rule, listed);
    case MatcherKind::Keyword:
      return match_keyword(rule, g);
    case MatcherKind::Int:
    case MatcherKind::Float:
    case MatcherKind::HlCOct:
    case MatcherKind::HlCHex:
      return match_number(m.kind);
    case MatcherKind::HlCStringChar: {
      auto n = helpers::match_c_string_char(rest);
      if (!n) return std::nullopt;
      return with_chars(*n);
    }
    case MatcherKind::HlCChar: {
      auto n = helpers::match_c_char(rest);
      if (!n) return std::nullopt;
      return with_chars(*n);
    }
    case MatcherKind::RangeDetect: {
      if (rest.empty()) return std::nullopt;
      text::Decoded d = text::decode_at(rest, 0);
      if (d.cp != m.char0) return std::nullopt;
      std::size_t chars = 1;
      for (std::size_t i = d.len; i < rest.size();) {
        text::Decoded e = text::decode_at(rest, i);
        ++chars;
        i += e.len;
        if (e.cp == m.char1) return Length{i, chars};
      }
      return std::nullopt;
    }
    case MatcherKind::DetectSpaces: {
      std::size_t i = 0;
      while (i < rest.size() && detail_tokenizer::is_detect_space(rest[i])) ++i;
      if (i == 0) return std::nullopt;
      return Length{i, i};
    }
    case MatcherKind::DetectIdentifier: {
      if (rest.empty() || !detail_tokenizer::is_ident_start(rest[0])) return std::nullopt;
      std::size_t i = 1;
      while (i < rest.size() && detail_tokenizer::is_ident_char(rest[i])) ++i;
      return Length{i, i};
    }
    case MatcherKind::LineContinue: {
      if (rest.empty()) return std::nullopt;
      text::Decoded d = text::decode_at(rest, 0);
      if (d.cp != m.char0 || d.len != rest.size()) return std::nullopt;
      continued_ = true;
      return Length{d.len, 1};
    }
    case MatcherKind::IncludeRules:
      return std::nullopt;
  }
  return std::nullopt;
}

Tokenizer::Outcome Tokenizer::try_rule(const grammar::Rule& rule, const grammar::Grammar& g,
                                       const grammar::Context& attribute_of, std::uint32_t depth) {
  if (rule.matcher.kind != MatcherKind::IncludeRules) return attempt(rule, g, attribute_of, depth, false);
  if (!position_ok(rule)) return {};
  if (depth >= detail_tokenizer::kMaxIncludeDepth) return {};
  auto target = resolve_target(rule.matcher.include, g);
  if (!target || target->second >= target->first->contexts.size()) return {};
  const grammar::Grammar& ig = *target->first;
  const grammar::Context& ctx = ig.contexts[target->second];
  for (const grammar::Rule& r : ctx.rules) {
    Outcome o = try_rule(r, ig, ctx, depth + 1);
    if (o.kind == Outcome::Kind::NoMatch) continue;
    if (rule.matcher.include_attrib && o.kind == Outcome::Kind::Token && o.token_kind == TokenKind::Normal)
      o.token_kind = context_kind(g, attribute_of);
    return o;
  }
  return {};
}

Tokenizer::Outcome Tokenizer::attempt(const grammar::Rule& rule, const grammar::Grammar& g,
                                      const grammar::Context& attribute_of, std::uint32_t depth, bool prefiltered) {
  if (!position_ok(rule)) return {};
  if (!prefiltered && pos_ < line_.size()) {
    if (!rule.first_bytes_cache)
      rule.first_bytes_cache = firstbytes::of_matcher(rule.matcher, g.keyword_settings, rule.dynamic);
    if (!rule.first_bytes_cache->contains(static_cast<unsigned char>(line_[pos_]))) return {};
  }
  if (!spend(1)) return {};

  const std::size_t saved_pos = pos_;
  const std::size_t saved_column = column_;
  const char32_t saved_prev = prev_char_;
  pending_captures_.clear();

  std::optional<Length> len = run_matcher(rule, g, prefiltered);
  if (!len) return {};
  if (len->bytes == 0 && rule.matcher.kind == MatcherKind::RegExpr && !rule.look_ahead) return {};

  consume(len->bytes, len->chars);
  for (const grammar::Rule& child : rule.children) {
    if (try_rule(child, g, attribute_of, depth).kind != Outcome::Kind::NoMatch) break;
  }
  Outcome out;
  if (rule.attribute) {
    if (!rule.kind_cache) rule.kind_cache = helpers::kind_for(g, *rule.attribute);
    out.token_kind = *rule.kind_cache;
  } else {
    out.token_kind = context_kind(g, attribute_of);
  }
  if (rule.look_ahead) {
    pos_ = saved_pos;
    column_ = saved_column;
    prev_char_ = saved_prev;
    out.kind = Outcome::Kind::NoToken;
  } else if (pos_ == saved_pos) {
    out.kind = Outcome::Kind::NoToken;
  } else {
    out.kind = Outcome::Kind::Token;
    out.begin = saved_pos;
    out.end = pos_;
  }
  if (!rule.context.stays()) apply_switch(rule.context, g);
  if (!pending_captures_.empty()) {
    // The frame's old captures come back in exchange and are cleared: the vector's room serves
    // the next search that fills captures.
    set_top_captures(pending_captures_);
    pending_captures_.clear();
  }
  return out;
}

void Tokenizer::mark_state(LoopWatch& w, std::size_t iteration) {
  w.mark = iteration;
  w.depth = frames_.size();
  std::size_t keep = std::min(frames_.size(), LoopWatch::kWatchedFrames);
  const std::size_t base = frames_.size() - keep;
  // Marks at one position mostly see the frames of the mark before, often at a depth one more
  // or one less: a frame is kept in the slot of its place in the stack, and a slot holding the
  // serial of the frame it stands for holds that frame unchanged, so it is not copied again.
  // Serials start at 1, so a slot never filled never passes for a real frame.
  w.kept = keep;
  for (std::size_t i = base; i < base + keep; ++i) {
    const Frame& f = frames_[i];
    Frame& slot = w.top[i % LoopWatch::kWatchedFrames];
    if (slot.serial == f.serial) continue;
    slot = f;
    // Most frames have no captures: nothing to copy then.
    if (f.has_captures) w.top_captures[i % LoopWatch::kWatchedFrames] = captures_at_[i];
  }
  w.below = keep < frames_.size() ? frames_[frames_.size() - keep - 1].serial : 0;
  w.continued = continued_;
}

// Equal states for certain: a loop that changes deeper frames than the kept ones is not seen,
// and runs to the iteration limit as it would anyway.
bool Tokenizer::same_state(const LoopWatch& w) const {
  if (continued_ != w.continued || frames_.size() != w.depth) return false;
  const std::size_t keep = w.kept;
  if (keep < frames_.size() && frames_[frames_.size() - keep - 1].serial != w.below) return false;
  for (std::size_t i = frames_.size() - keep; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    const Frame& kept = w.top[i % LoopWatch::kWatchedFrames];
    // The same serial is the same frame, unchanged: nothing to compare.
    if (f.serial == kept.serial) continue;
    if (f.grammar != kept.grammar || f.context != kept.context || f.has_captures != kept.has_captures) return false;
    if (f.has_captures && captures_at_[i] != w.top_captures[i % LoopWatch::kWatchedFrames]) return false;
  }
  return true;
}

// Called at the top of every iteration of a line. While the position does not move, the
// tokenizer's state is its context stack (with captures) and the continuation flag, and each
// iteration is a function of that state: once a state comes back, the iterations cycle, and the
// iteration limit would stop them in the state the cycle has reached by then.
void Tokenizer::watch_loop(std::size_t iteration) {
  LoopWatch& w = watch_;
  if (pos_ != w.pos) {
    w.pos = pos_;
    w.since = iteration;
    w.has_mark = false;
    w.stop_at.reset();
    return;
  }
  if (w.stop_at) return;
  // Look-ahead rules that switch contexts stay a few rounds at one position; only a position
  // that holds on longer is watched.
  if (iteration - w.since < detail_tokenizer::kRoundsBeforeWatching) return;
  if (!w.has_mark) {
    w.has_mark = true;
    w.stride = 1;
    mark_state(w, iteration);
    return;
  }
  if (same_state(w)) {
    std::size_t period = iteration - w.mark;
    w.stop_at = iteration + (detail_tokenizer::kMaxIterationsPerLine - iteration) % period;
    return;
  }
  if (iteration - w.mark >= w.stride) {
    w.stride *= 2;
    mark_state(w, iteration);
  }
}

// The frame's context, or null when its index is past its definition's contexts. The address is
// compared with the end of the list (a context index is never near the size of memory), which
// saves the division that the list's size takes.
[[gnu::always_inline]] inline const grammar::Context* Tokenizer::context_at(const Frame& f) {
  const std::vector<grammar::Context>& contexts = f.grammar->contexts;
  const auto at = reinterpret_cast<std::uintptr_t>(contexts.data()) + f.context * sizeof(grammar::Context);
  if (at >= reinterpret_cast<std::uintptr_t>(contexts.data() + contexts.size())) return nullptr;
  return contexts.data() + f.context;
}

// The top frame's context and rule index in top_, looked up again only when another frame is on
// top (a serial is given once, and the stack is never empty). False, with top_ as it was, when
// the frame's context is not one of its definition's (the loop then ends the line).
[[gnu::always_inline]] inline bool Tokenizer::fresh_top() {
  const Frame& f = frames_.back();
  if (f.serial == top_.serial) return true;
  const grammar::Context* c = context_at(f);
  if (!c) return false;
  top_.serial = f.serial;
  top_.grammar = f.grammar;
  top_.context = c;
  top_.index = &rule_index(*top_.grammar, *c);
  return true;
}

// Rounds of the line loop at bytes its own matchers decide (RuleIndex::quick), one after
// another: each is the round the loop would make, with the same charges, tokens and outcome,
// but decided before it is charged and kept in locals. A match that switches contexts is
// followed by the rounds in the context then on top. It stops before a round it cannot decide
// alone (a byte that is not quick, a word that a keyword list may hold, a budget too small for
// the round's charges, the round limit, a top frame the loop cannot use), after a switch that
// runs the budget out, and at the line's end. The rounds counted so far, with those it made.
[[gnu::noinline]] std::size_t Tokenizer::quick_rounds(std::size_t iterations) {
  // Only a switch sets the budget's flag here (a round the steps left cannot pay is left to the
  // loop), and nothing called here reads the steps left: they are kept in a local.
  if (budget_.exhausted) return iterations;
  // Pointers into the line rather than offsets: fewer values to keep at hand.
  const char* p = line_.data() + pos_;
  const char* const end = line_.data() + line_.size();
  const char* made_to = line_.data() + tokens_end_;
  token::TokenView* last = token_count_ ? &views_[token_count_ - 1] : nullptr;
  std::uint64_t left = budget_.steps_left;
  // The column and the character before p too: nothing called here reads them, but the text
  // no rule matches, which takes and gives them back.
  std::size_t column = column_;
  char32_t prev = prev_char_;
  // Every round consumes text, so the token it adds ends past the one before.
  auto add_token = [&](TokenKind kind) __attribute__((always_inline)) {
    if (last && last->kind == kind) {
      last->text = std::string_view(last->text.data(), static_cast<std::size_t>(p - last->text.data()));
    } else {
      last = last ? last + 1 : views_.data();
      *last = token::TokenView{kind, std::string_view(made_to, static_cast<std::size_t>(p - made_to))};
    }
    made_to = p;
  };
  auto advance = [&](Length len) __attribute__((always_inline)) {
    p += len.bytes;
    column += len.chars;
    auto b = static_cast<unsigned char>(p[-1]);
    prev = b < 0x80 ? char32_t{b} : text::last_char(std::string_view(p - len.bytes, len.bytes));
  };
  const grammar::ContextSwitch* to_apply = nullptr;
  const grammar::Grammar* switch_grammar = nullptr;
  const grammar::RuleIndex* top_index = nullptr;
next_context:
  if (!fresh_top()) goto done;
  top_index = top_.index;
  while (p != end && iterations < detail_tokenizer::kMaxIterationsPerLine) {
    const grammar::RuleIndex& index = *top_index;
    const auto byte = static_cast<unsigned char>(*p);
    if (!index.quick[byte]) break;
    const std::uint8_t cls = index.class_of[byte];
    const grammar::RuleIndex::Slot* slot = index.slots.data() + index.offsets[cls];
    const grammar::RuleIndex::Slot* const slots_end = index.slots.data() + index.offsets[cls + 1u];
    // The round's charges: one for the round, one for each Plain entry tried.
    std::uint64_t charges = 1;
    for (; slot != slots_end; ++slot) {
      if (slot->keyword_group >= 0) {
        // The tests listed_word() makes before it reads the word.
        const grammar::RuleIndex::KeywordGroup& group = index.keyword_groups[static_cast<unsigned>(slot->keyword_group)];
        if (group.settings->is_delimiter(prev)) {
          unsigned second = 0;
          if (p + 1 != end) {
            auto b = static_cast<unsigned char>(p[1]);
            if (b >= 0x80 || !group.ascii_delimiter(b)) second = b;
          }
          if (byte >= 0x80 || second >= 0x80 || group.has_pair(byte, second)) goto done;
        }
        slot += slot->keyword_run - 1;
        continue;
      }
      ++charges;
      Length len;
      switch (slot->plain) {
        case grammar::RuleIndex::Plain::Byte:
          len = {1, 1};
          break;
        case grammar::RuleIndex::Plain::Spaces: {
          const char* q = p;
          while (q != end && detail_tokenizer::is_detect_space(*q)) ++q;
          len = {static_cast<std::size_t>(q - p), static_cast<std::size_t>(q - p)};
          break;
        }
        case grammar::RuleIndex::Plain::Identifier: {
          if (!detail_tokenizer::is_ident_start(*p)) continue;
          const char* q = p + 1;
          while (q != end && detail_tokenizer::is_ident_char(*q)) ++q;
          len = {static_cast<std::size_t>(q - p), static_cast<std::size_t>(q - p)};
          break;
        }
        default:
          len = plain_match(slot->plain, index.entries[slot->entry].rule->matcher, p, static_cast<std::size_t>(end - p));
          break;
      }
      if (len.bytes == 0) continue;
      if (left < charges) goto done;
      left -= charges;
      ++iterations;
      advance(len);
      add_token(slot->plain_kind);
      if (!slot->stays) {
        const grammar::RuleIndex::Entry& e = index.entries[slot->entry];
        to_apply = &e.rule->context;
        switch_grammar = e.grammar;
        goto switched;
      }
      goto next;
    }
    {
      // Text no rule matches, as the loop takes it.
      if (left < charges) break;
      left -= charges;
      ++iterations;
      column_ = column;
      p = unmatched_run(p, end, index, iterations, left);
      column = column_;
      prev = prev_char_;
      add_token(context_kind(*top_.grammar, *top_.context));
    }
  next:;
  }
  goto done;
switched:
  // The switch reads and changes the stack alone; a switch that runs the budget out ends the
  // line at the loop's check after this round's slots.
  apply_switch(*to_apply, *switch_grammar);
  if (!budget_.exhausted) goto next_context;
done:
  budget_.steps_left = left;
  column_ = column;
  prev_char_ = prev;
  pos_ = static_cast<std::size_t>(p - line_.data());
  token_count_ = last ? static_cast<std::size_t>(last - views_.data()) + 1 : 0;
  tokens_end_ = static_cast<std::size_t>(made_to - line_.data());
  return iterations;
}

std::vector<Token> Tokenizer::tokenize_line(std::string_view line) {
  std::vector<Token> tokens;
  for (const token::TokenView& v : line_views(line)) tokens.push_back(Token{v.kind, std::string(v.text)});
  return tokens;
}

std::span<const token::TokenView> Tokenizer::line_views(std::string_view line) {
  tokenize_spans(line);
  return {views_.data(), token_count_};
}

void Tokenizer::tokenize_spans(std::string_view line) {
  line_ = line;
  pos_ = 0;
  lead_memo_ = {};
  prev_char_ = U'\n';
  token_count_ = 0;
  tokens_end_ = 0;
  // A line gives at most one token per byte (and one when it is passed through whole).
  const std::size_t most_tokens = std::min(line.size(), detail_tokenizer::kMaxHighlightedLineBytes) + 1;
  if (views_.size() < most_tokens) views_.resize(most_tokens);
  auto top_valid = [&] {
    return !frames_.empty() && frames_.back().context < frames_.back().grammar->contexts.size();
  };
  if (!top_valid() || budget_.exhausted) {
    emit(TokenKind::Normal, line.size());
    return;
  }
  if (line.size() > detail_tokenizer::kMaxHighlightedLineBytes) {
    const Frame& f = frames_.back();
    emit(context_kind(*f.grammar, f.grammar->contexts[f.context]), line.size());
    return;
  }

  {
    const Frame& top = frames_.back();
    const grammar::Grammar& g0 = *top.grammar;
    const grammar::Context& c0 = g0.contexts[top.context];
    // The definitions outlive the stack, so these stay valid while the switch pops frames; a copy
    // would also lose the memo of where the target leads, and resolve it again on every line.
    const grammar::ContextSwitch& begin = c0.line_begin_context;
    const std::optional<grammar::ContextSwitch>& empty = c0.line_empty_context;
    if (continued_) {
      continued_ = false;
    } else {
      column_ = 0;
      std::size_t lead = 0;
      std::size_t i = 0;
      first_non_space_column_.reset();
      while (i < line.size()) {
        auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x80) {
          if (b != ' ' && (b < 9 || b > 13)) {
            first_non_space_column_ = lead;
            break;
          }
          ++lead;
          ++i;
          continue;
        }
        text::Decoded d = text::decode_at(line, i);
        if (!text::is_white_space(d.cp)) {
          first_non_space_column_ = lead;
          break;
        }
        ++lead;
        i += d.len;
      }
    }
    // The line-begin switch applies once per non-empty line.
    if (!line.empty()) {
      if (!begin.stays()) apply_switch(begin, g0);
    } else if (empty && !empty->stays()) {
      apply_switch(*empty, g0);
    }
  }

  word_.pos = static_cast<std::size_t>(-1);
  watch_.pos = static_cast<std::size_t>(-1);
  auto rest_as_context_token = [&] {
    TokenKind k = TokenKind::Normal;
    if (top_valid()) {
      const Frame& f = frames_.back();
      k = context_kind(*f.grammar, f.grammar->contexts[f.context]);
    }
    emit(k, line.size());
    pos_ = line.size();
  };

  std::size_t iterations = 0;
  while (pos_ < line.size()) {
    // A round at a new position starts the loop watch afresh; it can only stop a line at a
    // position held since an earlier round.
    if (pos_ != watch_.pos) {
      watch_.pos = pos_;
      watch_.since = iterations;
      watch_.has_mark = false;
      watch_.stop_at.reset();
      if (iterations >= detail_tokenizer::kMaxIterationsPerLine) {
        rest_as_context_token();
        break;
      }
    } else {
      // The watch's first rounds at a position and a stop already set need no call.
      if (!watch_.stop_at && iterations - watch_.since >= detail_tokenizer::kRoundsBeforeWatching)
        watch_loop(iterations);
      if (iterations >= detail_tokenizer::kMaxIterationsPerLine || (watch_.stop_at && iterations >= *watch_.stop_at)) {
        rest_as_context_token();
        break;
      }
    }
    ++iterations;
    if (!spend(1)) {
      rest_as_context_token();
      break;
    }
    // The top frame's context and rule index, looked up again only when another frame is on
    // top (a serial is given once, and the stack is never empty).
    if (frames_.back().serial != top_.serial) {
      const Frame& f = frames_.back();
      const grammar::Context* c = context_at(f);
      if (!c) {
        emit(TokenKind::Normal, line.size());
        pos_ = line.size();
        break;
      }
      top_.serial = f.serial;
      top_.grammar = f.grammar;
      top_.context = c;
      top_.index = &rule_index(*top_.grammar, *c);
    }
    const grammar::Grammar& g = *top_.grammar;
    const grammar::Context& ctx = *top_.context;

    bool matched = false;
    // Only the rules whose first-byte set admits the next byte can match here.
    const grammar::RuleIndex& index = *top_.index;
    const std::uint8_t cls = index.class_of[static_cast<unsigned char>(line[pos_])];
    // Per keyword group, once asked: which of its entries list the word here.
    std::uint8_t keyword_asked = 0;
    ListedWord keyword_seen[detail_tokenizer::kMaxKeywordGroups];
    const grammar::RuleIndex::Slot* slot = index.slots.data() + index.offsets[cls];
    const grammar::RuleIndex::Slot* const slots_end = index.slots.data() + index.offsets[cls + 1u];
    for (; slot != slots_end; ++slot) {
      if (slot->keyword_group >= 0) {
        const auto group = static_cast<unsigned>(slot->keyword_group);
        if (!((keyword_asked >> group) & 1u)) {
          keyword_seen[group] = listed_word(index.keyword_groups[group]);
          keyword_asked |= static_cast<std::uint8_t>(1u << group);
        }
        const ListedWord& seen = keyword_seen[group];
        if (!seen.listed) {
          slot += slot->keyword_run - 1;
          continue;
        }
        if (slot->keyword_bit >= 0 && !((seen.entries >> slot->keyword_bit) & 1u)) continue;
      }
      if (slot->word_start && !helpers::is_word_boundary(prev_char_, char_at(pos_))) continue;
      if (slot->prefix && !slot->prefix->admits(rest_of_line(), &lead_memo_)) continue;
      const grammar::RuleIndex::Entry& e = index.entries[slot->entry];
      if (slot->plain != grammar::RuleIndex::Plain::No) {
        // What attempt() does for these rules, without its general steps.
        if (!spend(1)) continue;
        Length len = plain_match(slot->plain, e.rule->matcher, line.data() + pos_, line.size() - pos_);
        if (len.bytes == 0) continue;
        if (slot->ahead) {
          // The text is looked at, not taken: no token, the position stays, the switch applies.
          if (!slot->stays) apply_switch(e.rule->context, *e.grammar);
          matched = true;
          break;
        }
        consume(len.bytes, len.chars);
        if (!slot->stays) {
          apply_switch(e.rule->context, *e.grammar);
          emit(slot->plain_kind, pos_);
        } else {
          emit(slot->plain_kind, pos_);
          // The rounds after it that the loop's own matchers decide (a switch they meet
          // is checked for running the budget out right below, as this round's would be).
          if (pos_ < line.size() && index.quick[static_cast<unsigned char>(line[pos_])])
            iterations = quick_rounds(iterations);
        }
        matched = true;
        break;
      }
      if (slot->guarded && !guards_pass(index, e)) continue;
      Outcome o;
      if (e.rule->matcher.kind == MatcherKind::IncludeRules) {
        o = try_rule(*e.rule, *e.grammar, *e.attribute_of, e.depth);
      } else {
        // A keyword entry with its own bit got here only with the bit set: its list holds the
        // word, and its attempt need not look the word up again.
        word_listed_ = slot->keyword_group >= 0 && slot->keyword_bit >= 0;
        o = attempt(*e.rule, *e.grammar, *e.attribute_of, e.depth, true);
        word_listed_ = false;
      }
      if (o.kind == Outcome::Kind::NoMatch) continue;
      if (o.kind == Outcome::Kind::Token) {
        if (e.normal_as && o.token_kind == TokenKind::Normal) o.token_kind = *e.normal_as;
        emit(o.token_kind, o.end);
        // The rounds after it that the loop's own matchers decide, in the context on top now.
        if (frames_.back().serial == top_.serial && pos_ < line.size() &&
            index.quick[static_cast<unsigned char>(line[pos_])])
          iterations = quick_rounds(iterations);
      }
      matched = true;
      break;
    }
    if (budget_.exhausted) {
      if (pos_ < line.size()) rest_as_context_token();
      break;
    }
    if (!matched) {
      if (ctx.fallthrough) {
        if (ctx.fallthrough_context.stays())
          apply_switch(grammar::ContextSwitch{1, std::nullopt}, g);
        else
          apply_switch(ctx.fallthrough_context, g);
      } else {
        // Text no rule matches, piece by piece; while the next piece begins with a byte that
        // no rule of the context can begin with, it goes the same way without a round of its own.
        // The budget is not run out here (checked above), so a step is paid while any is left.
        TokenKind k = context_kind(g, ctx);
        std::uint64_t left = budget_.steps_left;
        const char* p = unmatched_run(line.data() + pos_, line.data() + line.size(), index, iterations, left);
        budget_.steps_left = left;
        pos_ = static_cast<std::size_t>(p - line.data());
        emit(k, pos_);
        // The rounds after it that the loop's own matchers decide; a switch among them that
        // runs the budget out ends the line at the next round's charge, as it would here.
        if (pos_ < line.size() && index.quick[static_cast<unsigned char>(line[pos_])])
          iterations = quick_rounds(iterations);
      }
    }
  }

  if (!continued_) {
    std::size_t limit = frames_.size() + 1;
    for (std::size_t k = 0; k < limit && top_valid(); ++k) {
      const Frame& top = frames_.back();
      const grammar::Grammar* g = top.grammar;
      std::size_t ci = top.context;
      const grammar::ContextSwitch& sw = g->contexts[ci].line_end_context;
      if (sw.stays()) break;
      apply_switch(sw, *g);
      if (frames_.back().grammar == g && frames_.back().context == ci) break;
    }
  }
}

}  // namespace brenk_highlight::highlighter::tokenizer
