// Styling commands and text commands for OMML.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "writers/math/omml/translator.hpp"

namespace brenk_writers::math::omml::wrappers {

std::optional<RunStyle> styled_style(std::string_view command, const RunStyle& current);
std::optional<Elements> text(std::string_view command, const std::vector<parse::TextPiece>& pieces, std::uint32_t depth);

}  // namespace brenk_writers::math::omml::wrappers
