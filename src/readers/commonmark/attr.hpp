// Attribute blocks: "{#id .class key=value}" read into an Attr, and the merging of several.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_readers::commonmark::attr {

// The block at text[start] == '{' and the position after its closing brace. With
// later_id_wins unset the first identifier of the block stays.
std::optional<std::pair<brenk_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t start, bool later_id_wins);

// The token at pos up to TAB, LF, space or "}"; pos is advanced to that character.
std::string read_token(std::string_view text, std::size_t& pos);

// Keeps acc's identifier when set; appends the further classes and pairs.
void merge(brenk_ast::ast::Attr& acc, const brenk_ast::ast::Attr& further);

}  // namespace brenk_readers::commonmark::attr
