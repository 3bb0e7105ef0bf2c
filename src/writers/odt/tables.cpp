// ODT tables: table and column styles, header rows, spans, filler cells.
#include <cmath>
#include <limits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/odt/builder.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::odt {

namespace table_detail {

// Whole cells, already closed, for columns that a row leaves empty. The style names have to match
// the two cell styles that write_odt defines once a table has been counted.
constexpr std::string_view kFillerHead =
    "<table:table-cell table:style-name=\"TableHeaderRowCell\" office:value-type=\"string\" />";
constexpr std::string_view kFillerBody =
    "<table:table-cell table:style-name=\"TableRowCell\" office:value-type=\"string\" />";

// Column specs decide when there are any, even if a row has more cells; table_rows then leaves the
// surplus out. Without specs, the row with the most cells sets the width, counting cells and not
// the columns they span. A table with neither specs nor cells has 0 columns.
std::uint64_t table_column_count(const ast::Table& t) {
  if (!t.col_specs.empty()) return t.col_specs.size();
  std::size_t most = 0;
  auto rows = [&](const std::vector<ast::Row>& rs) {
    for (const auto& r : rs) most = std::max(most, r.cells.size());
  };
  rows(t.head.rows);
  for (const auto& b : t.bodies) {
    rows(b.head);
    rows(b.body);
  }
  rows(t.foot.rows);
  return most;
}

// Spreadsheet-style names: 0 is "A", 25 is "Z", 26 is "AA", 701 is "ZZ", 702 is "AAA". These
// letters have no zero digit, hence the "- 1" at each step: 26 yields "A", then 26 / 26 - 1 = 0
// yields the second "A".
std::string column_letters(std::uint64_t i) {
  std::string out(1, static_cast<char>('A' + i % 26));
  while (i >= 26) {
    i = i / 26 - 1;
    out.insert(out.begin(), static_cast<char>('A' + i % 26));
  }
  return out;
}

// Zero and negative spans count as 1, and larger values stop at the 32-bit maximum, the type of
// the grid in Builder::table.
std::uint32_t clamp_span(std::int64_t v) {
  if (v < 1) return 1;
  if (v > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

}  // namespace table_detail

using namespace table_detail;

// Writes to two places: the styles of the table and its columns go to table_styles, the markup to
// body. The names "Table1" and "Table1.A" link them, and write_odt later puts table_styles in
// front of the body.
void Builder::table(const ast::Table& t) {
  if (!t.caption.long_caption.empty()) caption_block("TableCaption", t.caption.long_caption);
  // Copied into a local because the cells are rendered through render_block, which may raise
  // table_count again before this table is finished.
  std::uint64_t n = ++table_count;
  std::uint64_t columns = table_column_count(t);
  std::string name = "Table" + std::to_string(n);
  bool explicit_widths = false;
  double sum = 0;
  for (const auto& c : t.col_specs)
    if (c.width.width) {
      explicit_widths = true;
      sum += *c.width.width;
    }
  table_styles += "<style:style style:name=\"" + name +
                  "\" style:family=\"table\"><style:table-properties table:align=\"center\"";
  if (explicit_widths) {
    // Widths are fractions of the text width: 0.25 and 0.5 add up to 75%. Columns without a width
    // add nothing to the sum.
    double w = std::round(sum * 100);
    std::int64_t wi = 0;
    // Converting NaN or an out-of-range double to an integer is undefined, so those cases are
    // settled before the cast. The upper constant rounds to 2^63 as a double, which no longer
    // fits; hence ">=".
    if (std::isnan(w)) wi = 0;
    else if (w >= 9223372036854775807.0) wi = std::numeric_limits<std::int64_t>::max();
    else if (w <= -9223372036854775808.0) wi = std::numeric_limits<std::int64_t>::min();
    else wi = static_cast<std::int64_t>(w);
    table_styles += " style:rel-width=\"" + std::to_string(wi) + "%\"";
  }
  table_styles += " /></style:style>";
  std::vector<std::string> letters;
  letters.reserve(columns);
  for (std::uint64_t i = 0; i < columns; ++i) {
    letters.push_back(column_letters(i));
    table_styles += "<style:style style:name=\"" + name + "." + letters.back() + "\" style:family=\"table-column\"";
    if (explicit_widths) {
      // Widths become shares of 65535: 0.5 gives 32767 after truncation. A column without a width
      // gets 0 when another column has one.
      double w = i < t.col_specs.size() && t.col_specs[i].width.width ? *t.col_specs[i].width.width * 65535 : 0;
      std::uint64_t r = 0;
      // Written as !(w > 0) so that NaN lands here as well as zero and negative widths.
      if (!(w > 0)) r = 0;
      else if (w >= 18446744073709551615.0) r = std::numeric_limits<std::uint64_t>::max();
      else r = static_cast<std::uint64_t>(w);
      table_styles += "><style:table-column-properties style:rel-column-width=\"" + std::to_string(r) +
                      "*\" /></style:style>";
    } else {
      table_styles += " />";
    }
  }
  body += "<table:table table:name=\"" + name + "\" table:style-name=\"" + name + "\">";
  for (const auto& l : letters) body += "<table:table-column table:style-name=\"" + name + "." + l + "\" />";
  // For each column, how many coming rows a cell from above still covers. The one grid goes
  // through the head, the bodies and the foot, so a row span that runs past its section carries on
  // in the next.
  std::vector<std::uint32_t> grid(columns, 0);
  if (!t.head.rows.empty()) {
    body += "<table:table-header-rows>";
    table_rows(t.head.rows, true, columns, columns, t.col_specs, grid);
    body += "</table:table-header-rows>";
  }
  for (const auto& b : t.bodies) {
    // Passing all columns as heading columns gives these rows the heading paragraph style, while
    // the false keeps them out of the header cell style.
    table_rows(b.head, false, columns, columns, t.col_specs, grid);
    // A negative or oversized count means no heading columns. A count above the number of columns
    // needs no clamping, since it is only compared with column positions.
    std::uint64_t h = b.row_head_columns >= 0 && b.row_head_columns <= 0xFFFFFFFFLL
                          ? static_cast<std::uint64_t>(b.row_head_columns)
                          : 0;
    table_rows(b.body, false, h, columns, t.col_specs, grid);
  }
  table_rows(t.foot.rows, false, 0, columns, t.col_specs, grid);
  body += "</table:table>";
}

// Places the cells of each row from left to right into the columns the grid leaves free. grid must
// have one entry for each column and is updated for the rows to come. Once stopped is set, this
// call and later ones write no more rows.
void Builder::table_rows(const std::vector<ast::Row>& rows, bool header_section, std::uint64_t heading_columns,
                         std::uint64_t columns, const std::vector<ast::ColSpec>& colspecs,
                         std::vector<std::uint32_t>& grid) {
  std::string_view cell_style = header_section ? "TableHeaderRowCell" : "TableRowCell";
  std::string_view filler = header_section ? kFillerHead : kFillerBody;
  for (const auto& row : rows) {
    if (stopped) return;
    // With no columns there is nothing to place, but each row still gets its element.
    if (columns == 0) {
      body += "<table:table-row></table:table-row>";
      continue;
    }
    // Filler cells grow with the column count, not with the document: each row's share is
    // checked against the output budget and charged to it.
    std::uint64_t fillers = columns > row.cells.size() ? columns - row.cells.size() : 0;
    std::size_t cost = brenk_base::saturating_mul(static_cast<std::size_t>(fillers), filler.size());
    // Tested before the row is opened, so stopping here leaves no half-written row.
    if (!common::output_fits(cost)) {
      stopped = true;
      return;
    }
    brenk_base::budget::charge(cost);
    body += "<table:table-row>";
    std::uint64_t p = 0;
    std::size_t next = 0;
    // p is the column to fill, next the row's next cell. Cells still unplaced when p reaches the
    // last column are dropped.
    while (p < columns) {
      while (p < columns && grid[p] > 0) {
        // A covered column is counted down once for each row that passes it: a cell spanning 3
        // rows leaves 2 here, and the next two rows skip the column.
        --grid[p];
        ++p;
      }
      if (p >= columns) break;
      if (next >= row.cells.size()) {
        body += filler;
        ++p;
        continue;
      }
      const ast::Cell& cell = row.cells[next++];
      std::uint32_t rs = clamp_span(cell.row_span);
      std::uint32_t cs = clamp_span(cell.col_span);
      // Cuts the span at the right edge: a span of 4 starting at column 3 of 5 becomes 2. The grid
      // update below relies on this to stay in range.
      std::uint64_t cw = std::min<std::uint64_t>(cs, columns - p);
      // The column where the cell starts decides, even if the cell reaches beyond the heading
      // columns.
      bool heading = p < heading_columns;
      ast::Alignment align = cell.align;
      if (align == ast::Alignment::AlignDefault && p < colspecs.size()) align = colspecs[p].align;
      std::string style;
      // Only right and centre need a generated style, with the second member true for right and
      // false for centre. Left and default use the named ones.
      if (align == ast::Alignment::AlignRight) style = paragraph_style_name({heading, true});
      else if (align == ast::Alignment::AlignCenter) style = paragraph_style_name({heading, false});
      else style = heading ? "Table_20_Heading" : "Table_20_Contents";
      body += "<table:table-cell table:style-name=\"";
      body += cell_style;
      body += "\" office:value-type=\"string\"";
      if (cw >= 2) body += " table:number-columns-spanned=\"" + std::to_string(cw) + "\"";
      if (rs >= 2) body += " table:number-rows-spanned=\"" + std::to_string(rs) + "\"";
      body += '>';
      // If the content writes nothing, the ">" just written is taken back and the cell is closed
      // as an empty element.
      std::size_t mark = body.size();
      for (const auto& b : cell.content) render_block(b, &style);
      if (body.size() == mark) {
        body.pop_back();
        body += "/>";
      } else {
        body += "</table:table-cell>";
      }
      if (rs >= 2)
        for (std::uint64_t k = p; k < p + cw; ++k) grid[k] = rs - 1;
      p += cw;
    }
    body += "</table:table-row>";
  }
}

}  // namespace brenk_writers::odt
