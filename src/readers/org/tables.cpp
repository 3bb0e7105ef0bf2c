// Pipe tables: rows, rule lines, the header split, padding and the caption.
#include "readers/org/internal.hpp"

namespace brenk_readers::org {

namespace {

struct TableRow {
  bool rule = false;
  std::vector<std::string_view> cells;
};

// The trimmed line must not be empty, as substr(1) drops its first character; parse_table passes
// only lines that is_table_line accepts. "| a | b |" gives the cells "a" and "b".
TableRow parse_table_row(std::string_view line) {
  std::string_view t = trim(line).substr(1);
  if (!t.empty() && t.back() == '|') t.remove_suffix(1);
  TableRow row;
  if (!t.empty() && t.find_first_not_of("-+:| ") == std::string_view::npos) {
    row.rule = true;
    return row;
  }
  std::size_t p = 0;
  for (;;) {
    std::size_t q = t.find('|', p);
    row.cells.push_back(trim(t.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p)));
    if (q == std::string_view::npos) break;
    p = q + 1;
  }
  return row;
}

// Pads a short row up to `columns`, paying for the invented cells from the document's allowance.
// When that cannot cover them the row stays short, but no cell of the source is lost.
ast::Row build_row(const TableRow& src, std::size_t columns, Context& ctx) {
  ast::Row row;
  std::size_t wanted = columns;
  if (src.cells.size() < columns && !ctx.fill.take(columns - src.cells.size())) wanted = src.cells.size();
  row.cells.reserve(wanted);
  for (std::size_t k = 0; k < wanted; ++k) {
    ast::Cell cell;
    if (k < src.cells.size() && !src.cells[k].empty())
      cell.content.emplace_back(ast::Plain{parse_inlines(src.cells[k], ctx)});
    row.cells.push_back(std::move(cell));
  }
  return row;
}

}  // namespace

std::size_t parse_table(const LineList& lines, std::size_t start, std::size_t end, Context& ctx, Affiliated& pending,
                        ast::Blocks& out) {
  std::vector<TableRow> rows;
  std::size_t i = start;
  for (; i < end && is_table_line(lines[i]); ++i) rows.push_back(parse_table_row(lines[i]));

  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.cells.size());
  ast::Table table;
  table.col_specs.resize(columns);
  std::vector<ast::Row> head, body;
  bool header_closed = false, seen_row = false;
  for (const auto& r : rows) {
    if (r.rule) {
      // A rule above the first row is only a border. The first rule after a row ends the header,
      // and later ones change nothing.
      if (seen_row && body.empty()) header_closed = true;
      continue;
    }
    seen_row = true;
    (header_closed ? body : head).push_back(build_row(r, columns, ctx));
  }
  // No rule came after a row, so the rows collected as header are really the body.
  if (!header_closed) {
    body = std::move(head);
    head.clear();
  }
  table.head.rows = std::move(head);
  table.bodies.emplace_back();
  table.bodies.back().body = std::move(body);
  // The caption and name are used up here; clearing `pending` keeps them from being attached to
  // the next block as well.
  Affiliated taken = std::move(pending);
  pending = {};
  if (taken.caption) table.caption.long_caption.emplace_back(ast::Plain{std::move(*taken.caption)});
  if (taken.name) table.attr.id = *taken.name;
  ast::TableBlock block;
  block.table.mut() = std::move(table);
  out.emplace_back(std::move(block));
  return i - start;
}

}  // namespace brenk_readers::org
