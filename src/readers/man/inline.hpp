// Text of roff lines into inlines: escapes, fonts, glyphs and strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_readers::man::inline_text {

namespace ast = brenk_ast::ast;

enum class Font : std::uint8_t {
  Roman, Bold, Italic, BoldItalic, ConstantWidth, ConstantWidthBold, ConstantWidthItalic
};

using Strings = std::map<std::string, std::string, std::less<>>;

// The string table and the bytes of string text that interpolation may still produce in this
// document: a string naming other strings several times would otherwise grow exponentially
// within the eight levels of nesting.
struct StringState {
  Strings table;
  std::size_t bytes_left = 0;
};

inline constexpr int kStringDepth = 8;

ast::Inlines tokenize(std::string_view text, Font font, StringState& strings);
std::string flatten(std::string_view text, StringState& strings);
ast::Inlines wrap_forced(Font font, ast::Inlines inlines);
ast::Inlines font_macro(Font font, std::string_view text, StringState& strings);
ast::Inlines alternating(std::string_view text, std::pair<Font, Font> fonts, StringState& strings);
ast::Inlines option_synopsis(std::string_view text, StringState& strings);

std::optional<char32_t> special_char(std::string_view name);
std::optional<char32_t> bracket_char(std::string_view name);

// The characters up to the first `delimiter` (consumed, not returned), or all that is left.
std::string_view read_delimited(std::string_view text, std::size_t& pos, char delimiter);

}  // namespace brenk_readers::man::inline_text
