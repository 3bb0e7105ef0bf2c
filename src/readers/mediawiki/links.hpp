// Links and images: wikilink URLs and titles, external URLs, bare URLs, image options, figures.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "readers/mediawiki/parser.hpp"

namespace brenk_readers::mediawiki::links {

std::optional<std::string> namespace_of(Chars target);
std::string wikilink_url(Chars target);
std::string title_text(const ast::Inlines& inlines);
std::string encode_url_target(std::string_view url);
bool is_scheme(std::string_view name);
bool is_url(Chars text);
// A bare URL at pos: its inline and the position after it.
std::optional<std::pair<ast::Inline, std::size_t>> bare_url(Parser& parser, Chars chars, std::size_t pos);
std::optional<std::pair<std::string, std::optional<std::string>>> image_size(std::string_view option);
bool is_image_keyword(std::string_view option);
bool is_recognized_image_attr(std::string_view option);
bool image_param_declines(std::string_view option);
std::optional<ast::Block> lone_image_figure(const ast::Inlines& inlines);
// A Para, or a figure for a lone image.
ast::Block para_or_figure(ast::Inlines inlines);
// A Plain, or a figure for a lone image (list items).
ast::Block plain_or_figure(ast::Inlines inlines);

}  // namespace brenk_readers::mediawiki::links
