// Tables: caption, columns, head, bodies with row heads, foot; cells placed under spans.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "writers/common/row_span_grid.hpp"
#include "writers/html/escape.hpp"
#include "writers/html/flavor.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::html {

using namespace std::string_view_literals;

namespace tables_detail {

using brenk_ast::ast::Alignment;
using brenk_ast::ast::Row;

// Renders a table from the top down, with each section's rows going through `State::row`, which
// settles every cell's column, tag and alignment. Columns matter because they supply the default
// alignment and decide which cells are row heads. A section where no cell spans more than one slot
// counts columns by cell index; any other gets a `SpanTracker`, which must see the section's rows
// in order. Caption and cells are rendered in output order, so footnotes inside them are numbered
// in that order too.
std::string_view alignment_style(Alignment a) {
  switch (a) {
    case Alignment::AlignLeft: return "text-align: left;";
    case Alignment::AlignRight: return "text-align: right;";
    case Alignment::AlignCenter: return "text-align: center;";
    case Alignment::AlignDefault: return "";
  }
  return "";
}

// The table width in percent when the explicit column widths sum to less than the whole.
std::optional<std::uint32_t> table_width_percent(const std::vector<brenk_ast::ast::ColSpec>& specs) {
  // Tells explicit widths that add up to zero, which give 0, from columns that are all default,
  // which give no width.
  bool any = false;
  double sum = 0;
  for (const auto& c : specs) {
    if (c.width.is_default()) continue;
    any = true;
    sum += *c.width.width;
  }
  // Widths 0.25 and 0.5 beside a default column sum to 0.75 and give 75. A sum of 1 or more gives
  // nothing, and so does NaN, which fails the comparison.
  if (!any || !(sum < 1.0)) return std::nullopt;
  double p = std::round(sum * 100.0);
  if (std::isnan(p) || p <= 0) return 0u;
  if (p >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(p);
}

// Whether every cell of these rows takes one slot of one row: then no span covers a slot, and
// the cells of each row stand in turn from the first column.
bool single_slots(const std::vector<Row>& rows) {
  // One larger span anywhere rules out the whole set, since a row span also shifts cells in later
  // rows. An empty set passes.
  for (const Row& r : rows)
    for (const auto& cell : r.cells)
      if (cell.col_span > 1 || cell.row_span > 1) return false;
  return true;
}

// The style of an aligned cell without attributes of its own, as `cell_attr_into` and
// `cell_attr_html4_into` write it for an empty attribute set.
void plain_cell_align_into(std::string& out, Alignment align, bool xhtml) {
  if (xhtml) {
    switch (align) {
      case Alignment::AlignLeft: append_literal(out, "\0align=\"left\""); break;
      case Alignment::AlignRight: append_literal(out, "\0align=\"right\""); break;
      case Alignment::AlignCenter: append_literal(out, "\0align=\"center\""); break;
      case Alignment::AlignDefault: break;
    }
    return;
  }
  switch (align) {
    case Alignment::AlignLeft: append_literal(out, "\0style=\"text-align: left;\""); break;
    case Alignment::AlignRight: append_literal(out, "\0style=\"text-align: right;\""); break;
    case Alignment::AlignCenter: append_literal(out, "\0style=\"text-align: center;\""); break;
    case Alignment::AlignDefault: break;
  }
}

// The whole start tag of a cell without attributes or spans: the tag name, what
// `plain_cell_align_into` writes and the closing ">", by [xhtml][head][alignment].
constexpr std::string_view kPlainCellOpen[2][2][4] = {
    {{"<td\0style=\"text-align: left;\">"sv, "<td\0style=\"text-align: right;\">"sv,
      "<td\0style=\"text-align: center;\">"sv, "<td>"sv},
     {"<th\0style=\"text-align: left;\">"sv, "<th\0style=\"text-align: right;\">"sv,
      "<th\0style=\"text-align: center;\">"sv, "<th>"sv}},
    {{"<td\0align=\"left\">"sv, "<td\0align=\"right\">"sv, "<td\0align=\"center\">"sv, "<td>"sv},
     {"<th\0align=\"left\">"sv, "<th\0align=\"right\">"sv, "<th\0align=\"center\">"sv, "<th>"sv}}};
// `State::row` casts the alignment straight to the last index of the table above, so reordering
// the enumerators would silently pick wrong tags.
static_assert(static_cast<int>(Alignment::AlignLeft) == 0 && static_cast<int>(Alignment::AlignRight) == 1 &&
              static_cast<int>(Alignment::AlignCenter) == 2 && static_cast<int>(Alignment::AlignDefault) == 3);

}  // namespace tables_detail

using namespace tables_detail;
using brenk_ast::ast::Row;
using brenk_writers::common::tables::GridSlot;
using brenk_writers::common::tables::SpanTracker;

void State::table(std::string& out, const brenk_ast::ast::Table& t) {
  std::vector<Alignment> alignments;
  alignments.reserve(t.col_specs.size());
  for (const auto& c : t.col_specs) alignments.push_back(c.align);
  const std::size_t columns = t.col_specs.size();

  out.append("<table"sv);
  // A style key is handed over here as one to leave out, because the code below merges it with the
  // width.
  if (auto pct = table_width_percent(t.col_specs)) {
    // One style attribute: the width, then the table's own declarations (which win).
    helpers::render_attr_into(out, t.attr, false, flavor, {"style"});
    append_literal(out, "\0style=\"width:");
    out.append(std::to_string(*pct));
    out.append("%;"sv);
    // The first style key counts and the loop stops there. With a width of 75 and a style of
    // color: red, the value becomes width:75%; color: red. A blank style adds nothing, not even
    // the space.
    for (const auto& [key, value] : t.attr.attrs) {
      if (key != "style") continue;
      std::string_view own = value;
      while (!own.empty() && (own.front() == ' ' || own.front() == '\t' || own.front() == '\n')) own.remove_prefix(1);
      if (!own.empty()) {
        out.push_back(' ');
        escape_into(own, out, true, true);
      }
      break;
    }
    out.push_back('"');
  } else {
    helpers::render_attrs(out, t.attr, flavor);
  }
  out.push_back('>');
  if (!t.caption.long_caption.empty()) {
    out.append("\n<caption>"sv);
    blocks(out, t.caption.long_caption);
    out.append("</caption>"sv);
  }
  helpers::colgroup_into(out, t.col_specs, flavor);
  if (!t.head.rows.empty()) {
    out.append("\n<thead"sv);
    helpers::render_attrs(out, t.head.attr, flavor);
    out.append(">\n"sv);
    rows(out, t.head.rows, alignments, true);
    out.append("\n</thead>"sv);
  }
  // Rows here each bring their own leading line feed, unlike in `rows`, which puts them just
  // between rows.
  for (const auto& body : t.bodies) {
    out.append("\n<tbody"sv);
    helpers::render_attrs(out, body.attr, flavor);
    out.push_back('>');
    if (!body.head.empty()) {
      // Head rows and body rows get separate trackers, so a row span in the body's head does not
      // reach into the rows below it.
      std::optional<SpanTracker> head_grid;
      if (!single_slots(body.head)) head_grid.emplace(columns);
      for (const Row& r : body.head) {
        out.push_back('\n');
        row(out, r, alignments, true, 0, head_grid ? &*head_grid : nullptr);
      }
      // Together with the line feed before the first body row, this leaves a blank line between
      // the two groups.
      out.push_back('\n');
    }
    std::optional<SpanTracker> body_grid;
    if (!single_slots(body.body)) body_grid.emplace(columns);
    for (const Row& r : body.body) {
      out.push_back('\n');
      row(out, r, alignments, false, body.row_head_columns, body_grid ? &*body_grid : nullptr);
    }
    out.append("\n</tbody>"sv);
  }
  const bool foot = !t.foot.rows.empty();
  if (foot) {
    // After a body the foot follows the closing tag directly, on the same line; the line feed is
    // written just when there is no body.
    if (t.bodies.empty()) out.push_back('\n');
    out.append("<tfoot"sv);
    helpers::render_attrs(out, t.foot.attr, flavor);
    out.append(">\n"sv);
    rows(out, t.foot.rows, alignments, false);
    out.append("\n</tfoot>"sv);
  }
  // A table that ends with a body closes after one line feed; one with a foot, or without bodies,
  // has a blank line first.
  out.append(!t.bodies.empty() && !foot ? "\n</table>" : "\n\n</table>");
}

// Writes line feeds between rows and none around them, so the caller supplies those. The tracker
// lives for the whole call, which lets a row span carry over to later rows.
void State::rows(std::string& out, const std::vector<Row>& rs, const std::vector<Alignment>& alignments, bool header) {
  std::optional<SpanTracker> grid;
  if (!single_slots(rs)) grid.emplace(alignments.size());
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (i) out.push_back('\n');
    row(out, rs[i], alignments, header, 0, grid ? &*grid : nullptr);
  }
}

// Without a grid, the row's cells take one slot each (see `single_slots`): cell k stands in
// column k, as the grid would place it.
void State::row(std::string& out, const Row& r, const std::vector<Alignment>& alignments, bool header,
                std::int64_t row_head_columns, SpanTracker* grid) {
  const bool xhtml = is_xhtml_family(flavor);
  // A negative count is clamped before the cast; as an unsigned number, -1 would be huge and turn
  // the whole row into heads.
  const std::uint64_t head_columns = row_head_columns < 0 ? 0 : static_cast<std::uint64_t>(row_head_columns);
  out.append("<tr"sv);
  helpers::render_attrs(out, *r.attr, flavor);
  out.append(">\n"sv);
  auto cell_into = [&](const brenk_ast::ast::Cell& cell, std::size_t column) {
    // With one row head column, the cell in column 0 is a th and the one in column 1 a td. In
    // header rows the column does not matter.
    const bool head = header || column < head_columns;
    // The cell's own alignment comes first, then its column's; a column beyond the specs stays at
    // the default.
    Alignment align = cell.align;
    if (align == Alignment::AlignDefault)
      align = column < alignments.size() ? alignments[column] : Alignment::AlignDefault;
    // The ready-made tags hold no span or attribute, so all three conditions are needed. A centred
    // header cell outside the XHTML family takes entry [0][1][2].
    if (cell.col_span == 1 && cell.row_span == 1 && cell.attr->empty()) {
      out.append(kPlainCellOpen[xhtml][head][static_cast<int>(align)]);
    } else {
      out.append(head ? "<th"sv : "<td"sv);
      if (cell.col_span != 1) {
        append_literal(out, "\0colspan=\"");
        out.append(std::to_string(cell.col_span));
        out.push_back('"');
      }
      if (cell.row_span != 1) {
        append_literal(out, "\0rowspan=\"");
        out.append(std::to_string(cell.row_span));
        out.push_back('"');
      }
      if (cell.attr->empty()) plain_cell_align_into(out, align, xhtml);
      else if (xhtml) helpers::cell_attr_html4_into(out, *cell.attr, align, flavor);
      else helpers::cell_attr_into(out, *cell.attr, alignment_style(align));
      out.push_back('>');
    }
    // A cell of one Plain (most cells) is its inlines, as the general path writes them.
    const brenk_ast::ast::Plain* plain =
        cell.content.size() == 1 && flavor != HtmlFlavor::Epub2 ? cell.content[0].get_if<brenk_ast::ast::Plain>() : nullptr;
    // This shortcut skips the block walk for a lone Plain. EPUB 2 is kept out of it and goes
    // through `blocks`.
    if (plain) inlines(out, plain->content);
    else blocks(out, cell.content);
    out.append(head ? "</th>"sv : "</td>"sv);
  };
  if (!grid) {
    for (std::size_t k = 0; k < r.cells.size(); ++k) {
      if (k) out.push_back('\n');
      cell_into(r.cells[k], k);
    }
  } else {
    // The column comes from the slot, not from the cell's index: under a cell in column 0 that
    // spans two rows, the next row's first cell stands in column 1 and takes that column's
    // alignment.
    std::vector<GridSlot> slots;
    grid->place_cells(r.cells, slots);
    bool first = true;
    for (const GridSlot& slot : slots) {
      if (!first) out.push_back('\n');
      first = false;
      cell_into(*slot.cell, slot.column);
    }
  }
  out.append("\n</tr>"sv);
}

}  // namespace brenk_writers::html
