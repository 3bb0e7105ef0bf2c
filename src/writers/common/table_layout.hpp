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

// `height` lines of one row laid out by `append_line` over its cells, and over empty columns
// after them up to `columns` (a row may hold fewer cells than its table has columns). Text
// wider than its column is not cut.
std::vector<std::string> lay_row(const std::vector<std::vector<std::string>>& cell_lines,
                                 std::size_t height, std::span<const std::size_t> widths,
                                 std::span<const Alignment> alignments, std::size_t columns = 0);

// The blanks `lay_row` drops from the end of a line.
inline bool is_trailing_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Appends one line of `count` columns to `out`: the text `text_at(i)` of column i padded to its
// width by its alignment (AlignDefault past the end of `alignments`, width 0 past `widths`),
// columns joined by one space, the blanks ending the last column dropped.
template <class TextAt>
void append_line(std::string& out, std::size_t count, TextAt&& text_at, std::span<const std::size_t> widths,
                 std::span<const Alignment> alignments);

// `text` with `slack` spaces added: right puts them before, center splits them (the smaller
// half before), left and default put them after.
std::string pad_slack(std::string_view text, std::size_t slack, Alignment alignment);
// The same appended to `out`.
inline void append_padded(std::string& out, std::string_view text, std::size_t slack, Alignment alignment) {
  switch (alignment) {
    case Alignment::AlignRight:
      out.append(slack, ' ');
      out.append(text);
      break;
    case Alignment::AlignCenter:
      out.append(slack / 2, ' ');
      out.append(text);
      out.append(slack - slack / 2, ' ');
      break;
    default:
      out.append(text);
      out.append(slack, ' ');
      break;
  }
}

// Appends the lines of multiline rows to `out` (each laid over `columns` columns at least), an
// empty line after every row except the last of a body of two or more rows.
void extend_multiline_body(std::vector<std::string>& out, std::span<const MultilineRow> rows,
                           std::span<const std::size_t> widths,
                           std::span<const Alignment> alignments, std::size_t columns = 0);

// A rule of "-" per column width, columns joined by one space.
std::string dash_rule(std::span<const std::size_t> widths);

// The lines joined by "\n", non-empty lines preceded by `indent` spaces.
std::string indent_lines(std::span<const std::string> lines, std::size_t indent);

std::size_t measure_width(std::string_view text);

template <class TextAt>
void append_line(std::string& out, std::size_t count, TextAt&& text_at, std::span<const std::size_t> widths,
                 std::span<const Alignment> alignments) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view text = text_at(i);
    if (i > 0) out.push_back(' ');
    const std::size_t start = out.size();
    const std::size_t w = i < widths.size() ? widths[i] : 0;
    const std::size_t tw = text.empty() ? 0 : measure_width(text);
    const std::size_t slack = w > tw ? w - tw : 0;
    append_padded(out, text, slack, i < alignments.size() ? alignments[i] : Alignment::AlignDefault);
    if (i + 1 == count)
      while (out.size() > start && is_trailing_blank(out.back())) out.pop_back();
  }
}

}  // namespace brenk_writers::common::table_layout
