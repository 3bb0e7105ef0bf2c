// Links, bare URLs and figures. Bracket links and images read as text for now; these are the
// points where they plug in.
#pragma once

#include "readers/mediawiki/parser.hpp"

namespace brenk_readers::mediawiki::links {

// A bare URL at pos: its inline and the position after it.
std::optional<std::pair<ast::Inline, std::size_t>> bare_url(Parser& parser, Chars chars, std::size_t pos);
// The block for a finished paragraph: a Para (a figure for a lone image, once images are read).
ast::Block para_or_figure(ast::Inlines inlines);
// The same as a Plain (for list items).
ast::Block plain_or_figure(ast::Inlines inlines);

}  // namespace brenk_readers::mediawiki::links
