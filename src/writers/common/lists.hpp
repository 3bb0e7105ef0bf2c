// List markers and the joining of rendered list items, shared by the text writers.
//
// Ordered-list markers come from `ordered_marker` (decimal, alphabetic or roman numbers with
// the list's delimiter); writers never format numbers themselves. `pad_marker` pads a marker
// by characters (not display columns), `join_loose` joins rendered items or blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_writers::common::lists {

// The marker of an item numbered `start`: "N.", "N)" or "(N)" with N in the style's numerals.
std::string ordered_marker(std::int64_t start, brenk_ast::ast::ListNumberStyle style,
                           brenk_ast::ast::ListNumberDelimiter delimiter);

// Bijective base 26: 1 a, 26 z, 27 aa, 703 aaa; numbers below 1 in decimal.
std::string alpha(std::int64_t n, bool upper);

// 1 to 3999 as a roman numeral; any other number in decimal.
std::string roman(std::int64_t n, bool upper);

// The marker followed by spaces up to `width` characters (code points, not columns).
std::string pad_marker(std::string_view marker, std::size_t width);

// A rendered item or block: (rendered from a Plain block, text).
using Item = std::pair<bool, std::string>;

// Joins non-empty items with an empty line between them; only a Plain item followed by a
// skipped empty item and then another item is joined with a single line feed.
std::string join_loose(std::span<const Item> items);

}  // namespace brenk_writers::common::lists
