#include "highlight/highlighter.hpp"

#include "highlight/highlighter/tokenizer.hpp"
#include "highlight/text.hpp"

namespace brenk_highlight::highlighter {

namespace detail_highlighter {

// Steps are loop iterations and rule attempts that pass the prefilter; ordinary code needs a
// few dozen per byte.
constexpr std::uint64_t kBaseSteps = 1u << 24;
constexpr std::uint64_t kStepsPerByte = 512;
// Wall-clock allowance for all highlighting of one conversion: a floor plus a rate far below
// what ordinary code needs, so only pathological input ever meets it.
constexpr std::chrono::milliseconds kBaseTime{750};
constexpr std::uint64_t kMillisPerMiB = 750;
// Dynamic rules compile patterns made from the code itself; past this many the cache stops
// growing (later patterns are compiled per use) so that hostile code cannot fill memory.
constexpr std::size_t kMaxCachedPatterns = 4096;

}  // namespace detail_highlighter

bool KeywordSet::contains(std::string_view word) const {
  if (case_sensitive) return words.find(word) != words.end();
  bool needs_lower = false;
  for (unsigned char c : word) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) {
      needs_lower = true;
      break;
    }
  }
  if (!needs_lower) return words.find(word) != words.end();
  return words.find(text::lower(word)) != words.end();
}

bool Highlighter::out_of_time() {
  if (timed_out_) return true;
  if (!call_started_) return false;
  auto allowed = detail_highlighter::kBaseTime +
                 std::chrono::milliseconds(detail_highlighter::kMillisPerMiB * code_bytes_ / (1u << 20));
  if (spent_ + (std::chrono::steady_clock::now() - *call_started_) > allowed) timed_out_ = true;
  return timed_out_;
}

std::optional<std::vector<SourceLine>> Highlighter::highlight(std::string_view language, std::string_view code) {
  grammar::GrammarPtr g = registry_.resolve(language);
  if (!g) return std::nullopt;
  return highlight_with(*g, code);
}

std::vector<SourceLine> Highlighter::highlight_with(const grammar::Grammar& g, std::string_view code) {
  // Only time spent highlighting counts, not the rest of the conversion between calls.
  call_started_ = std::chrono::steady_clock::now();
  code_bytes_ += code.size();

  WorkBudget budget;
  budget.steps_left = detail_highlighter::kBaseSteps + detail_highlighter::kStepsPerByte * code.size();
  // The pattern engine trusts its subjects to be UTF-8; text that is not stays unhighlighted.
  budget.exhausted = out_of_time() || !text::is_valid_utf8(code);
  tokenizer::Tokenizer tk(*this, g, budget);

  std::vector<SourceLine> lines;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t nl = code.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? code.size() : nl;
    lines.push_back(tk.tokenize_line(code.substr(start, end - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  spent_ += std::chrono::steady_clock::now() - *call_started_;
  call_started_.reset();
  return lines;
}

std::shared_ptr<const KeywordSet> Highlighter::keyword_set(const grammar::Grammar& grammar, std::string_view list) {
  if (auto it = keyword_sets_.find(grammar.name); it != keyword_sets_.end()) {
    if (auto jt = it->second.find(list); jt != it->second.end()) return jt->second;
  }
  auto set = std::make_shared<KeywordSet>();
  set->case_sensitive = grammar.keyword_settings.case_sensitive;
  std::set<std::pair<std::string, std::string>> visited;
  collect_words(grammar, list, set->case_sensitive, set->words, visited);
  keyword_sets_[grammar.name].insert_or_assign(std::string(list), set);
  return set;
}

void Highlighter::collect_words(const grammar::Grammar& grammar, std::string_view list, bool case_sensitive,
                                std::set<std::string, std::less<>>& words,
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
    } else if (grammar::GrammarPtr other = registry_.resolve_reference(inc.definition)) {
      collect_words(*other, inc.included_list, case_sensitive, words, visited);
    }
  }
}

std::shared_ptr<const CompiledRegex> Highlighter::compiled_regex(const RegexKey& key) {
  if (auto it = compiled_patterns_.find(key); it != compiled_patterns_.end()) return it->second;
  auto re = helpers::build_regex(key);
  if (compiled_patterns_.size() < detail_highlighter::kMaxCachedPatterns) compiled_patterns_.emplace(key, re);
  return re;
}

}  // namespace brenk_highlight::highlighter
