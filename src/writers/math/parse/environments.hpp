// \begin ... \end, \left ... \middle ... \right and the braced rows of \substack.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "writers/math/parse/atoms.hpp"

namespace brenk_writers::math::parse::environments {

std::optional<Atoms> parse_environment(TokenSpan tokens, std::size_t& pos, std::size_t depth);
std::optional<Atom> parse_delimited(TokenSpan tokens, std::size_t& pos, std::size_t depth);
// One delimiter: Delim::None for "."; nullopt when the token is no delimiter.
std::optional<Delim> parse_delimiter(TokenSpan tokens, std::size_t& pos);
std::vector<ColumnAlign> parse_column_aligns(std::string_view spec);
std::optional<Rows> parse_grid_rows_braced(TokenSpan tokens, std::size_t& pos, std::size_t depth);

}  // namespace brenk_writers::math::parse::environments
