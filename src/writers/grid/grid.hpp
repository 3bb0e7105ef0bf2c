// Grid tables: boxes of "+", "-", "=" and "|" whose cells hold several lines of rendered text
// and may span rows and columns; the head is set off by a rule of "=" and column alignments
// are marked with ":".
//
// How a text writer draws a table that table_form() says needs a grid:
//   1. render each cell's blocks to lines and measure them with `measure_lines`;
//   2. place the cells with `place_columns` to learn which cells span which columns;
//   3. get the content widths with `grid_content_widths` and add 2 to each;
//   4. hand a `GridTable` to `render`.
// Before step 1, check brenk_base::budget::exhausted() and render nothing when it is; after
// step 4, drop the text when the budget ran out meanwhile, else charge its length.
// `place_columns` and `render` refuse work whose output could not fit in the running budget
// (or, with none running, common::kMaxUnbudgetedBytes): they charge the lower bound of the
// output, so that the conversion fails with the output-too-large error, and return a trivial
// result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::grid {

using brenk_ast::ast::Alignment;

struct GridCell {
  std::vector<std::string> lines;  // the rendered text, one line each
  std::size_t row_span = 1;        // 0 counts as 1
  std::size_t column_span = 1;     // 0 counts as 1
};

struct GridRow {
  std::vector<GridCell> cells;
};

struct GridTable {
  std::vector<std::size_t> widths;  // per column: content width + 2
  std::vector<GridRow> head;
  std::vector<GridRow> body;
  std::vector<GridRow> foot;
  std::vector<Alignment> alignments;  // may be shorter than widths
};

enum class Section : std::uint8_t { Head, Body, Foot };

struct PlacedCell {
  std::vector<std::string> lines;
  std::size_t row = 0;     // global row index
  std::size_t column = 0;  // first column
  std::size_t column_span = 1;
};

struct Layout {
  std::vector<PlacedCell> cells;
  // [row][column] -> index into cells; a slot no cell takes holds a distinct value with the top
  // bit set (it draws as an empty cell of one column)
  std::vector<std::vector<std::uint32_t>> slots;
  std::vector<Section> sections;
  std::vector<std::size_t> heights;
};

// The grid table as lines joined by "\n", without a final line feed; "" for a table without
// columns or rows. A column is drawn at least as wide as the widest line of its cells (a
// spanning cell widens the last of its columns), so no line overflows its cell.
std::string render(const GridTable& table);

// For each row, (start column, column span) of its cells in order, row spans from above
// taken into account; cells that find no free column are dropped.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> place_columns(
    std::span<const brenk_ast::ast::Row> rows, std::size_t columns);
// The same for rows held elsewhere, without copying them.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> place_columns(
    std::span<const brenk_ast::ast::Row* const> rows, std::size_t columns);

// (widest line, widest word) of a cell's lines in display columns; words are runs of
// characters that are not Unicode white space.
std::pair<std::size_t, std::size_t> measure_lines(std::span<const std::string> lines);

// Content widths of `columns` columns (without the 2 padding spaces), from the column
// fractions when usable, else the widest lines (wrap none) or a fair share of `total`.
std::vector<std::size_t> grid_content_widths(
    std::span<const brenk_ast::ast::ColSpec> colspecs, std::span<const std::size_t> natural,
    std::span<const std::size_t> min_words,
    std::span<const std::pair<std::size_t, std::size_t>> spans, std::size_t columns,
    std::size_t total, brenk_core::WrapMode wrap);

// Internal steps of render, exposed for tests.
Layout place(const GridTable& table);
std::string separator(const Layout& layout, const GridTable& table, std::size_t row);

}  // namespace brenk_writers::grid
