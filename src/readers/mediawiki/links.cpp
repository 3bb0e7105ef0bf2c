#include "readers/mediawiki/links.hpp"

namespace brenk_readers::mediawiki::links {

std::optional<std::pair<ast::Inline, std::size_t>> bare_url(Parser&, Chars, std::size_t) {
  return std::nullopt;
}

ast::Block para_or_figure(ast::Inlines inlines) { return ast::Para{std::move(inlines)}; }

ast::Block plain_or_figure(ast::Inlines inlines) { return ast::Plain{std::move(inlines)}; }

}  // namespace brenk_readers::mediawiki::links
