// Apostrophe emphasis, merging of text, smart double quotes, east-Asian breaks, preformatted lines.
#pragma once

#include "readers/mediawiki/parser.hpp"

namespace brenk_readers::mediawiki::emphasis {

ast::Inlines resolve_emphasis(Toks&& toks);
ast::Inlines strip_outer_whitespace(ast::Inlines inlines);
// Merges neighbouring text and breaks of one list; nested lists were merged when they were built.
ast::Inlines coalesce(ast::Inlines inlines);
ast::Inlines apply_smart_quotes(ast::Inlines inlines);
ast::Inlines drop_east_asian_breaks(ast::Inlines inlines);
ast::Inlines preformat_transform(const ast::Inlines& inlines);

}  // namespace brenk_readers::mediawiki::emphasis
