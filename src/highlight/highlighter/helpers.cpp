#define PCRE2_CODE_UNIT_WIDTH 8
#include "highlight/highlighter/helpers.hpp"

#include <pcre2.h>

#include <algorithm>

#include "highlight/text.hpp"

namespace brenk_highlight::highlighter {

namespace detail_helpers {

constexpr std::uint32_t kJitAfterSearches = 16;     // JIT only pays off for patterns used often
// ... or for a pattern one of whose searches outgrew this match limit in the interpreter.
constexpr std::uint32_t kMaxInterpretedLimit = 4096;
constexpr std::size_t kJitStackMax = 4u << 20;      // room for deep backtracking in JIT code
constexpr std::uint32_t kHeapLimitKib = 64 * 1024;  // backtracking memory of one search

// Per-thread match context and JIT stack: a conversion runs on one thread.
struct MatchEnv {
  pcre2_match_context* ctx = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  std::uint32_t limit = 0;  // the match limit set in ctx
  MatchEnv() {
    ctx = pcre2_match_context_create(nullptr);
    if (ctx) {
      pcre2_set_heap_limit(ctx, kHeapLimitKib);
      jit_stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
      if (jit_stack) pcre2_jit_stack_assign(ctx, nullptr, jit_stack);
    }
  }
  ~MatchEnv() {
    if (jit_stack) pcre2_jit_stack_free(jit_stack);
    if (ctx) pcre2_match_context_free(ctx);
  }
  MatchEnv(const MatchEnv&) = delete;
  MatchEnv& operator=(const MatchEnv&) = delete;
};

MatchEnv& match_env() {
  thread_local MatchEnv env;
  return env;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace detail_helpers

struct CompiledRegex {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  std::uint32_t capture_count = 0;
  // The engine's match limits count work differently in machine code, so whether a search
  // runs there must follow from the searches of this conversion alone: a pattern kept from an
  // earlier conversion keeps its machine code but uses it only once this conversion's count
  // reaches the same mark (until then its searches go to the interpreter, told not to use it).
  mutable std::uint64_t conversion = 0;  // whose searches `searches` counts
  mutable std::uint32_t searches = 0;
  mutable bool jit_tried = false;
  mutable bool jit_compiled = false;
  mutable bool jit_ready = false;  // searched as machine code, without the generic entry's checks

  CompiledRegex() = default;
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;
  ~CompiledRegex() {
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }
};

bool has_captures(const CompiledRegex& re) { return re.capture_count > 0; }

namespace detail_helpers {

// The rest of this conversion's searches of `re` run as machine code, when it compiles to it.
void to_machine_code(const CompiledRegex& re) {
  if (!re.jit_tried) {
    re.jit_tried = true;
    // Failure leaves the interpreter in charge.
    re.jit_compiled = pcre2_jit_compile(re.code, PCRE2_JIT_COMPLETE) == 0;
  }
  re.jit_ready = re.jit_compiled;
  re.searches = kJitAfterSearches;
}

}  // namespace detail_helpers

// A search runs under a small match limit first and again under one sixteen times larger each
// time it reaches the limit, up to the largest. The limits it was given are the work it is
// charged: within sixteen times what it did, and nearly every search of ordinary code ends
// under the first.
void count_search(const CompiledRegex& re, std::uint64_t conversion) {
  if (re.conversion != conversion) {
    re.conversion = conversion;
    re.searches = 0;
    re.jit_ready = false;
  }
  if (re.searches < detail_helpers::kJitAfterSearches && ++re.searches == detail_helpers::kJitAfterSearches)
    detail_helpers::to_machine_code(re);
}

RegexSearch search(const CompiledRegex& re, std::string_view subject, std::vector<std::string>* captures,
                   std::uint64_t conversion) {
  count_search(re, conversion);
  detail_helpers::MatchEnv& env = detail_helpers::match_env();
  RegexSearch out;
  int rc = PCRE2_ERROR_MATCHLIMIT;
  for (std::uint32_t limit = helpers::kFirstMatchLimit; rc == PCRE2_ERROR_MATCHLIMIT;) {
    if (env.limit != limit) {
      pcre2_set_match_limit(env.ctx, limit);
      env.limit = limit;
    }
    out.work += limit;
    if (!re.jit_ready) out.interpreted += limit;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    rc = re.jit_ready ? pcre2_jit_match(re.code, text, subject.size(), 0, PCRE2_NO_UTF_CHECK, re.data, env.ctx)
                      : pcre2_match(re.code, text, subject.size(), 0, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, re.data,
                                  env.ctx);
    if (limit == helpers::kBacktrackLimit) break;
    // A search that looks far ahead (to the end of a long line, say) costs the interpreter
    // several times what it costs machine code: once one has outgrown the interpreter's share,
    // it and the rest of this conversion's searches of the pattern go on in machine code.
    if (rc == PCRE2_ERROR_MATCHLIMIT && !re.jit_ready && limit >= detail_helpers::kMaxInterpretedLimit)
      detail_helpers::to_machine_code(re);
    limit = std::min(limit * helpers::kMatchLimitGrowth, helpers::kBacktrackLimit);
  }
  if (rc == PCRE2_ERROR_NOMATCH) return out;
  if (rc < 0) {
    out.status = RegexSearch::Status::GaveUp;
    return out;
  }
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(re.data);
  out.status = RegexSearch::Status::Match;
  out.length = ov[1] - ov[0];
  if (captures && re.capture_count > 0) {
    captures->clear();
    for (std::uint32_t g = 0; g <= re.capture_count; ++g) {
      if (static_cast<int>(g) >= rc || ov[2 * g] == PCRE2_UNSET) {
        captures->emplace_back();
      } else {
        captures->emplace_back(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
      }
    }
  }
  return out;
}

namespace helpers {

std::shared_ptr<const CompiledRegex> build_regex(const RegexKey& key) {
  std::string pat;
  pat.reserve(key.pattern.size() + 16);
  if (key.case_insensitive) pat += "(?i)";
  if (key.minimal) pat += "(?U)";
  pat += "\\A(?:";
  pat += key.pattern;
  pat += ")";
  int err = 0;
  PCRE2_SIZE err_off = 0;
  // Start-up optimisations would scan the whole rest of the line for a required character
  // before every anchored search, which makes long lines quadratic.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pat.data()), pat.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_NO_START_OPTIMIZE, &err, &err_off, nullptr);
  if (!code) return nullptr;
  auto re = std::make_shared<CompiledRegex>();
  re->code = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &re->capture_count);
  re->data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (!re->data) return nullptr;
  return re;
}

std::string substitute(std::string_view tmpl, const std::vector<std::string>* captures, CaptureStep step) {
  std::string out;
  out.reserve(tmpl.size());
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c == '%' && i + 1 < tmpl.size() && detail_helpers::is_ascii_digit(tmpl[i + 1])) {
      std::size_t n = static_cast<std::size_t>(tmpl[i + 1] - '0');
      ++i;
      if (!captures || n >= captures->size()) continue;
      const std::string& cap = (*captures)[n];
      if (step == CaptureStep::Text) {
        out += cap;
      } else {
        for (char d : cap) {
          switch (d) {
            case '\\': case '^': case '$': case '.': case '|': case '?': case '*':
            case '+': case '(': case ')': case '[': case ']': case '{': case '}':
              out += '\\';
              break;
            default:
              break;
          }
          out += d;
        }
      }
      continue;
    }
    out += c;
  }
  return out;
}

std::optional<std::size_t> match_decimal(std::string_view r) {
  std::size_t i = 0;
  if (i < r.size() && r[i] == '-') ++i;
  std::size_t d = i;
  while (i < r.size() && detail_helpers::is_ascii_digit(r[i])) ++i;
  if (i == d) return std::nullopt;
  return i;
}

std::optional<std::size_t> match_octal(std::string_view r) {
  std::size_t i = 0;
  if (i < r.size() && r[i] == '-') ++i;
  if (i >= r.size() || r[i] != '0') return std::nullopt;
  ++i;
  std::size_t d = i;
  while (i < r.size() && r[i] >= '0' && r[i] <= '7') ++i;
  if (i == d) return std::nullopt;
  return i;
}

std::optional<std::size_t> match_hex(std::string_view r) {
  std::size_t i = 0;
  if (i < r.size() && r[i] == '-') ++i;
  if (i + 1 >= r.size() || r[i] != '0' || (r[i + 1] != 'x' && r[i + 1] != 'X')) return std::nullopt;
  i += 2;
  std::size_t d = i;
  while (i < r.size() && detail_helpers::is_hex_digit(r[i])) ++i;
  if (i == d) return std::nullopt;
  return i;
}

std::optional<std::size_t> match_float(std::string_view r) {
  using detail_helpers::is_ascii_digit;
  std::size_t i = 0;
  if (i < r.size() && (r[i] == '-' || r[i] == '+')) ++i;
  std::size_t int_start = i;
  while (i < r.size() && is_ascii_digit(r[i])) ++i;
  bool has_int = i > int_start;
  bool has_dot = false;
  if (i < r.size() && r[i] == '.') {
    has_dot = true;
    ++i;
  }
  std::size_t frac_start = i;
  while (i < r.size() && is_ascii_digit(r[i])) ++i;
  bool has_frac = i > frac_start;
  bool has_exp = false;
  if (i < r.size() && (r[i] == 'e' || r[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < r.size() && (r[j] == '-' || r[j] == '+')) ++j;
    std::size_t ed = j;
    while (j < r.size() && is_ascii_digit(r[j])) ++j;
    if (j > ed) {
      has_exp = true;
      i = j;
    }
  }
  if (i < r.size() && r[i] == '.') return std::nullopt;
  bool ok;
  if (has_int) {
    ok = (has_exp && !has_dot) || (has_dot && (has_frac || !has_exp));
  } else {
    ok = has_dot && has_frac;
  }
  if (!ok) return std::nullopt;
  return i;
}

std::optional<std::size_t> match_c_string_char(std::string_view r) {
  if (r.size() < 2 || r[0] != '\\') return std::nullopt;
  char c = r[1];
  switch (c) {
    case 'a': case 'b': case 'e': case 'f': case 'n': case 'r': case 't': case 'v':
    case '"': case '\'': case '?': case '\\':
      return 2;
    case 'x': case 'X': {
      std::size_t i = 2;
      while (i < r.size() && detail_helpers::is_hex_digit(r[i])) ++i;
      if (i == 2) return std::nullopt;
      return i;
    }
    case '0': {
      std::size_t i = 2;
      while (i < r.size() && r[i] >= '0' && r[i] <= '7') ++i;
      return i;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::size_t> match_c_char(std::string_view r) {
  if (r.empty() || r[0] != '\'') return std::nullopt;
  std::size_t i = 1;
  if (auto esc = match_c_string_char(r.substr(1))) {
    i += *esc;
  } else {
    if (i >= r.size() || r[i] == '\'' || r[i] == '\\') return std::nullopt;
    i += text::decode_at(r, i).len;
  }
  if (i >= r.size() || r[i] != '\'') return std::nullopt;
  return i + 1;
}

bool is_word_boundary(char32_t a, char32_t b) { return text::is_word_char(a) != text::is_word_char(b); }

token::TokenKind kind_for(const grammar::Grammar& g, std::string_view name) {
  auto it = g.item_data.find(name);
  return it == g.item_data.end() ? token::TokenKind::Normal : it->second;
}

std::vector<token::Token> plain_line(std::string_view line) {
  std::vector<token::Token> out;
  if (!line.empty()) out.push_back({token::TokenKind::Normal, std::string(line)});
  return out;
}

std::vector<token::Token> normalize(std::vector<token::Token> tokens) {
  std::vector<token::Token> out;
  out.reserve(tokens.size());
  for (token::Token& t : tokens) {
    if (t.text.empty()) continue;
    if (!out.empty() && out.back().kind == t.kind) {
      out.back().text += t.text;
    } else {
      out.push_back(std::move(t));
    }
  }
  return out;
}

}  // namespace helpers
}  // namespace brenk_highlight::highlighter
