// TeX math as Typst math markup, for the Typst writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brenk_writers::math {

// The text between the dollar signs of a Typst equation and, when the TeX carried a \label,
// the label in Typst form. None when the formula does not parse or holds something Typst math
// cannot show; the caller then writes the TeX source.
std::optional<std::pair<std::string, std::optional<std::string>>> to_typst_labeled(
    std::string_view tex, bool display);

}  // namespace brenk_writers::math
