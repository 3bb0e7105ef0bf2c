// Typst math mode to TeX math text.
#pragma once

#include <string>
#include <string_view>

namespace brenk_readers::typst {

// The TeX text of a math body (the characters between the two `$`).
std::string math_to_tex(std::u32string_view body);

}  // namespace brenk_readers::typst
