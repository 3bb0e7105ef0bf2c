// The citation items of one bracketed citation.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "readers/org/internal.hpp"

namespace brenk_readers::org {

// The citations of `body` (the text after the colon), with the style between "cite/" and the
// colon; nothing when the body holds no "@". Prefixes and suffixes are parsed at `depth`.
std::optional<std::vector<ast::Citation>> parse_citation_items(std::string_view body,
                                                               std::optional<std::string_view> style,
                                                               Context& ctx, int depth);

}  // namespace brenk_readers::org
