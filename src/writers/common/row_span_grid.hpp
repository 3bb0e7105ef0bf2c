// Laying the cells of successive table rows into column slots while row and column spans
// cover slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::common::tables {

// One column slot of a laid row: taken by a span (cell is null), or the start of a cell.
struct GridSlot {
  const brenk_ast::ast::Cell* cell = nullptr;
  std::size_t column = 0;
  bool covered() const { return cell == nullptr; }
};

class RowSpanGrid {
 public:
  explicit RowSpanGrid(std::size_t columns) : pending(columns, 0), columns(columns) {}

  // The slots of one row, top to bottom one call per row; spans placed here start counting
  // down with the next row.
  std::vector<GridSlot> place_slots(const std::vector<brenk_ast::ast::Cell>& cells);
  // The same into a reused list.
  void place_slots_into(const std::vector<brenk_ast::ast::Cell>& cells, std::vector<GridSlot>& out);

  std::vector<std::int64_t> pending;  // rows a span from above still covers, per column
  std::size_t columns;

 private:
  std::vector<std::size_t> active_;    // the columns whose pending count is above 0
  std::vector<std::size_t> counting_;  // scratch: active columns at the start of a row
};

// The cells of successive rows with their columns, as RowSpanGrid places them, for writers that
// need no covered slots. Work per row grows with the row's cells and the log of the width,
// never with the width itself or the width of a span.
class SpanTracker {
 public:
  explicit SpanTracker(std::size_t columns);
  void place_cells(const std::vector<brenk_ast::ast::Cell>& cells, std::vector<GridSlot>& out);

 private:
  // Per column, the last row a span from above covers it. A tree over the columns holds the
  // least and greatest such row of each range, so the next free column is found by descent.
  void grow_to(std::size_t n);
  std::size_t first_free(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from);
  std::size_t first_taken(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::size_t to);
  void assign(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::size_t to, std::int64_t v);
  void push(std::size_t node);
  std::int64_t leaf(std::size_t node, std::size_t lo, std::size_t hi, std::size_t at);

  std::size_t columns_;
  std::int64_t row_ = 0;
  std::size_t size_ = 0;  // leaves, a power of two
  std::vector<std::int64_t> min_, max_, set_;
  std::vector<bool> has_set_;
};

}  // namespace brenk_writers::common::tables
