/*
 * Chooses the text form a table needs and turns rows of filled cells into padded lines. The choice
 * scans the rows of bodies, head and foot for flags and ranks the forms only once the scan is
 * done. A multiline body has each cell filled to its column's width, takes the tallest cell as the
 * row's height, and lays that many lines across the columns. Widths and alignments are matched to
 * cells by index, and either list may be shorter than the row.
 */
#include "writers/common/table_layout.hpp"

#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::common::table_layout {

namespace detail {

namespace ast = brenk_ast::ast;

// Visits body rows before head and foot rows, so `f` must not depend on the order in which the
// table is read.
template <class F>
void for_each_row(const ast::Table& table, F&& f) {
  for (const ast::Row* row : tables::body_rows(table.bodies)) f(*row);
  for (const auto& row : table.head.rows) f(row);
  for (const auto& row : table.foot.rows) f(row);
}

// Null means either an empty cell or one that needs block layout, so callers tell the two apart by
// content.size(). The pointer refers into `cell` and lives no longer than it.
const ast::Inlines* cell_inlines(const ast::Cell& cell) {
  if (cell.content.size() != 1) return nullptr;
  const ast::Block& b = cell.content.front();
  if (auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

}  // namespace detail

TableForm table_form(const brenk_ast::ast::Table& table) {
  namespace ast = brenk_ast::ast;
  bool block_content = false;
  bool spans = false;
  bool line_break = false;
  bool para = false;
  detail::for_each_row(table, [&](const ast::Row& row) {
    for (const ast::Cell& cell : row.cells) {
      if (cell.content.size() > 1 ||
          (cell.content.size() == 1 && !detail::cell_inlines(cell)))
        block_content = true;
      if (cell.row_span > 1 || cell.col_span > 1) spans = true;
      if (const ast::Inlines* ins = detail::cell_inlines(cell)) {
        if (cell.content.front().is<ast::Para>()) para = true;
        for (const ast::Inline& in : *ins)
          if (in.is<ast::LineBreak>()) line_break = true;
      }
    }
  });
  if (block_content) return TableForm::Grid;
  if (!table.foot.rows.empty() || spans) return TableForm::Grid;
  bool relative = false;
  // A width of zero counts as no relative width, just like an absent one.
  for (const ast::ColSpec& spec : table.col_specs)
    if (spec.width.width && *spec.width.width > 0) relative = true;
  if (!relative && !line_break) return TableForm::Simple;
  // Para cells matter only from here on: without a relative width or a line break, a table holding
  // them has already been given the Simple form.
  if (para) return TableForm::Grid;
  return TableForm::Multiline;
}

std::vector<std::vector<std::string>> filled_cells(std::span<const std::vector<fill::Piece>> cells,
                                                   std::span<const std::size_t> widths) {
  std::vector<std::vector<std::string>> out;
  out.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i)
    out.push_back(fill::fill_lines(cells[i], i < widths.size() ? widths[i] : 0));
  return out;
}

std::string pad_slack(std::string_view text, std::size_t slack, Alignment alignment) {
  std::string out;
  out.reserve(text.size() + slack);
  append_padded(out, text, slack, alignment);
  return out;
}

std::size_t measure_width(std::string_view text) { return width::measure(text); }

std::vector<std::string> lay_row(const std::vector<std::vector<std::string>>& cell_lines,
                                 std::size_t height, std::span<const std::size_t> widths,
                                 std::span<const Alignment> alignments, std::size_t columns) {
  const std::size_t count = std::max(cell_lines.size(), columns);
  // One column per cell covers the joining spaces with one to spare: widths 4, 5 and 6 give 3 + 15
  // = 18 for a padded line of 17.
  std::size_t line_width = count;
  for (std::size_t i = 0; i < count && i < widths.size(); ++i) line_width = brenk_base::saturating_add(line_width, widths[i]);
  // The result still has `height` entries, so a caller counting lines sees the same number either
  // way.
  if (!output_fits(brenk_base::saturating_mul(line_width, height))) return std::vector<std::string>(height);
  std::vector<std::string> lines;
  lines.reserve(height);
  for (std::size_t t = 0; t < height; ++t) {
    std::string line;
    line.reserve(line_width);
    append_line(line, count, [&](std::size_t i) {
      // A cell with fewer lines than the row gives empty text below its last one, which is still
      // padded so that later columns stay aligned.
      return i < cell_lines.size() && t < cell_lines[i].size() ? std::string_view(cell_lines[i][t])
                                                               : std::string_view();
    }, widths, alignments);
    lines.push_back(std::move(line));
  }
  return lines;
}

void extend_multiline_body(std::vector<std::string>& out, std::span<const MultilineRow> rows,
                           std::span<const std::size_t> widths,
                           std::span<const Alignment> alignments, std::size_t columns) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto cells = filled_cells(rows[r], widths);
    // Starting at 1 gives a row without cells a line of its own.
    std::size_t height = 1;
    for (const auto& c : cells) height = std::max(height, c.size());
    for (auto& line : lay_row(cells, height, widths, alignments, columns)) out.push_back(std::move(line));
    // A body of one row therefore does end with an empty line, whereas of two rows only the first
    // is followed by one.
    bool last_of_several = rows.size() >= 2 && r + 1 == rows.size();
    if (!last_of_several) out.emplace_back();
  }
}

std::string dash_rule(std::span<const std::size_t> widths) {
  std::size_t total = widths.size();
  for (std::size_t w : widths) total = brenk_base::saturating_add(total, w);
  if (!output_fits(total)) return {};
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(widths[i], '-');
  }
  return out;
}

std::string indent_lines(std::span<const std::string> lines, std::size_t indent) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    // Empty lines get no indent, so they carry no trailing spaces: "a", "", "b" at indent 2 become
    // "  a\n\n  b".
    if (!lines[i].empty()) {
      out.append(indent, ' ');
      out.append(lines[i]);
    }
  }
  return out;
}

}  // namespace brenk_writers::common::table_layout
