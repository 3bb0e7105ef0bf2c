// Text-table forms and the row layout of simple and multiline tables.
//
// A text writer asks `table_form` which form a Table needs (Simple, Multiline or Grid; grid
// tables are drawn by writers/grid/grid.hpp). For simple and multiline tables it fills each cell
// with `filled_cells`, lays rows out with `lay_row` (or `extend_multiline_body` for whole
// bodies) and draws rules with `dash_rule`. Widths are display columns (width.hpp).
// `lay_row` and `dash_rule` refuse output that the running output budget cannot hold (see
// output_bound.hpp): they charge it and return empty lines. Writers still follow the budget
// contract: check `exhausted()` before a table, drop it when exhausted after, else charge it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "writers/common/fill.hpp"

namespace brenk_writers::common::table_layout {

enum class TableForm : std::uint8_t { Simple = 0, Multiline = 1, Grid = 2 };

using brenk_ast::ast::Alignment;

// The form a table needs: Grid for block content, spans or a foot; Simple for one-line cells
// without relative widths; Multiline otherwise (Grid when a multiline cell holds a Para).
TableForm table_form(const brenk_ast::ast::Table& table);

// One multiline row: its cells, each a run of pieces.
using MultilineRow = std::vector<std::vector<fill::Piece>>;

// The lines of each cell filled at its column's width (width 0 past the last known width).
std::vector<std::vector<std::string>> filled_cells(std::span<const std::vector<fill::Piece>> cells,
                                                   std::span<const std::size_t> widths);

// `height` lines of one row: each cell's line padded to its width by its alignment (AlignDefault
// past the end of `alignments`), cells joined by one space, trailing blanks of the last cell
// removed. Text wider than its column is not cut.
std::vector<std::string> lay_row(const std::vector<std::vector<std::string>>& cell_lines,
                                 std::size_t height, std::span<const std::size_t> widths,
                                 std::span<const Alignment> alignments);

// `text` with `slack` spaces added: right puts them before, center splits them (the smaller
// half before), left and default put them after.
std::string pad_slack(std::string_view text, std::size_t slack, Alignment alignment);

// Appends the lines of multiline rows to `out`, an empty line after every row except the last
// of a body of two or more rows.
void extend_multiline_body(std::vector<std::string>& out, std::span<const MultilineRow> rows,
                           std::span<const std::size_t> widths,
                           std::span<const Alignment> alignments);

// A rule of "-" per column width, columns joined by one space.
std::string dash_rule(std::span<const std::size_t> widths);

// The lines joined by "\n", non-empty lines preceded by `indent` spaces.
std::string indent_lines(std::span<const std::string> lines, std::size_t indent);

}  // namespace brenk_writers::common::table_layout
