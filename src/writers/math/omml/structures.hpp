// Composite OMML structures: fractions, radicals, fences, accents, boxes, matrices, environments.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "writers/math/omml/translator.hpp"

namespace brenk_writers::math::omml::structures {

// Tells grid_body how to align the columns of a grid, either by one rule or by a list. A
// default-built plan centres every column, and matrix, gather and substack rely on that.
struct ColumnPlan {
  // The two mixed kinds repeat their pattern along the column index, so they suit grids of
  // whatever width.
  enum class Kind : std::uint8_t { Center = 0, Left, Right, RightCenterLeft, LeftRight, Explicit };
  Kind kind = Kind::Center;
  std::vector<parse::ColumnAlign> columns;  // Explicit
};

std::optional<Element> fraction(const Atoms& num, const Atoms& den, const char* type, const RunStyle& style, std::uint32_t depth);
std::optional<Element> binomial(std::uint8_t fence, const Atoms& top, const Atoms& bottom, const RunStyle& style, std::uint32_t depth);
std::optional<Element> radical(const std::optional<Atoms>& index, const Atoms& radicand, const RunStyle& style, std::uint32_t depth);
// Cannot fail, because its elements are already lowered.
Element fence(std::string_view open, std::string_view close, Elements elements);
std::optional<Element> delimited(parse::Delim open, parse::Delim close, const Atoms& body, const RunStyle& style, std::uint32_t depth);
std::optional<Element> accent(std::string_view command, const Atoms& body, const RunStyle& style, std::uint32_t depth);
// The position is the m:pos value, "top" or "bot", and e must already be the wrapped m:e child,
// since it is added without another wrapper.
Element over_bar(const char* position, Element e);
std::optional<Element> border_box(const Atoms& body, const RunStyle& style, std::uint32_t depth);
std::optional<Element> struck_box(std::string_view command, const Atoms& body, const RunStyle& style, std::uint32_t depth);
std::optional<Element> matrix(std::uint8_t kind, const parse::Rows& rows, const RunStyle& style, std::uint32_t depth);
std::optional<Elements> grid(parse::ArrayKind kind, const std::vector<parse::ColumnAlign>& columns, const parse::Rows& rows,
                             const RunStyle& style, std::uint32_t depth);
// Returns the bare m:m element, with no brackets; matrix and grid add those.
std::optional<Element> grid_body(const ColumnPlan& plan, const parse::Rows& rows, const RunStyle& style, std::uint32_t depth);

}  // namespace brenk_writers::math::omml::structures
