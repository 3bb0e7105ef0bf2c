// Smart punctuation of an outline heading's inlines.
#pragma once

#include "ast/ast.hpp"

namespace brenk_readers::opml {

// Straight quotes, dashes and ellipses of a heading's inlines.
brenk_ast::ast::Inlines smart_inlines(brenk_ast::ast::Inlines inlines);

}  // namespace brenk_readers::opml
