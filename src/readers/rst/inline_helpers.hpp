// Small pure functions of the inline scanner.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_readers::rst::inline_helpers {

using Chars = std::span<const char32_t>;

// Appends text as Str, Space and SoftBreak (blank, tab and line feed separate words).
void push_text(brenk_ast::ast::Inlines& out, std::string_view text);
// Backslash escapes resolved, then push_text, then outer Space and SoftBreak removed.
brenk_ast::ast::Inlines literal_text(std::string_view text);

bool inline_start_ok(std::optional<char32_t> c);
bool inline_end_ok(std::optional<char32_t> c);
bool is_alnum(char32_t c);

std::optional<std::pair<std::string, std::size_t>> parse_role(Chars cs, std::size_t i);
// The simple reference name at the end of the text and the character before it.
std::optional<std::pair<std::string, std::optional<char32_t>>> trailing_reference_name(
    std::string_view text);
std::pair<std::string, std::optional<std::string>> split_embedded_uri(std::string_view text);

std::string to_utf8(Chars cs, std::size_t from, std::size_t to);

}  // namespace brenk_readers::rst::inline_helpers
