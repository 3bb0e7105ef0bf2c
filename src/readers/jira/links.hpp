// Links, images and bare URLs of Jira markup.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ast/ast.hpp"
#include "readers/jira/inline.hpp"

namespace brenk_readers::jira::links {

struct Found {
  brenk_ast::ast::Inline node;
  std::size_t next = 0;
};

// "[text|target|kind]" at the index.
std::optional<Found> parse_link(std::u32string_view chars, std::size_t index, std::size_t end, int depth,
                                inlines::Allowance& allowance);
// "!name|properties!" at the index.
std::optional<Found> parse_image(std::u32string_view chars, std::size_t index, std::size_t end,
                                 inlines::Allowance& allowance);
// The end of a bare URL starting at the index.
std::optional<std::size_t> match_bare_url(std::u32string_view chars, std::size_t index, std::size_t end);

}  // namespace brenk_readers::jira::links
