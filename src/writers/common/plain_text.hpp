// The plain text of inlines (as to_plain_text gives it) read only as far as a caller needs.
#pragma once

#include <cstddef>
#include <string>

#include "ast/ast.hpp"

namespace brenk_writers::common {

// to_plain_text of the inlines, stopped once the text is longer than `limit` bytes: a link
// label compared with its URL needs no more, and deep nesting stays linear. Inlines holding
// far more nodes than `limit` bytes of text (a deep nest of empty wrappers) read as a text
// longer than `limit`, which the label of no URL of that length matches.
std::string plain_text_upto(const brenk_ast::ast::Inlines& inlines, std::size_t limit);
void plain_text_upto(const brenk_ast::ast::Inline* begin, const brenk_ast::ast::Inline* end,
                     std::string& out, std::size_t limit);

}  // namespace brenk_writers::common
