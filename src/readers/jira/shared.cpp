/*
 * Small searches and slices over code point views, with bounds handled here so that parsers can
 * pass indexes at or past the end.
 */
#include "readers/jira/shared.hpp"

#include "base/text/utf8.hpp"

namespace brenk_readers::jira::shared {

std::optional<std::size_t> find_token(std::u32string_view chars, std::size_t from, std::u32string_view token) {
  if (from > chars.size()) return std::nullopt;
  std::size_t at = chars.find(token, from);
  if (at == std::u32string_view::npos) return std::nullopt;
  return at;
}

std::string slice_to_string(std::u32string_view chars, std::size_t start, std::size_t end) {
  // Clamping first lets callers pass a large end; a start past the text then falls under the empty
  // case below.
  if (end > chars.size()) end = chars.size();
  std::string out;
  if (end <= start) return out;
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) brenk_base::utf8::append(out, chars[i]);
  return out;
}

bool bare_block_macro_at(std::u32string_view chars, std::size_t index) {
  // The brace test spares most positions the four comparisons.
  if (index >= chars.size() || chars[index] != '{') return false;
  return matches_at(chars, index, U"{code}") || matches_at(chars, index, U"{noformat}") ||
         matches_at(chars, index, U"{quote}") || matches_at(chars, index, U"{panel}");
}

std::u32string_view trim_leading_spaces(std::u32string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  // Text made of spaces alone gives an empty view, as i equals the size.
  return text.substr(i);
}

}  // namespace brenk_readers::jira::shared
