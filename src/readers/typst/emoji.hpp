// The Typst emoji names and their glyphs.
#pragma once

#include <optional>
#include <string_view>

namespace brenk_readers::typst::emoji {

// The glyph of a dotted emoji name ("zzz", "airplane.small"), or nothing.
std::optional<std::string_view> glyph(std::string_view name);

}  // namespace brenk_readers::typst::emoji
