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
  // The same into a reused list. Without `with_covered` only the cells' slots are listed, and
  // the work per row no longer grows with the width of the table or of a span.
  void place_slots_into(const std::vector<brenk_ast::ast::Cell>& cells, std::vector<GridSlot>& out,
                        bool with_covered = true);

  std::vector<std::int64_t> pending;  // rows a span from above still covers, per column
  std::size_t columns;

 private:
  std::vector<std::size_t> active_;    // the columns whose pending count is above 0
  std::vector<std::size_t> counting_;  // scratch: active columns at the start of a row
};

}  // namespace brenk_writers::common::tables
