// TeX math for writers without math markup: the formula as document inlines (Unicode text,
// italics, bold, scripts), or nothing when a line of text cannot show it faithfully.
#pragma once

#include <optional>
#include <string_view>

#include "ast/ast.hpp"

namespace brenk_writers::math {

std::optional<brenk_ast::ast::Inlines> to_inlines(std::string_view tex);

}  // namespace brenk_writers::math
