// TeX math as the text of one MathML "math" element (presentation MathML), for the ODT writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenk_writers::math::mathml {

// None when the formula does not parse.
std::optional<std::string> to_mathml(std::string_view tex, bool display);

}  // namespace brenk_writers::math::mathml
