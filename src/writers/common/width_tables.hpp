// The five code-point tables behind display widths (data in width_tables.cpp, generated).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace brenk_writers::common::width::tables {

// An inclusive range of code points.
struct Range {
  char32_t first;
  char32_t last;
};

template <std::size_t N>
constexpr bool is_sorted_disjoint(const std::array<Range, N>& rows) {
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].first > rows[i].last) return false;
    if (i > 0 && rows[i - 1].last >= rows[i].first) return false;
  }
  return true;
}

template <std::size_t N>
constexpr bool contains(const std::array<Range, N>& rows, char32_t c) {
  auto it = std::upper_bound(rows.begin(), rows.end(), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != rows.begin() && c <= std::prev(it)->last;
}

bool in_zero_width_marks(char32_t c);       // Mn and Me, without U+FE0F
bool in_zero_width_format(char32_t c);      // Cf, with U+FE0F
bool in_wide(char32_t c);                   // East Asian Width W or F
bool in_emoji(char32_t c);                  // Emoji=Yes
bool in_emoji_modifier_base(char32_t c);    // Emoji_Modifier_Base=Yes

}  // namespace brenk_writers::common::width::tables
