// What writers make of a theme: the CSS and LaTeX preambles, plus two helpers for code blocks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "highlight/style.hpp"
#include "highlight/token.hpp"

namespace brenk_writers::highlight {

using SourceLine = std::vector<brenk_highlight::token::Token>;

// The style sheet for highlighted code in HTML output; no final line feed.
std::string theme_css(const brenk_highlight::style::Theme& theme);

// theme_css for a standalone page: a page's own style for `pre` (a light background) would
// paint over the theme's background, so with a background the highlighted `pre` gets it too.
std::string theme_page_css(const brenk_highlight::style::Theme& theme);

// The LaTeX definitions for highlighted code; no final line feed.
std::string theme_latex_macros(const brenk_highlight::style::Theme& theme);

// "#rrggbb" (either case) as three channels; anything else gives nullopt.
std::optional<std::array<std::uint8_t, 3>> hex_channels(std::string_view color);

// First line number of a numbered block: the "startFrom" key-value, else 1.
std::int64_t start_line(const brenk_ast::ast::Attr& attr);

// Code as lines of one Normal token each (empty lines give empty lists).
std::vector<SourceLine> plain_source_lines(std::string_view code);
SourceLine plain_source_line(std::string_view line);

}  // namespace brenk_writers::highlight
