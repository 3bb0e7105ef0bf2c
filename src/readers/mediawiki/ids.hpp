// Heading identifiers: MediaWiki's own slug and emoji written as their short names.
#pragma once

#include <string>
#include <string_view>

namespace brenk_readers::mediawiki::ids {

std::string mediawiki_slug(std::string_view text);
std::string emoji_to_aliases(std::string_view text);

}  // namespace brenk_readers::mediawiki::ids
