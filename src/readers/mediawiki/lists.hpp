// Wiki lists ('*', '#', ';', ':') and HTML ul/ol lists.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readers/mediawiki/parser.hpp"

namespace brenk_readers::mediawiki::lists {

// Wiki lists deeper than this many marker columns read as plain blocks.
constexpr std::size_t kMaxListColumns = 64;

struct ListItem {
  std::string markers;
  Chars text;
};

bool is_marker(char32_t c);
// Term and definition of a ';' line, split at its first ':' outside constructs and bare URLs.
std::pair<Chars, std::optional<Chars>> split_term(Parser& parser, Chars text, TagBounds& tb);
// The start attribute of an ol tag; 1 when absent or unreadable.
std::int32_t list_start(Chars tag_text);

}  // namespace brenk_readers::mediawiki::lists
