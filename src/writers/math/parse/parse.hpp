// TeX math source to the math tree. A formula that cannot be read gives no tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "writers/math/parse/tree.hpp"

namespace brenk_writers::math::parse {

inline constexpr std::size_t kMaxDepth = 64;  // deeper nesting does not parse

// The formula's atoms (without dollar signs or other delimiters), or none.
std::optional<Atoms> parse(std::string_view tex);

// Pairs \lVert ... \rVert in every list of the tree into double-bar fences. False when the
// pairs nest deeper than kMaxDepth in one list.
bool pair_double_bars(Atoms& atoms);

// The Typst form of a formula label.
std::string format_label(std::string_view label);

}  // namespace brenk_writers::math::parse
