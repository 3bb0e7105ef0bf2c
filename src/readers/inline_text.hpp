// Plain text as inlines: words become Str, runs of white space one Space.
#pragma once

#include <string_view>

#include "ast/ast.hpp"

namespace brenk_readers::inline_text {

brenk_ast::ast::Inlines words_to_inlines(std::string_view text);

}  // namespace brenk_readers::inline_text
