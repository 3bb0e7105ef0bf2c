#include "highlight/highlighter/tokenizer.hpp"

#include "highlight/firstbytes.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/highlighter/helpers.hpp"
#include "highlight/text.hpp"

namespace brenk_highlight::highlighter::tokenizer {

namespace detail_tokenizer {

constexpr std::size_t kMaxIterationsPerLine = 100'000;  // rules that never advance end here
constexpr int kMaxIncludeDepth = 100;                   // IncludeRules cycles end here
constexpr std::uint64_t kStepsPerGiveUp = 100'000;      // a search that hit the backtracking limit
constexpr std::uint32_t kStepsBetweenClockChecks = 4096;
// Patterns that look far ahead make a line's cost grow with its square; longer lines (minified
// bundles, generated data) are passed through as one token of the current context.
constexpr std::size_t kMaxHighlightedLineBytes = 16 * 1024;

bool is_detect_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

}  // namespace detail_tokenizer

using grammar::MatcherKind;
using token::Token;
using token::TokenKind;

Tokenizer::Tokenizer(Highlighter& highlighter, const grammar::Grammar& grammar, WorkBudget& budget)
    : highlighter_(highlighter), budget_(budget) {
  frames_.push_back(Frame{{}, &grammar, 0});
}

bool Tokenizer::spend(std::uint64_t steps) {
  if (budget_.exhausted) return false;
  if (budget_.steps_left < steps) {
    budget_.exhausted = true;
    return false;
  }
  budget_.steps_left -= steps;
  if (++clock_countdown_ >= detail_tokenizer::kStepsBetweenClockChecks) {
    clock_countdown_ = 0;
    if (highlighter_.out_of_time()) {
      budget_.exhausted = true;
      return false;
    }
  }
  return true;
}

char32_t Tokenizer::char_at(std::size_t pos) const {
  if (pos >= line_.size()) return U'\n';
  return text::decode_at(line_, pos).cp;
}

Tokenizer::Length Tokenizer::with_chars(std::size_t bytes) const {
  std::size_t chars = 0;
  for (std::size_t i = pos_; i < pos_ + bytes; ++i)
    if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) ++chars;
  return {bytes, chars};
}

std::string Tokenizer::consume(std::size_t bytes, std::size_t chars) {
  std::string out(line_.substr(pos_, bytes));
  pos_ += bytes;
  column_ += chars;
  if (!out.empty()) prev_char_ = text::last_char(out);
  return out;
}

const std::vector<std::string>* Tokenizer::top_captures() const {
  if (frames_.empty()) return nullptr;
  return &frames_.back().captures;
}

std::optional<char32_t> Tokenizer::dynamic_char(char32_t c) const {
  if (c < '0' || c > '9') return c;
  const std::vector<std::string>* caps = top_captures();
  std::size_t n = c - '0';
  if (!caps || n >= caps->size() || (*caps)[n].empty()) return std::nullopt;
  return text::decode_at((*caps)[n], 0).cp;
}

namespace detail_tokenizer {

const grammar::RuleIndex& rule_index(const grammar::Grammar& g, const grammar::Context& ctx) {
  if (!ctx.rule_index_cache) {
    auto idx = std::make_shared<grammar::RuleIndex>();
    std::vector<const firstbytes::FirstBytes*> sets;
    firstbytes::FirstBytes full = firstbytes::FirstBytes::full();
    for (const grammar::Rule& r : ctx.rules) {
      if (r.matcher.kind == grammar::MatcherKind::IncludeRules) {
        sets.push_back(&full);
        continue;
      }
      if (!r.first_bytes_cache) r.first_bytes_cache = firstbytes::of_matcher(r.matcher, g.keyword_settings, r.dynamic);
      sets.push_back(&*r.first_bytes_cache);
    }
    for (unsigned b = 0; b < 256; ++b) {
      idx->offsets[b] = static_cast<std::uint32_t>(idx->rules.size());
      for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i]->contains(static_cast<unsigned char>(b))) idx->rules.push_back(static_cast<std::uint32_t>(i));
    }
    idx->offsets[256] = static_cast<std::uint32_t>(idx->rules.size());
    ctx.rule_index_cache = std::move(idx);
  }
  return *ctx.rule_index_cache;
}

}  // namespace detail_tokenizer

token::TokenKind Tokenizer::context_kind(const grammar::Grammar& g, const grammar::Context& c) {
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

void Tokenizer::apply_switch(const grammar::ContextSwitch& sw, const grammar::Grammar& g) {
  for (std::uint32_t k = 0; k < sw.pops && frames_.size() > 1; ++k) {
    frames_.pop_back();
    ++stack_version_;
  }
  if (sw.target) {
    if (auto r = resolve_target(*sw.target, g)) {
      frames_.push_back(Frame{{}, r->first, r->second});
      ++stack_version_;
    }
  }
}

std::optional<Tokenizer::Length> Tokenizer::match_literal(std::string_view lit, bool case_insensitive) const {
  if (lit.empty()) return std::nullopt;
  std::string_view rest = line_.substr(pos_);
  if (!case_insensitive) {
    if (!rest.starts_with(lit)) return std::nullopt;
    return with_chars(lit.size());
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
  std::string_view rest = line_.substr(pos_);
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

std::optional<Tokenizer::Length> Tokenizer::match_regex(const grammar::Rule& rule) {
  const grammar::Matcher& m = rule.matcher;
  std::string_view rest = line_.substr(pos_);
  if (m.text.starts_with("\\b") && !helpers::is_word_boundary(prev_char_, char_at(pos_))) return std::nullopt;
  std::shared_ptr<const CompiledRegex> re;
  if (rule.dynamic) {
    RegexKey key{helpers::substitute(m.text, top_captures(), helpers::CaptureStep::Regex), m.case_insensitive,
                 m.minimal};
    re = highlighter_.compiled_regex(key);
  } else {
    if (!rule.regex_cache) rule.regex_cache = helpers::build_regex(RegexKey{m.text, m.case_insensitive, m.minimal});
    re = *rule.regex_cache;
  }
  if (!re) return std::nullopt;
  RegexSearch s = search(*re, rest, has_captures(*re) ? &pending_captures_ : nullptr);
  if (s.status == RegexSearch::Status::GaveUp) {
    spend(detail_tokenizer::kStepsPerGiveUp);
    return std::nullopt;
  }
  if (s.status == RegexSearch::Status::NoMatch) return std::nullopt;
  return with_chars(s.length);
}

std::optional<Tokenizer::Length> Tokenizer::match_keyword(const grammar::Rule& rule, const grammar::Grammar& g) {
  const grammar::KeywordSettings& ks = g.keyword_settings;
  if (!ks.is_delimiter(prev_char_)) return std::nullopt;
  std::size_t end = pos_;
  std::size_t chars = 0;
  while (end < line_.size()) {
    text::Decoded d = text::decode_at(line_, end);
    if (ks.is_delimiter(d.cp)) break;
    end += d.len;
    ++chars;
  }
  if (end == pos_) return std::nullopt;
  if (!rule.keyword_set_cache) rule.keyword_set_cache = highlighter_.keyword_set(g, rule.matcher.text);
  if (!rule.keyword_set_cache->contains(line_.substr(pos_, end - pos_))) return std::nullopt;
  return Length{end - pos_, chars};
}

std::optional<Tokenizer::Length> Tokenizer::run_matcher(const grammar::Rule& rule, const grammar::Grammar& g) {
  const grammar::Matcher& m = rule.matcher;
  std::string_view rest = line_.substr(pos_);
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
      return match_regex(rule);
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
                                       const grammar::Context& attribute_of, int depth) {
  if (rule.column && *rule.column != column_) return {};
  if (rule.first_non_space && (!first_non_space_column_ || *first_non_space_column_ != column_)) return {};

  if (rule.matcher.kind == MatcherKind::IncludeRules) {
    if (depth >= detail_tokenizer::kMaxIncludeDepth) return {};
    auto target = resolve_target(rule.matcher.include, g);
    if (!target || target->second >= target->first->contexts.size()) return {};
    const grammar::Grammar& ig = *target->first;
    const grammar::Context& ctx = ig.contexts[target->second];
    for (const grammar::Rule& r : ctx.rules) {
      Outcome o = try_rule(r, ig, ctx, depth + 1);
      if (o.kind == Outcome::Kind::NoMatch) continue;
      if (rule.matcher.include_attrib && o.kind == Outcome::Kind::Token && o.token.kind == TokenKind::Normal)
        o.token.kind = context_kind(g, attribute_of);
      return o;
    }
    return {};
  }

  if (pos_ < line_.size()) {
    if (!rule.first_bytes_cache)
      rule.first_bytes_cache = firstbytes::of_matcher(rule.matcher, g.keyword_settings, rule.dynamic);
    if (!rule.first_bytes_cache->contains(static_cast<unsigned char>(line_[pos_]))) return {};
  }
  if (!spend(1)) return {};

  const std::size_t saved_pos = pos_;
  const std::size_t saved_column = column_;
  const char32_t saved_prev = prev_char_;
  pending_captures_.clear();

  std::optional<Length> len = run_matcher(rule, g);
  if (!len) return {};
  if (len->bytes == 0 && rule.matcher.kind == MatcherKind::RegExpr && !rule.look_ahead) return {};

  std::string matched = consume(len->bytes, len->chars);
  for (const grammar::Rule& child : rule.children) {
    Outcome o = try_rule(child, g, attribute_of, depth);
    if (o.kind == Outcome::Kind::NoMatch) continue;
    if (o.kind == Outcome::Kind::Token) matched += o.token.text;
    break;
  }
  TokenKind kind;
  if (rule.attribute) {
    if (!rule.kind_cache) rule.kind_cache = helpers::kind_for(g, *rule.attribute);
    kind = *rule.kind_cache;
  } else {
    kind = context_kind(g, attribute_of);
  }

  Outcome out;
  if (rule.look_ahead) {
    pos_ = saved_pos;
    column_ = saved_column;
    prev_char_ = saved_prev;
    out.kind = Outcome::Kind::NoToken;
  } else if (matched.empty()) {
    out.kind = Outcome::Kind::NoToken;
  } else {
    out.kind = Outcome::Kind::Token;
    out.token = Token{kind, std::move(matched)};
  }
  apply_switch(rule.context, g);
  if (!pending_captures_.empty()) {
    frames_.back().captures = std::move(pending_captures_);
    pending_captures_.clear();
    ++stack_version_;
  }
  return out;
}

std::vector<Token> Tokenizer::tokenize_line(std::string_view line) {
  line_ = line;
  pos_ = 0;
  prev_char_ = U'\n';
  auto top_valid = [&] {
    return !frames_.empty() && frames_.back().context < frames_.back().grammar->contexts.size();
  };
  if (!top_valid() || budget_.exhausted) return helpers::plain_line(line);
  if (line.size() > detail_tokenizer::kMaxHighlightedLineBytes) {
    const Frame& f = frames_.back();
    return {Token{context_kind(*f.grammar, f.grammar->contexts[f.context]), std::string(line)}};
  }

  {
    const Frame& top = frames_.back();
    const grammar::Grammar& g0 = *top.grammar;
    const grammar::Context& c0 = g0.contexts[top.context];
    grammar::ContextSwitch begin = c0.line_begin_context;
    std::optional<grammar::ContextSwitch> empty = c0.line_empty_context;
    if (continued_) {
      continued_ = false;
    } else {
      column_ = 0;
      std::size_t lead = 0;
      std::size_t i = 0;
      first_non_space_column_.reset();
      while (i < line.size()) {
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
    if (!line.empty()) apply_switch(begin, g0);
    else if (empty) apply_switch(*empty, g0);
  }

  std::vector<Token> tokens;
  auto rest_as_context_token = [&] {
    TokenKind k = TokenKind::Normal;
    if (top_valid()) {
      const Frame& f = frames_.back();
      k = context_kind(*f.grammar, f.grammar->contexts[f.context]);
    }
    tokens.push_back(Token{k, std::string(line.substr(pos_))});
    pos_ = line.size();
  };

  std::size_t iterations = 0;
  while (pos_ < line.size()) {
    if (iterations++ >= detail_tokenizer::kMaxIterationsPerLine || !spend(1)) {
      rest_as_context_token();
      break;
    }
    if (!top_valid()) {
      tokens.push_back(Token{TokenKind::Normal, std::string(line.substr(pos_))});
      pos_ = line.size();
      break;
    }
    const Frame& top = frames_.back();
    const grammar::Grammar& g = *top.grammar;
    const grammar::Context& ctx = g.contexts[top.context];
    const std::size_t before_pos = pos_;
    const std::uint64_t before_version = stack_version_;
    const bool before_continued = continued_;

    bool matched = false;
    // Only the rules whose first-byte set admits the next byte can match here.
    const grammar::RuleIndex& index = detail_tokenizer::rule_index(g, ctx);
    const auto first = static_cast<unsigned char>(line[pos_]);
    for (std::uint32_t k = index.offsets[first]; k < index.offsets[first + 1]; ++k) {
      const grammar::Rule& rule = ctx.rules[index.rules[k]];
      Outcome o = try_rule(rule, g, ctx, 0);
      if (o.kind == Outcome::Kind::NoMatch) continue;
      if (o.kind == Outcome::Kind::Token) tokens.push_back(std::move(o.token));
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
        std::string_view rest = line.substr(pos_);
        std::size_t bytes;
        std::size_t chars = 1;
        char c = rest[0];
        if (c == ' ') {
          bytes = rest.find_first_not_of(' ');
          if (bytes == std::string_view::npos) bytes = rest.size();
          chars = bytes;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
          bytes = 0;
          chars = 0;
          while (bytes < rest.size()) {
            text::Decoded d = text::decode_at(rest, bytes);
            if (!text::is_alnum(d.cp)) break;
            bytes += d.len;
            ++chars;
          }
        } else {
          bytes = text::decode_at(rest, 0).len;
        }
        TokenKind k = context_kind(g, ctx);
        tokens.push_back(Token{k, consume(bytes, chars)});
      }
    }
    // Nothing consumed and nothing changed: every further iteration would repeat this one
    // until the iteration limit, so take its outcome now.
    if (pos_ == before_pos && stack_version_ == before_version && continued_ == before_continued) {
      rest_as_context_token();
      break;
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
  return helpers::normalize(std::move(tokens));
}

}  // namespace brenk_highlight::highlighter::tokenizer
