#include "highlight/highlighter.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "highlight/highlighter/tokenizer.hpp"
#include "highlight/text.hpp"
#include "base/text/utf8.hpp"

namespace brenk_highlight::highlighter {

namespace detail_highlighter {

// Steps are loop iterations, rule attempts that pass the prefilter and a quarter of the match
// limits a pattern search ran under; ordinary code needs one to ten per byte.
constexpr std::uint64_t kBaseSteps = std::uint64_t{1} << 22;
constexpr std::uint64_t kStepsPerByte = 64;
// Dynamic rules compile patterns made from the code itself; past this many the cache stops
// growing (later patterns are compiled per use) so that hostile code cannot fill memory.
constexpr std::size_t kMaxCachedPatterns = 4096;
// Prepared definitions kept between conversions: one per conversion that ran at the same time,
// up to this many; a highlighter finding none prepares its own.
constexpr std::size_t kMaxIdlePrepared = 4;
// Answers to language names a kept registry may carry into the next conversion.
constexpr std::size_t kMaxKeptNames = 256;

std::mutex& idle_mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::unique_ptr<Prepared>>& idle_prepared() {
  static std::vector<std::unique_ptr<Prepared>> idle;
  return idle;
}
std::atomic<std::uint64_t> conversions{0};

// The first line feed at or after i, or the end of the text. Lines of code are short: a call of
// the library's search per line costs more than the search.
std::size_t next_line_feed(std::string_view code, std::size_t i) {
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (; i + 16 <= code.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code.data() + i));
    if (auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed))))
      return i + static_cast<std::size_t>(__builtin_ctz(m));
  }
#endif
  while (i < code.size() && code[i] != '\n') ++i;
  return i;
}

}  // namespace detail_highlighter

std::uint64_t KeywordSet::hash(std::string_view word) {
  std::uint64_t h = kHashSeed;
  for (unsigned char c : word) h = hash_step(h, c);
  return hash_finish(h);
}

std::size_t KeywordSet::insert(std::string word) {
  std::uint64_t h = hash(word);
  if (auto at = find_key(word, h)) return *at;
  if ((words_.size() + 1) * 2 > slots_.size()) grow();
  std::size_t mask = slots_.size() - 1;
  std::size_t i = h & mask;
  while (slots_[i]) i = (i + 1) & mask;
  lengths_ |= std::uint64_t{1} << std::min<std::size_t>(word.size(), 63);
  words_.push_back(std::move(word));
  hashes_.push_back(h);
  slots_[i] = static_cast<std::uint32_t>(words_.size());
  return words_.size() - 1;
}

void KeywordSet::grow() {
  std::vector<std::uint32_t> slots(slots_.empty() ? 16 : slots_.size() * 2, 0);
  std::size_t mask = slots.size() - 1;
  for (std::size_t w = 0; w < words_.size(); ++w) {
    std::size_t i = hashes_[w] & mask;
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = static_cast<std::uint32_t>(w + 1);
  }
  slots_ = std::move(slots);
}

std::optional<std::size_t> KeywordSet::find_key(std::string_view key, std::uint64_t key_hash) const {
  if (!((lengths_ >> std::min<std::size_t>(key.size(), 63)) & 1u)) return std::nullopt;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key_hash & mask; slots_[i]; i = (i + 1) & mask) {
    std::uint32_t w = slots_[i] - 1;
    if (hashes_[w] == key_hash && words_[w] == key) return w;
  }
  return std::nullopt;
}

bool KeywordSet::contains(std::string_view word) const {
  if (case_sensitive) return contains_key(word, hash(word));
  std::string key = text::lower(word);
  return contains_key(key, hash(key));
}

Highlighter::Highlighter()
    : conversion_(detail_highlighter::conversions.fetch_add(1, std::memory_order_relaxed) + 1),
      budget_{detail_highlighter::kBaseSteps, false},
      steps_granted_(detail_highlighter::kBaseSteps) {
  {
    std::lock_guard<std::mutex> lock(detail_highlighter::idle_mutex());
    auto& idle = detail_highlighter::idle_prepared();
    if (!idle.empty()) {
      prepared_ = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!prepared_) prepared_ = std::make_unique<Prepared>();
}

Highlighter::~Highlighter() {
  if (reusable_) keep(std::move(prepared_));
}

void Highlighter::keep(std::unique_ptr<Prepared> prepared) {
  // Patterns made from the code itself serve this conversion only: a later one starts with an
  // empty cache, as its room for them must not depend on what ran before.
  prepared->compiled_patterns.clear();
  prepared->registry.forget_names(detail_highlighter::kMaxKeptNames);
  std::lock_guard<std::mutex> lock(detail_highlighter::idle_mutex());
  auto& idle = detail_highlighter::idle_prepared();
  if (idle.size() < detail_highlighter::kMaxIdlePrepared) idle.push_back(std::move(prepared));
}

std::optional<std::vector<SourceLine>> Highlighter::highlight(std::string_view language, std::string_view code) {
  grammar::GrammarPtr g = prepared_->registry.resolve(language);
  if (!g) return std::nullopt;
  std::vector<SourceLine> lines;
  tokenize(*g, code, [&](std::span<const token::TokenView> views) {
    SourceLine& tokens = lines.emplace_back();
    tokens.reserve(views.size());
    for (const token::TokenView& v : views) tokens.push_back(token::Token{v.kind, std::string(v.text)});
  });
  return lines;
}

std::vector<SourceLine> Highlighter::highlight_with(const grammar::Grammar& g, std::string_view code) {
  std::vector<SourceLine> lines;
  highlight_lines_with(g, code, [&](std::span<const token::TokenView> views) {
    SourceLine& tokens = lines.emplace_back();
    tokens.reserve(views.size());
    for (const token::TokenView& v : views) tokens.push_back(token::Token{v.kind, std::string(v.text)});
  });
  return lines;
}

bool Highlighter::highlight_lines(std::string_view language, std::string_view code, const LineSink& line) {
  grammar::GrammarPtr g = prepared_->registry.resolve(language);
  if (!g) return false;
  tokenize(*g, code, line);
  return true;
}

void Highlighter::highlight_lines_with(const grammar::Grammar& g, std::string_view code, const LineSink& line) {
  if (reusable_) {
    // Keyword sets are kept by definition name, and a definition from outside may share its name
    // with a built-in one: from here on this highlighter works on its own, fresh, and keeps it.
    reusable_ = false;
    keep(std::move(prepared_));
    prepared_ = std::make_unique<Prepared>();
  }
  tokenize(g, code, line);
}

void Highlighter::tokenize(const grammar::Grammar& g, std::string_view code, const LineSink& line) {
  std::uint64_t grant = detail_highlighter::kStepsPerByte * code.size();
  budget_.steps_left += grant;
  steps_granted_ += grant;
  budget_.exhausted = false;
  // The pattern engine trusts its subjects to be UTF-8; text that is not stays unhighlighted.
  const bool plain = !brenk_base::utf8::is_valid(code);

  tokenizer::Tokenizer tk(*this, g, budget_);
  // The lines as text::each_line gives them: a last line feed starts no line.
  for (std::size_t start = 0; start < code.size();) {
    const std::size_t end = detail_highlighter::next_line_feed(code, start);
    const std::string_view text = code.substr(start, end - start);
    if (plain) {
      token::TokenView whole{token::TokenKind::Normal, text};
      line(std::span<const token::TokenView>(&whole, text.empty() ? 0 : 1));
    } else {
      line(tk.line_views(text));
    }
    start = end + 1;
  }
}

std::shared_ptr<const KeywordSet> Highlighter::keyword_set(const grammar::Grammar& grammar, std::string_view list) {
  auto& keyword_sets = prepared_->keyword_sets;
  if (auto it = keyword_sets.find(grammar.name); it != keyword_sets.end()) {
    if (auto jt = it->second.find(list); jt != it->second.end()) return jt->second;
  }
  auto set = std::make_shared<KeywordSet>();
  set->case_sensitive = grammar.keyword_settings.case_sensitive;
  std::set<std::pair<std::string, std::string>> visited;
  collect_words(grammar, list, set->case_sensitive, *set, visited);
  keyword_sets[grammar.name].insert_or_assign(std::string(list), set);
  return set;
}

void Highlighter::collect_words(const grammar::Grammar& grammar, std::string_view list, bool case_sensitive,
                                KeywordSet& words,
                                std::set<std::pair<std::string, std::string>>& visited) {
  if (!visited.emplace(grammar.name, std::string(list)).second) return;
  if (auto it = grammar.keyword_lists.find(list); it != grammar.keyword_lists.end()) {
    for (const std::string& w : it->second) {
      if (w.empty()) continue;
      words.insert(case_sensitive ? w : text::lower(w));
    }
  }
  for (const grammar::KeywordInclude& inc : grammar.keyword_includes) {
    if (inc.list != list) continue;
    if (inc.definition == grammar.name) {
      collect_words(grammar, inc.included_list, case_sensitive, words, visited);
    } else if (grammar::GrammarPtr other = prepared_->registry.resolve_reference(inc.definition)) {
      collect_words(*other, inc.included_list, case_sensitive, words, visited);
    }
  }
}

std::shared_ptr<const CompiledRegex> Highlighter::compiled_regex(const RegexKey& key) {
  auto& compiled = prepared_->compiled_patterns;
  if (auto it = compiled.find(key); it != compiled.end()) return it->second;
  auto re = helpers::build_regex(key);
  if (compiled.size() < detail_highlighter::kMaxCachedPatterns) compiled.emplace(key, re);
  return re;
}

}  // namespace brenk_highlight::highlighter
