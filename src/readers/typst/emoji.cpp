/*
 * Finds the glyph of an emoji name by binary search in the kEmoji table, whose order is proved
 * while compiling.
 */
#include "readers/typst/emoji.hpp"

#include <algorithm>

#include "readers/typst/emoji_table.hpp"

namespace brenk_readers::typst::emoji {

namespace {

constexpr bool sorted() {
  // The order is strict, so a name entered twice also stops the build.
  for (std::size_t i = 1; i < kEmoji.size(); ++i)
    if (!(kEmoji[i - 1].name < kEmoji[i].name)) return false;
  return true;
}
static_assert(sorted(), "the emoji table must be sorted by name");

}  // namespace

std::optional<std::string_view> glyph(std::string_view name) {
  auto it = std::lower_bound(kEmoji.begin(), kEmoji.end(), name,
                             [](const Row& r, std::string_view n) { return r.name < n; });
  if (it == kEmoji.end() || it->name != name) return std::nullopt;
  return it->glyph;
}

}  // namespace brenk_readers::typst::emoji
