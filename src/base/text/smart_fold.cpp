/*
 * Judges from the characters on both sides of a quote whether it can open or close, and folds runs
 * of dots or dashes, given by length alone, into typographic characters. The quote tests read a
 * missing neighbour as nullopt, which counts as white space and not as punctuation. The folds
 * return UTF-8 and keep no state.
 */
#include "base/text/smart_fold.hpp"

#include <unicode/uchar.h>

#include "base/text/utf8.hpp"

namespace brenk_base::smart_fold {

namespace {

std::optional<char32_t> smart_char_at(std::span<const char32_t> chars, std::size_t i) {
  if (i >= chars.size()) return std::nullopt;
  return chars[i];
}

const std::string kFoldEllipsis = "\u2026";
const std::string kFoldEmDash = "\u2014";
const std::string kFoldEnDash = "\u2013";

std::string repeat_text(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

bool is_alnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & U_GC_N_MASK) != 0;
}

bool is_ws_opt(std::optional<char32_t> c) { return !c || utf8::is_white_space(*c); }

bool is_punct_opt(std::optional<char32_t> c) {
  if (!c) return false;
  char32_t ch = *c;
  if (ch < 0x80) return ch > 0x20 && ch < 0x7F && !is_alnum(ch);
  // Past ASCII, whatever is neither alphanumeric nor white space counts as punctuation, symbols
  // such as the euro sign included.
  return !is_alnum(ch) && !utf8::is_white_space(ch);
}

bool left_flanking(std::span<const char32_t> chars, std::size_t i) {
  auto next = smart_char_at(chars, i + 1);
  if (!next || utf8::is_white_space(*next)) return false;
  // Before punctuation, a delimiter opens only after an edge, white space or other punctuation:
  // the quote in a"(b does not open.
  if (!is_punct_opt(next)) return true;
  auto prev = i == 0 ? std::nullopt : smart_char_at(chars, i - 1);
  return !prev || utf8::is_white_space(*prev) || is_punct_opt(prev);
}

bool can_close_quote(std::span<const char32_t> chars, std::size_t i, char32_t quote) {
  auto prev = i == 0 ? std::nullopt : smart_char_at(chars, i - 1);
  auto next = smart_char_at(chars, i + 1);
  if (!prev || utf8::is_white_space(*prev)) return false;
  if (is_punct_opt(prev) && !(is_ws_opt(next) || is_punct_opt(next))) return false;
  // An apostrophe inside a word, as in don't, is no closing quote.
  if (quote == '\'' && next && is_alnum(*next)) return false;
  return true;
}

std::string fold_ellipsis_run(std::size_t n) {
  // Built in place: runs of one or two dots (the usual case) stay within the string itself.
  std::string out;
  out.reserve(kFoldEllipsis.size() * (n / 3) + n % 3);
  for (std::size_t i = 0; i < n / 3; ++i) out += kFoldEllipsis;
  out.append(n % 3, '.');
  return out;
}

// Leftovers stay at the end: 4 gives an em dash and a hyphen, 5 an em dash and an en dash.
std::string fold_dash_run_greedy(std::size_t n) {
  std::string out = repeat_text(kFoldEmDash, n / 3);
  if (n % 3 == 1) out += "-";
  else if (n % 3 == 2) out += kFoldEnDash;
  return out;
}

// Leaves no hyphen over and prefers one kind of dash: 6 gives two em dashes, 4 two en dashes, 5 em
// and en, 7 em and two en. n must not be 1, since n - 4 would wrap.
std::string fold_dash_run_thirds(std::size_t n) {
  if (n % 3 == 0) return repeat_text(kFoldEmDash, n / 3);
  if (n % 2 == 0) return repeat_text(kFoldEnDash, n / 2);
  if (n % 3 == 2) return repeat_text(kFoldEmDash, (n - 2) / 3) + kFoldEnDash;
  return repeat_text(kFoldEmDash, (n - 4) / 3) + kFoldEnDash + kFoldEnDash;
}

}  // namespace brenk_base::smart_fold
