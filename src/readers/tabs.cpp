/*
 * Replaces tabs with spaces up to the next stop, counting columns in UTF-8 characters.
 */
#include "readers/tabs.hpp"

namespace brenk_readers::tabs {

std::string expand_tabs(std::string_view text, std::size_t tab_stop) {
  // Zero would make the modulo below divide by zero.
  if (tab_stop == 0) tab_stop = 1;
  std::string out;
  out.reserve(text.size());
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\t') {
      // With tab_stop 4, column 2 gets 2 spaces and column 4 gets 4.
      std::size_t n = tab_stop - column % tab_stop;
      out.append(n, ' ');
      column += n;
      continue;
    }
    out.push_back(c);
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;  // one column per character
  }
  return out;
}

}  // namespace brenk_readers::tabs
