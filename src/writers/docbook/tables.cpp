// DocBook tables: CALS tables on a regular grid, spanned positions written as empty entries.
#include <cmath>
#include <limits>

#include "base/budget.hpp"
#include "writers/docbook/renderer.hpp"

namespace brenk_writers::docbook {

namespace table_detail {

// Placement of the cells of one row group on the columns.
struct CellGrid {
  // Rows below the current one in which each column is still taken by a cell placed higher up; 0
  // means the column is free.
  std::vector<std::int64_t> pending;
  std::size_t columns = 0;
  std::size_t row_head_columns = 0;

  // Cells take the free columns from left to right. A slot that stays null is either covered by a
  // span or has no cell in this row, and group_rows() writes both as empty entries. Cells left
  // over once the columns run out are dropped.
  std::vector<const ast::Cell*> place(const std::vector<ast::Cell>& cells) {
    std::vector<const ast::Cell*> slots(columns, nullptr);
    std::vector<bool> covered(columns);
    // Noted before any cell is placed, so that the countdown at the end skips a row span that
    // starts in this row. A cell with row_span 3 sets its column to 2; the next two rows bring it
    // to 1 and then 0, and the row after those may use the column again.
    for (std::size_t c = 0; c < columns; ++c) covered[c] = pending[c] > 0;
    std::size_t c = 0;
    for (const auto& cell : cells) {
      while (c < columns && pending[c] > 0) ++c;
      if (c >= columns) break;
      slots[c] = &cell;
      std::size_t span = cell.col_span >= 0 && cell.col_span <= 0xFFFFFFFFLL ? static_cast<std::size_t>(cell.col_span) : 1;
      if (span == 0) span = 1;
      // A span may not cross from the row head columns into the others. With 4 columns and 1 row
      // head column, a col_span of 3 is cut to 1 at column 0, but fits at column 1, where the
      // limit is 3.
      std::size_t limit = c < row_head_columns ? row_head_columns - c : columns - c;
      if (limit < 1) limit = 1;
      if (span > limit) span = limit;
      std::int64_t rows = cell.row_span > 1 ? cell.row_span - 1 : 0;
      for (std::size_t k = c; k < c + span && k < columns; ++k) pending[k] = rows;
      c += span;
    }
    for (std::size_t k = 0; k < columns; ++k)
      if (covered[k] && pending[k] > 0) --pending[k];
    return slots;
  }
};

std::string colwidth(double w) {
  double v = std::round(w * 100.0);
  if (std::isnan(v) || v < 0) v = 0;
  // As a double the constant is 2^64. Casting a value that large, or infinity, to a 64-bit integer
  // is undefined, so the largest integer is written instead.
  if (v >= 18446744073709551615.0) return std::to_string(std::numeric_limits<std::uint64_t>::max()) + "*";
  return std::to_string(static_cast<std::uint64_t>(v)) + "*";
}

}  // namespace table_detail

using namespace table_detail;

// Gives each row's text with a flag telling whether one of its cells holds blocks. The grid is new
// for each call, so a row span ends with its row group. Once the budget is spent the rest of the
// rows are left out, so the result can be shorter than `rows`.
std::vector<std::pair<bool, std::string>> Renderer::group_rows(const std::vector<ast::Row>& rows,
                                                               std::size_t columns,
                                                               std::size_t row_head_columns,
                                                               std::size_t indent) {
  CellGrid grid;
  grid.columns = columns;
  grid.pending.assign(columns, 0);
  grid.row_head_columns = row_head_columns < columns ? row_head_columns : columns;
  std::string empty;
  std::vector<std::pair<bool, std::string>> out;
  for (const auto& row : rows) {
    if (spent()) break;
    auto slots = grid.place(row.cells);
    bool content = false;
    std::string entries;
    for (const ast::Cell* cell : slots) {
      if (!entries.empty()) entries += '\n';
      if (!cell) {
        if (empty.empty()) empty = element(indent + 2, "entry", "", "");
        entries += empty;
        continue;
      }
      if (!cell->content.empty()) content = true;
      entries += element(indent + 2, "entry", "", blocks(cell->content, indent + 4, false, false));
    }
    out.emplace_back(content, element(indent, "row", "", entries));
    // Rows grow with the column count, not with the document: they count against the budget.
    brenk_base::budget::charge(out.back().second.size());
  }
  return out;
}

std::string Renderer::table(const ast::Table& t, std::size_t indent) {
  // A table needs at least one column; one without specifications gets a default one.
  std::vector<ast::ColSpec> specs = t.col_specs;
  if (specs.empty()) specs.emplace_back();
  const std::size_t columns = specs.size();
  std::vector<std::string> body_rows;
  auto head_rows = group_rows(t.head.rows, columns, 0, indent + 6);
  std::string thead;
  for (std::size_t i = 0; i < head_rows.size(); ++i) {
    if (i == 0) {
      // A first head row without content gives no thead at all, and its text is dropped. Further
      // head rows move to the front of the body.
      if (head_rows[0].first) {
        thead = element(indent + 4, "thead", "", head_rows[0].second);
        thead += '\n';
      }
    } else {
      body_rows.push_back(std::move(head_rows[i].second));
    }
  }
  auto take = [&](std::vector<std::pair<bool, std::string>> rows) {
    for (auto& r : rows) body_rows.push_back(std::move(r.second));
  };
  for (const auto& body : t.bodies) {
    take(group_rows(body.head, columns, 0, indent + 6));
    std::size_t rhc = body.row_head_columns >= 0 && body.row_head_columns <= 0xFFFFFFFFLL
                          ? static_cast<std::size_t>(body.row_head_columns) : 0;
    take(group_rows(body.body, columns, rhc, indent + 6));
  }
  take(group_rows(t.foot.rows, columns, 0, indent + 6));
  // Has to come before the filler row below: with a spent budget group_rows() returns no row, and
  // front() on its result would be undefined.
  if (spent()) return {};
  std::string rows;
  if (body_rows.empty()) {
    // A tbody needs a row: one of empty entries.
    ast::Row blank;
    auto filler = group_rows({blank}, columns, 0, indent + 6);
    rows = filler.front().second;
  }
  for (const auto& r : body_rows) {
    if (!rows.empty()) rows += '\n';
    rows += r;
  }
  std::string head;
  for (const auto& spec : specs) {
    head.append(indent + 4, ' ');
    head += "<colspec";
    if (spec.width.width) push_attribute(head, "colwidth", colwidth(*spec.width.width));
    std::string_view align = "left";
    if (spec.align == ast::Alignment::AlignRight) align = "right";
    else if (spec.align == ast::Alignment::AlignCenter) align = "center";
    push_attribute(head, "align", align);
    head += " />\n";
  }
  head += thead;
  head += element(indent + 4, "tbody", "", rows);
  std::string cols;
  push_attribute(cols, "cols", std::to_string(columns));
  std::string tgroup = element(indent + 2, "tgroup", cols, head);
  ast::Inlines title = caption_inlines(t.caption.long_caption);
  // The caption decides the element: without title inlines the table is an informaltable. The
  // title is rendered after the rows, so an id used in both is kept by the cell.
  if (title.empty()) return element(indent, "informaltable", "", tgroup);
  std::string content = inline_element(title, indent + 2);
  content += '\n';
  content += tgroup;
  return element(indent, "table", "", content);
}

}  // namespace brenk_writers::docbook
