// Character-sequence tests shared by the wiki readers.
#pragma once

#include <cstddef>
#include <string_view>

namespace brenk_readers::dokuwiki::helpers {

// Whether every character of the token stands at position + its index inside the text; an
// empty token matches anywhere, also at or beyond the end.
inline bool matches_at(std::u32string_view chars, std::size_t position, std::u32string_view token) {
  if (token.empty()) return true;
  if (position > chars.size() || chars.size() - position < token.size()) return false;
  return chars.compare(position, token.size(), token) == 0;
}

}  // namespace brenk_readers::dokuwiki::helpers
