// What writers make of a theme: the CSS and LaTeX preambles. (The line-number and plain-line
// helpers for code blocks are in writers/highlight/source_lines.hpp.)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/style.hpp"
#include "highlight/token.hpp"

namespace brenk_writers::highlight {

// The style sheet for highlighted code in HTML output; no final line feed.
std::string theme_css(const brenk_highlight::style::Theme& theme);

// The LaTeX definitions for highlighted code; no final line feed.
std::string theme_latex_macros(const brenk_highlight::style::Theme& theme);

// "#rrggbb" (either case) as three channels; anything else gives nullopt.
std::optional<std::array<std::uint8_t, 3>> hex_channels(std::string_view color);

}  // namespace brenk_writers::highlight
