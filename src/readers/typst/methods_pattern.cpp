// Text patterns of the string methods: a literal text or a PCRE2 regular expression.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "readers/typst/eval_budget.hpp"
#include "readers/typst/methods.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace methods_pattern_detail {

// Limits of one search; a search that reaches one is abandoned and counts as no match. PCRE2
// applies its own limits to each start position afresh, so a search that backtracks over the
// rest of the text at every position (`(?:\w)+[^a]` on a long word) stays under them while its
// work grows with the square of the text: every search also counts the pattern items it tries,
// over all positions, through a callout before each item.
constexpr std::uint32_t kMatchLimit = 1'000'000;   // backtracking steps, as in the highlighter
constexpr std::uint32_t kDepthLimit = 100'000;     // nested backtracking points
constexpr std::uint32_t kHeapLimitKib = 64 * 1024; // backtracking memory
// Searches before the pattern is compiled to machine code: only repeated searches, or searches
// of long texts, pay for it.
constexpr std::uint32_t kJitAfterSearches = 16;
constexpr std::size_t kJitForLength = 4096;
constexpr std::size_t kJitStackMax = std::size_t{4} << 20;
// Steps an abandoned search costs besides its own: it did the work of very many searches, so
// a loop of such searches runs out of budget quickly.
constexpr std::uint64_t kAbandonedSearchSteps = std::uint64_t{1} << 20;
// Items one search may try: this many, and this many more per byte of its text (about a tenth
// of a second for a text of 100,000 bytes).
constexpr std::uint64_t kSearchItems = std::uint64_t{1} << 22;
constexpr std::uint64_t kSearchItemsPerByte = 64;
// Items tried per evaluation step they take from the read's budget, so that many searches that
// each stay under their own limit still spend it.
constexpr std::uint64_t kItemsPerStep = 4;

struct ItemCount {
  std::uint64_t tried = 0;
  std::uint64_t limit = 0;
};

int count_item(pcre2_callout_block*, void* data) {
  auto* count = static_cast<ItemCount*>(data);
  return ++count->tried > count->limit ? PCRE2_ERROR_CALLOUT : 0;
}

// Per-thread match context with the limits and a JIT stack: a read runs on one thread.
struct TypstMatchEnv {
  pcre2_match_context* ctx = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  ItemCount items;
  TypstMatchEnv() {
    ctx = pcre2_match_context_create(nullptr);
    if (!ctx) return;
    pcre2_set_callout(ctx, count_item, &items);
    pcre2_set_match_limit(ctx, kMatchLimit);
    pcre2_set_depth_limit(ctx, kDepthLimit);
    pcre2_set_heap_limit(ctx, kHeapLimitKib);
    jit_stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    if (jit_stack) pcre2_jit_stack_assign(ctx, nullptr, jit_stack);
  }
  ~TypstMatchEnv() {
    if (jit_stack) pcre2_jit_stack_free(jit_stack);
    if (ctx) pcre2_match_context_free(ctx);
  }
  TypstMatchEnv(const TypstMatchEnv&) = delete;
  TypstMatchEnv& operator=(const TypstMatchEnv&) = delete;
};

TypstMatchEnv& typst_match_env() {
  thread_local TypstMatchEnv env;
  return env;
}

}  // namespace methods_pattern_detail

struct Pattern::Impl {
  std::string literal;
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  std::uint32_t capture_count = 0;
  mutable std::uint32_t searches = 0;
  mutable bool jit_tried = false;
  // The last text checked to be UTF-8 (searches skip PCRE2's own check, which would rescan the
  // whole text at every continuation point).
  mutable const char* checked_data = nullptr;
  mutable std::size_t checked_size = 0;
  mutable bool checked_valid = false;

  bool valid_text(std::string_view text) const {
    if (text.data() != checked_data || text.size() != checked_size) {
      checked_data = text.data();
      checked_size = text.size();
      checked_valid = !brenk_base::utf8::validate(text).has_value();
    }
    return checked_valid;
  }

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }

  // Runs the expression on `subject`; true with the offsets in the match data on a match.
  bool run(std::string_view subject) const {
    using namespace methods_pattern_detail;
    if (!eval_budget::step()) return false;
    if (!jit_tried && (++searches >= kJitAfterSearches || subject.size() >= kJitForLength)) {
      jit_tried = true;
      pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // failure leaves the interpreter in charge
    }
    TypstMatchEnv& env = typst_match_env();
    env.items.tried = 0;
    env.items.limit = kSearchItems + kSearchItemsPerByte * subject.size();
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                         PCRE2_NO_UTF_CHECK, data, env.ctx);
    eval_budget::step(env.items.tried / kItemsPerStep);
    if (rc >= 0) return true;
    if (rc != PCRE2_ERROR_NOMATCH) eval_budget::step(kAbandonedSearchSteps);
    return false;
  }
};

Pattern::Pattern(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

Pattern Pattern::literal(std::string text) {
  auto impl = std::make_unique<Impl>();
  impl->literal = std::move(text);
  return Pattern(std::move(impl));
}

std::optional<Pattern> Pattern::regex(const std::string& pattern) {
  int err = 0;
  PCRE2_SIZE err_off = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_AUTO_CALLOUT, &err, &err_off, nullptr);
  if (!code) return std::nullopt;
  auto impl = std::make_unique<Impl>();
  impl->code = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &impl->capture_count);
  impl->data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!impl->data) return std::nullopt;
  return Pattern(std::move(impl));
}

std::optional<Pattern> Pattern::from_args(const Args& args) {
  for (const Arg& a : args) {
    if (a.name) continue;
    if (const auto* r = a.value.get<Regex>()) return regex(r->pattern);
    return literal(Value::as_text(a.value));
  }
  return std::nullopt;
}

bool Pattern::is_regex() const { return impl_->code != nullptr; }

std::optional<std::pair<std::size_t, std::size_t>> Pattern::find(std::string_view text, std::size_t from) const {
  if (from > text.size() || !brenk_base::utf8::is_boundary(text, from)) return std::nullopt;
  if (!impl_->code) {
    if (impl_->literal.empty() || !eval_budget::step()) return std::nullopt;
    std::size_t at = text.find(impl_->literal, from);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{at, at + impl_->literal.size()};
  }
  if (!impl_->valid_text(text)) return std::nullopt;
  // The expression sees only the text from `from` on.
  if (!impl_->run(text.substr(from))) return std::nullopt;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  std::size_t start = from + ov[0];
  std::size_t end = from + ov[1];
  if (end < start) end = start;  // \K in a look-ahead can end a match before its start
  return std::pair{start, end};
}

std::vector<Value> Pattern::captures(std::string_view text, std::size_t start, std::size_t) const {
  std::vector<Value> out;
  if (!impl_->code || impl_->capture_count == 0) return out;
  out.resize(impl_->capture_count);
  if (start > text.size() || !brenk_base::utf8::is_boundary(text, start) || !impl_->valid_text(text)) return out;
  std::string_view subject = text.substr(start);
  if (!impl_->run(subject)) return out;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->data);
  std::uint32_t pairs = pcre2_get_ovector_count(impl_->data);
  for (std::uint32_t g = 1; g <= impl_->capture_count && g < pairs; ++g) {
    if (ov[2 * g] == PCRE2_UNSET || ov[2 * g + 1] < ov[2 * g]) continue;
    out[g - 1] = Value::text(std::string(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])));
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> all_matches(std::string_view text, const Pattern& pattern,
                                                             std::size_t limit) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t from = 0;
  while (out.size() < limit) {
    auto m = pattern.find(text, from);
    if (!m) break;
    out.push_back(*m);
    from = m->second;
    if (m->first == m->second) {
      ++from;  // past an empty match; not on a character boundary, the search ends there
      if (from > text.size() || !brenk_base::utf8::is_boundary(text, from)) break;
    }
  }
  return out;
}

}  // namespace brenk_readers::typst
