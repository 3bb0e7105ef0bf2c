// Verbatim inline constructs: code spans, TeX math and raw TeX commands and environments.
#include <algorithm>

#include "readers/commonmark/inline_parser.hpp"
#include "readers/commonmark/postprocess.hpp"

namespace brenk_readers::commonmark::inlines {

namespace {

// Reads code, math and TeX from pos_ and turns them into inlines whose content is not parsed
// further. Where a construct fails, code_span and dollar emit its opener as text, while the
// backslash scanners return false with pos_ unchanged. Searches for closers share memos over
// text_, and two allowances, one for code looked up inside math and one for TeX, shrink with the
// bytes read. The memos hold offsets, so they suit just the text they were built on.
bool tex_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool tex_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t char_len_at(std::string_view s, std::size_t i) {
  std::size_t len = 1;
  if (decode_at(s, i, &len) == kNoChar) return 1;
  return len;
}

std::string_view trim_math(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t len = 1;
    char32_t c = decode_at(s, b, &len);
    if (c == kNoChar || !is_unicode_space(c)) break;
    b += len;
  }
  std::size_t e = s.size();
  while (e > b) {
    char32_t c = char_before(s, e);
    if (c == kNoChar || !is_unicode_space(c)) break;
    e -= c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return s.substr(b, e - b);
}

}  // namespace

// A stored search from 5 that found 20 also answers for starts 5 to 20; a start of 21 searches
// again and replaces the entry. A stored miss answers for later starts too.
std::optional<std::size_t> InlineParser::find_memo(std::string_view what, std::size_t from) {
  auto it = memos().find_memo.find(what);
  if (it != memos().find_memo.end()) {
    auto [searched_from, found] = it->second;
    if (from >= searched_from && (found == std::string_view::npos || found >= from)) {
      if (found == std::string_view::npos) return std::nullopt;
      return found;
    }
  }
  std::size_t found = text_.find(what, from);
  memos().find_memo[std::string(what)] = {from, found};
  if (found == std::string_view::npos) return std::nullopt;
  return found;
}

// The outer optional tells whether the search was made, the inner one whether c occurs. A memo
// must stay tied to one character, as the result does not record c.
std::optional<std::size_t> InlineParser::last_of(char c,
                                                 std::optional<std::optional<std::size_t>>& memo) {
  if (!memo) {
    std::size_t k = text_.rfind(c);
    memo = k == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(k);
  }
  return *memo;
}

// ---- Code spans -----------------------------------------------------------------------------

// The first run of exactly n backticks that starts at or after from, found in the index of every
// run (built on first need).
std::optional<std::size_t> InlineParser::backtick_run_after(std::size_t from, std::size_t n) {
  if (!memos().backticks_built) {
    memos().backticks_built = true;
    std::size_t i = 0;
    while (i < text_.size()) {
      if (text_[i] != '`') {
        std::size_t k = text_.find('`', i);
        if (k == std::string_view::npos) break;
        i = k;
        continue;
      }
      std::size_t j = i;
      while (j < text_.size() && text_[j] == '`') ++j;
      // Keyed by run length, with starts in ascending order for the bisection below.
      memos().backticks[j - i].push_back(i);
      i = j;
    }
  }
  auto it = memos().backticks.find(n);
  if (it == memos().backticks.end()) return std::nullopt;
  auto p = std::lower_bound(it->second.begin(), it->second.end(), from);
  if (p == it->second.end()) return std::nullopt;
  return *p;
}

// Where the code span opened by the backtick run at `at` ends, when that run opens one: math is
// read around code spans, as a code span binds tighter than any construct but HTML and autolinks.
// Each look is charged to the math allowance; when it is spent, math no longer looks for code.
std::optional<std::size_t> InlineParser::code_span_end(std::size_t at, std::size_t* run_end) {
  std::size_t e = at;
  while (e < text_.size() && text_[e] == '`') ++e;
  *run_end = e;
  // run_end is already set here, so a caller can step over the run even when no span is found.
  if (math_allowance_ == 0) return std::nullopt;
  auto close = backtick_run_after(e, e - at);
  if (!close) return std::nullopt;
  const std::size_t end = *close + (e - at);
  const std::uint64_t read = end - at;
  math_allowance_ = read >= math_allowance_ ? 0 : math_allowance_ - read;
  return end;
}

void InlineParser::code_span() {
  const std::size_t start = pos_;
  while (pos_ < text_.size() && text_[pos_] == '`') ++pos_;
  const std::size_t n = pos_ - start;
  const std::size_t content_start = pos_;
  std::optional<std::size_t> close;
  // Mostly the next run of backticks closes the span: only when it does not is the index of
  // every run built (each stretch is looked at this way by the one run before it).
  std::size_t next = text_.find('`', content_start);
  // pos_ is already behind the run, so parsing goes on with the text after it.
  if (next == std::string_view::npos) {
    push_str(text_.substr(start, n));
    return;
  }
  std::size_t next_end = next;
  while (next_end < text_.size() && text_[next_end] == '`') ++next_end;
  if (next_end - next == n) close = next;
  // In ``a`b`` the next run has one backtick, not two, and the index gives the closer at 5.
  if (!close) close = backtick_run_after(content_start, n);
  if (!close) {
    push_str(text_.substr(start, n));
    return;
  }
  std::string_view content = text_.substr(content_start, *close - content_start);
  pos_ = *close + n;
  // Tries the form {=format} right behind the span. i is a local cursor, so a mismatch leaves pos_
  // at the brace for the attribute test below.
  if (is_on(Extension::raw_attribute) && pos_ < text_.size() && text_[pos_] == '{') {
    std::size_t i = pos_ + 1;
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
    if (i < text_.size() && text_[i] == '=') {
      std::size_t f = ++i;
      while (i < text_.size() && (tex_alpha(text_[i]) || tex_digit(text_[i]) || text_[i] == '-' ||
                                  text_[i] == '_')) {
        ++i;
      }
      std::size_t fe = i;
      while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t')) ++i;
      if (fe > f && i < text_.size() && text_[i] == '}') {
        std::string_view format = text_.substr(f, fe - f);
        // A raw HTML format with raw_html off produces no inline, yet pos_ still moves past the
        // braces, so the span leaves no output.
        if (is_on(Extension::raw_html) || !postprocess::is_raw_html_format(format))
          push_inline(ast::RawInline{std::string(format), normalize_code(content, md_)});
        pos_ = i + 1;
        return;
      }
    }
  }
  if (brace_at(pos_) && (is_on(Extension::inline_code_attributes) || is_on(Extension::attributes))) {
    if (auto a = attr_blocks_at(pos_)) {
      pos_ = a->end;
      push_inline(ast::Code{std::move(a->attr), normalize_code(content, md_)});
      return;
    }
  }
  push_inline(ast::Code{normalize_code(content, md_)});
}

// ---- Math -----------------------------------------------------------------------------------

void InlineParser::dollar() {
  const std::size_t p = pos_;
  const std::size_t n = text_.size();
  if (p + 1 < n && text_[p + 1] == '$') {
    if (p + 2 < n) {
      // The first "$$" that no code span opened inside the math covers.
      std::optional<std::size_t> j = find_memo("$$", p + 2);
      // In $$a`$$`b$$ the candidate at 4 lies in the code span that ends at 7, so the search
      // resumes there and finds 8. A span that ends before the candidate just moves walk.
      for (std::size_t walk = p + 2; j && walk < *j;) {
        std::size_t tick = text_.find('`', walk);
        if (tick >= *j) break;
        // A backtick after an odd run of backslashes is escaped: it opens nothing, but the
        // rest of its run may.
        std::size_t slashes = 0;
        while (tick - slashes > p + 2 && text_[tick - slashes - 1] == '\\') ++slashes;
        if (slashes % 2 == 1) {
          walk = tick + 1;
          continue;
        }
        std::size_t run_end = tick;
        auto end = code_span_end(tick, &run_end);
        if (!end) {
          walk = run_end;
          continue;
        }
        walk = *end;
        if (*end > *j) j = find_memo("$$", *end);
      }
      if (j) {
        push_inline(ast::Math{ast::MathType::DisplayMath,
                              std::string(text_.substr(p + 2, *j - p - 2))});
        pos_ = *j + 2;
        return;
      }
    }
    // Just one dollar is given up, so the second may still open inline math: $$a$ becomes a dollar
    // and the math a.
    push_text('$');
    ++pos_;
    return;
  }
  // Inline: no white space after the opener; the first unescaped dollar is the only candidate.
  if (p + 1 < n && !is_unicode_space(decode_at(text_, p + 1))) {
    std::size_t i = p + 1;
    while (i < n) {
      char c = text_[i];
      // The escaped character is stepped over whole, so \$ does not close the math.
      if (c == '\\') {
        i += 1;
        if (i < n) i += char_len_at(text_, i);
        continue;
      }
      // A dollar inside a code span cannot close the math; an unclosed run is passed over as
      // ordinary content.
      if (c == '`') {
        std::size_t run_end = i;
        auto end = code_span_end(i, &run_end);
        i = end ? *end : run_end;
        continue;
      }
      if (c == '$') {
        // The closer may not follow white space or stand before a digit, so $5-$10 stays text.
        bool ok = !is_unicode_space(char_before(text_, i)) &&
                  !(i + 1 < n && text_[i + 1] >= '0' && text_[i + 1] <= '9');
        if (ok) {
          push_inline(ast::Math{ast::MathType::InlineMath,
                                std::string(text_.substr(p + 1, i - p - 1))});
          pos_ = i + 1;
          return;
        }
        break;
      }
      i += char_len_at(text_, i);
    }
  }
  push_text('$');
  ++pos_;
}

// k is the number of backslashes before the bracket, and the closer must carry the same number.
bool InlineParser::scan_backslash_math(int k) {
  const std::size_t p = pos_;
  const std::size_t n = text_.size();
  const auto uk = static_cast<std::size_t>(k);
  if (p + uk >= n) return false;
  char kind = text_[p + uk];
  char closer;
  if (kind == '(') closer = ')';
  else if (kind == '[') closer = ']';
  else return false;
  const bool display = kind == '[';
  const std::size_t s = p + uk + 1;
  if (s >= n) return false;
  std::optional<std::size_t> close;
  if (k == 1) {
    // A failed walk marks every position it stood on: a later walk that reaches one of them
    // follows the same path and fails too, so many unclosed openers stay linear.
    if (memos().dead_math.empty()) memos().dead_math.assign(n + 1, 0);
    // Separate bits, because the two kinds look for different closers: a position dead for one may
    // still work for the other.
    const std::uint8_t bit = display ? 2 : 1;
    std::vector<std::size_t> path;
    std::size_t i = s;
    while (i < n) {
      if (memos().dead_math[i] & bit) break;
      path.push_back(i);
      if (text_[i] == '\\') {
        // Reading in pairs respects escapes: in two backslashes followed by the closing bracket,
        // the first escapes the second and the math stays open.
        if (i + 1 < n && text_[i + 1] == closer) { close = i; break; }
        i += 1;
        if (i < n) i += char_len_at(text_, i);
        continue;
      }
      i += char_len_at(text_, i);
    }
    if (!close) {
      for (std::size_t q : path) memos().dead_math[q] |= bit;
      return false;
    }
  } else {
    // When k is not 1 the closer is searched as a fixed string, without regard to escapes, so
    // find_memo can answer.
    std::string pattern(uk, '\\');
    pattern += closer;
    close = find_memo(pattern, s);
    if (!close) return false;
  }
  // Empty math is refused with pos_ unchanged.
  if (*close == s) return false;
  std::string_view content = text_.substr(s, *close - s);
  if (!display) content = trim_math(content);
  push_inline(ast::Math{display ? ast::MathType::DisplayMath : ast::MathType::InlineMath,
                        std::string(content)});
  // For \(x\) close is 3 and pos_ becomes 3 + 1 + 1 = 5.
  pos_ = *close + uk + 1;
  return true;
}

// ---- Raw TeX --------------------------------------------------------------------------------

std::optional<std::size_t> InlineParser::scan_group(std::size_t at, char open, char close) {
  std::size_t depth = 0;
  std::size_t i = at;
  std::optional<std::size_t> end;
  while (i < text_.size()) {
    char c = text_[i++];
    if (c == open) ++depth;
    else if (c == close && depth > 0 && --depth == 0) { end = i; break; }
  }
  // A failed scan is charged as well, having read to the end of the text.
  std::uint64_t read = i - at;
  tex_allowance_ = read >= tex_allowance_ ? 0 : tex_allowance_ - read;
  return end;
}

std::optional<std::size_t> InlineParser::env_end(const std::string& name) {
  auto it = memos().env_end.find(name);
  if (it != memos().env_end.end()) return it->second;
  std::string marker = "\\end{" + name + "}";
  // The last end marker is enough to rule out an environment: if it comes before the body, no
  // closer can follow. A missing marker is stored too.
  std::size_t k = text_.rfind(marker);
  std::optional<std::size_t> r;
  if (k != std::string_view::npos) r = k;
  memos().env_end.emplace(name, r);
  return r;
}

bool InlineParser::match_environment_marker(std::size_t at, std::string_view keyword,
                                            std::string_view name, std::size_t* end) const {
  // For "begin" and a name of one letter this is 1 + 5 + 1 + 1 + 1 = 9. The length test keeps the
  // single-byte reads below inside text_.
  std::size_t need = 1 + keyword.size() + 1 + name.size() + 1;
  if (at + need > text_.size() || text_[at] != '\\') return false;
  std::size_t i = at + 1;
  if (text_.substr(i, keyword.size()) != keyword) return false;
  i += keyword.size();
  if (text_[i] != '{') return false;
  ++i;
  if (text_.substr(i, name.size()) != name) return false;
  i += name.size();
  if (text_[i] != '}') return false;
  *end = i + 1;
  return true;
}

bool InlineParser::raw_tex_command() {
  const std::size_t start = pos_;
  std::size_t i = pos_ + 1;
  bool has_digit = false;
  while (i < text_.size() && (tex_alpha(text_[i]) || tex_digit(text_[i]))) {
    has_digit = has_digit || tex_digit(text_[i]);
    ++i;
  }
  std::string_view name = text_.substr(start + 1, i - start - 1);
  // An end without its begin is not taken as a command; environments consume theirs in
  // try_raw_tex_environment.
  if (name == "end") return false;
  if (name == "begin") return try_raw_tex_environment(i, start);
  std::size_t e = i;
  bool took_group = false;
  while (e < text_.size()) {
    char c = text_[e];
    if (c == '{') {
      auto brace = last_of('}', last_brace_);
      // An unclosed brace rejects the whole command, whereas an unclosed square bracket below just
      // ends it before the bracket. The last brace is checked first to save a scan that must fail.
      if (tex_allowance_ == 0 || !brace || *brace < e) return false;
      auto g = scan_group(e, '{', '}');
      if (!g) return false;
      e = *g;
      took_group = true;
    } else if (c == '[') {
      auto bracket = last_of(']', last_bracket_);
      if (tex_allowance_ == 0 || !bracket || *bracket < e) break;
      auto g = scan_group(e, '[', ']');
      if (!g) break;
      e = *g;
      took_group = true;
    } else {
      break;
    }
  }
  // Blanks after a bare command go into the raw text, as with \foo followed by a space; a digit in
  // the name or a group leaves them outside.
  if (!has_digit && !took_group) {
    while (e < text_.size() && (text_[e] == ' ' || text_[e] == '\t')) ++e;
  }
  push_inline(ast::RawInline{"tex", std::string(text_.substr(start, e - start))});
  pos_ = e;
  return true;
}

bool InlineParser::try_raw_tex_environment(std::size_t after_begin, std::size_t start) {
  std::size_t i = after_begin;
  if (i >= text_.size() || text_[i] != '{' || tex_allowance_ == 0) return false;
  auto brace = last_of('}', last_brace_);
  if (!brace || *brace < i) return false;
  std::uint64_t before = tex_allowance_;
  auto g = scan_group(i, '{', '}');
  if (!g) return false;
  std::uint64_t len = *g - i;
  // Refuses when the name group alone used up the allowance, since nothing is left to read the
  // body.
  if (before <= len) return false;
  // Drops both braces: in \begin{ab} i is 6 and *g is 10, so the name is the 2 bytes from 7.
  std::string name(text_.substr(i + 1, *g - i - 2));
  auto last_end = env_end(name);
  if (!last_end || *last_end < *g) return false;
  std::size_t k = *g;
  // Starts at 1 for the begin already read. Just markers with the same name change the depth, so
  // an environment nested in itself closes at its outer end.
  std::size_t depth = 1;
  std::optional<std::size_t> done;
  while (k < text_.size()) {
    std::size_t m = 0;
    if (text_[k] == '\\') {
      if (match_environment_marker(k, "begin", name, &m)) {
        ++depth;
        k = m;
        continue;
      }
      if (match_environment_marker(k, "end", name, &m)) {
        if (--depth == 0) { done = m; break; }
        k = m;
        continue;
      }
    }
    ++k;
  }
  // Covers the body after the name group, which scan_group has charged already, and is due on
  // failure too.
  std::uint64_t read = (done ? *done : k) - *g;
  tex_allowance_ = read >= tex_allowance_ ? 0 : tex_allowance_ - read;
  if (!done) return false;
  push_inline(ast::RawInline{"tex", std::string(text_.substr(start, *done - start))});
  pos_ = *done;
  return true;
}

}  // namespace brenk_readers::commonmark::inlines
