// The built-in styles, settings, web settings, font table and theme of a DOCX package.
#pragma once

#include <string>
#include <string_view>

#include "highlight/style.hpp"

namespace brenk_writers::docx::styles {

extern const std::string_view kBuiltinStyles;
extern const std::string_view kBuiltinSettings;
extern const std::string_view kBuiltinWebSettings;
extern const std::string_view kBuiltinFontTable;
extern const std::string_view kBuiltinTheme;

// The built-in styles with one character style per text style of the theme.
std::string styles_with_highlighting(const brenk_highlight::style::Theme& theme);

}  // namespace brenk_writers::docx::styles
