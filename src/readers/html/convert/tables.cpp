// Tables: sections, rows and cells, the head row, column specifications.
#include <utility>

#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"
#include "readers/html/table.hpp"

namespace brenk_readers::html::convert {

namespace {

bool is_named(const Node& n, std::string_view name) {
  const Element* e = n.element();
  return e && e->name == name;
}

}  // namespace

std::vector<ast::Cell> Converter::row_cells(const Element& tr) {
  std::vector<ast::Cell> cells;
  // Sums the column spans to the left in this row; cells reaching down from rows above are not
  // counted.
  std::int64_t column = 0;
  for (const Node& n : tr.children) {
    const Element* e = n.element();
    if (!e || (!e->is("td") && !e->is("th"))) continue;
    ast::Cell cell;
    ast::Attr attr = helpers::extract_attr(*e, {"align", "rowspan", "colspan"});
    table::normalize_cell_style(attr);
    cell.attr = std::move(attr);
    cell.align = table::cell_alignment(*e);
    cell.row_span = table::span_attr(*e, "rowspan");
    // Columns a span adds beyond its cell are paid for like filler cells, so a few bytes of
    // markup cannot ask for a thousand columns each.
    cell.col_span = table::charged_span(table::cut_span(table::span_attr(*e, "colspan"), column), span_columns_);
    column += cell.col_span;
    cell.content = child_blocks(e->children, ParaMode::Keep);
    cells.push_back(std::move(cell));
  }
  return cells;
}

// Takes only direct `tr` children. When `elements` is given it gets one entry per row added, which
// keeps it parallel to `rows`.
void Converter::section_rows(const Element& section, std::vector<ast::Row>& rows,
                             std::vector<const Element*>* elements) {
  for (const Node& n : section.children) {
    if (!is_named(n, "tr")) continue;
    rows.push_back(ast::Row{ast::Attr{}, row_cells(*n.element())});
    if (elements) elements->push_back(n.element());
  }
}

void Converter::emit_table(const Element& e, ast::Blocks& out) {
  ast::Table t;
  t.attr = helpers::extract_attr(e);
  std::vector<ast::Row> body;
  // row_elements[i] is the element that body[i] was read from. table::row_head_columns gets both
  // lists, so whatever adds or removes a row has to do so in both.
  std::vector<const Element*> row_elements;
  std::vector<ast::ColWidth> widths;
  for (const Node& n : e.children) {
    const Element* c = n.element();
    if (!c) continue;
    if (c->is("tr")) {
      body.push_back(ast::Row{ast::Attr{}, row_cells(*c)});
      row_elements.push_back(c);
    } else if (c->is("thead")) {
      section_rows(*c, t.head.rows, nullptr);
    } else if (c->is("tbody")) {
      section_rows(*c, body, &row_elements);
    } else if (c->is("tfoot")) {
      section_rows(*c, t.foot.rows, nullptr);
    } else if (c->is("caption")) {
      // A later caption replaces an earlier one, as a later `colgroup` does with the widths, while
      // the rows of repeated sections are appended.
      t.caption = ast::Caption{std::nullopt, child_blocks(c->children, ParaMode::Keep)};
    } else if (c->is("colgroup")) {
      widths = table::column_widths(*c, span_columns_);
    }
  }
  // With no row from a `thead`, a first body row that has `th` cells and no `td` becomes the head.
  // A row mixing both stays in the body.
  if (t.head.rows.empty() && !row_elements.empty()) {
    bool td = false, th = false;
    for (const Node& n : row_elements.front()->children) {
      td = td || is_named(n, "td");
      th = th || is_named(n, "th");
    }
    if (!td && th) {
      row_elements.erase(row_elements.begin());
      t.head.rows.push_back(std::move(body.front()));
      body.erase(body.begin());
    }
  }
  std::size_t columns = widths.size();
  // The count starts from the colgroup widths and grows to the widest row: 2 widths and a row with
  // spans 1 and 3 give 4 columns. A span below 1 counts as 1.
  auto widen = [&](const std::vector<ast::Row>& rows) {
    for (const ast::Row& r : rows) {
      std::size_t w = 0;
      for (const ast::Cell& c : r.cells) w += static_cast<std::size_t>(std::max<std::int64_t>(1, c.col_span));
      columns = std::max(columns, w);
    }
  };
  widen(t.head.rows);
  widen(body);
  widen(t.foot.rows);
  std::vector<ast::Alignment> aligns(columns, ast::Alignment::AlignDefault);
  // Alignment comes from a single row, the first of the body or else the first of the head; the
  // foot is not consulted. Cells spanning 2 and 1 columns, aligned right and left, give right,
  // right, left. Columns beyond that row keep the default.
  const std::vector<ast::Row>* source = !body.empty() ? &body : !t.head.rows.empty() ? &t.head.rows : nullptr;
  if (source) {
    std::size_t col = 0;
    for (const ast::Cell& c : source->front().cells)
      for (std::int64_t k = 0; k < std::max<std::int64_t>(1, c.col_span) && col < columns; ++k)
        aligns[col++] = c.align;
  }
  t.col_specs.reserve(columns);
  for (std::size_t i = 0; i < columns; ++i)
    t.col_specs.push_back(ast::ColSpec{aligns[i], i < widths.size() ? widths[i] : ast::ColWidth{}});
  ast::TableBody tb;
  // Has to be computed before the next line moves body away.
  tb.row_head_columns = table::row_head_columns(row_elements, body, span_steps_);
  tb.body = std::move(body);
  t.bodies.push_back(std::move(tb));
  out.push_back(ast::TableBlock{std::move(t)});
}

}  // namespace brenk_readers::html::convert
