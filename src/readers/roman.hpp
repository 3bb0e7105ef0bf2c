// Three readings of roman numerals; none when the text is no numeral or not positive.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brenk_readers::roman {

std::optional<std::uint32_t> roman_value_strict(std::string_view text);
std::optional<std::uint32_t> roman_value_loose_forward(std::string_view text);
std::optional<std::uint32_t> roman_value_loose_reverse(std::string_view text);

}  // namespace brenk_readers::roman
