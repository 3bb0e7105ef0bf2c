// Emoji short names (":smile:" without the colons).
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace brenk_readers::emoji {

struct EmojiRow {
  std::string_view name;
  std::string_view text;
};

// Every row, sorted by name.
std::span<const EmojiRow> rows();

std::optional<std::string_view> lookup(std::string_view name);

}  // namespace brenk_readers::emoji
