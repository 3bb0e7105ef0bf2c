// Tables: header rows, row groups, spans and squaring.
#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "readers/odt/converter.hpp"

namespace brenk_readers::odt {

namespace {

// A missing, malformed or smaller value reads as 1, so "0", "-3" and "2x" give 1 while "3" gives
// 3.
std::int64_t span_attr(const Element& cell, std::string_view local) {
  auto v = cell.attr(local);
  if (!v) return 1;
  auto n = parse_i64(*v);
  return n && *n >= 2 ? *n : 1;
}

// Spans come from the document and may be huge, so the sum stops at the largest int64 instead of
// overflowing; spans of 2, 1 and 3 give 6.
std::int64_t row_width(const ast::Row& row) {
  std::int64_t w = 0;
  for (const auto& c : row.cells) {
    std::int64_t s = std::max<std::int64_t>(1, c.col_span);
    w = w > std::numeric_limits<std::int64_t>::max() - s ? std::numeric_limits<std::int64_t>::max() : w + s;
  }
  return w;
}

}  // namespace

// Children not named table-cell, covered cells among them, add no cell; square_rows works out
// covered columns from the row spans instead.
ast::Row Converter::convert_row(const Element& row) {
  ast::Row out;
  for (const auto& n : row.children) {
    const Element* e = n.element();
    if (!e || xml::local_name(e->name) != "table-cell") continue;
    ast::Cell cell;
    cell.col_span = span_attr(*e, "number-columns-spanned");
    cell.row_span = span_attr(*e, "number-rows-spanned");
    ast::Blocks content = convert_blocks(*e, 1, std::nullopt, false);
    if (content.size() == 1 && content.front().is<ast::Para>())
      content = compact(std::move(content));
    cell.content = std::move(content);
    out.cells.push_back(std::move(cell));
  }
  return out;
}

// Squares the rows as far as the document's fill allowance reaches. Pending row spans are kept
// only for the columns still covered; the counter work and the padding of every row are drawn
// from the allowance, and once it is spent the remaining rows stay as they are.
void Converter::square_rows(std::vector<ast::Row>& rows, std::int64_t columns) {
  std::map<std::int64_t, std::int64_t> pending;  // column -> further rows covered (> 0)
  for (auto& row : rows) {
    if (!fill->take(pending.size() + 1)) return;
    const auto occupied = static_cast<std::int64_t>(pending.size());
    // Spans starting in this row are gathered apart from pending, since they cover columns only
    // from the following row on; mixed in, they would make the cursor skip columns of this row.
    std::map<std::int64_t, std::int64_t> next;
    std::int64_t cursor = 0;
    for (const auto& cell : row.cells) {
      while (pending.count(cursor)) ++cursor;
      std::int64_t cs = std::max<std::int64_t>(1, cell.col_span);
      if (cell.row_span >= 2 && cursor < columns) {
        // Comparing with columns - cs avoids overflow in cursor + cs. With 5 columns, cursor 3 and
        // a span of 4, 3 > 1 holds, so last is 5 and columns 3 and 4 are marked.
        std::int64_t last = std::max(cursor + 1, std::min(columns, cursor > columns - cs ? columns : cursor + cs));
        if (!fill->take(static_cast<std::size_t>(last - cursor))) return;
        for (std::int64_t c = cursor; c < last; ++c) next[c] = cell.row_span - 1;
      }
      cursor = cursor > std::numeric_limits<std::int64_t>::max() - cs ? std::numeric_limits<std::int64_t>::max()
                                                                      : cursor + cs;
    }
    std::int64_t width = row_width(row);
    // Covered columns need no cell: with 4 columns, one covered from above and two single cells,
    // the target is 3 and one empty cell is added.
    std::int64_t target = columns - occupied;
    if (width < target) {
      if (!fill->take(static_cast<std::size_t>(target - width))) return;
      for (; width < target; ++width) row.cells.push_back(ast::Cell{});
    }
    // A span of 3 rows is stored as 2, becomes 1 here and is then dropped. A column claimed by a
    // cell of this row keeps the new count.
    for (auto& [col, left] : pending)
      if (!next.count(col) && left - 1 > 0) next.emplace(col, left - 1);
    pending = std::move(next);
  }
}

ast::Block Converter::convert_table(const Element& table) {
  std::vector<ast::Row> head, body;
  for (const auto& n : table.children) {
    const Element* e = n.element();
    if (!e) continue;
    auto local = xml::local_name(e->name);
    auto take_rows = [&](std::vector<ast::Row>& into) {
      for (const auto& m : e->children)
        if (const Element* r = m.element(); r && xml::local_name(r->name) == "table-row") into.push_back(convert_row(*r));
    };
    if (local == "table-header-rows") take_rows(head);
    else if (local == "table-rows" || local == "table-row-group") take_rows(body);
    else if (local == "table-row") body.push_back(convert_row(*e));
  }
  std::int64_t columns = 0;
  for (const auto* rows : {&head, &body})
    for (const auto& r : *rows) columns = std::max(columns, row_width(r));
  // The cap bounds the column specs and the padding; rows that are wider keep their cells.
  columns = std::min(columns, kMaxColumns);
  // Head and body are squared separately, so a row span in the head does not reach into the body.
  square_rows(head, columns);
  square_rows(body, columns);

  ast::Table t;
  t.col_specs.assign(static_cast<std::size_t>(columns), ast::ColSpec{});
  t.head.rows = std::move(head);
  ast::TableBody tb;
  tb.body = std::move(body);
  t.bodies.push_back(std::move(tb));
  ast::TableBlock block;
  block.table = std::move(t);
  return block;
}

}  // namespace brenk_readers::odt
