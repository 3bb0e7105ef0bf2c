// Emoji short names (":smile:" without the colons).
#pragma once

#include <optional>
#include <string_view>

namespace brenk_readers::emoji {

std::optional<std::string_view> lookup(std::string_view name);

}  // namespace brenk_readers::emoji
