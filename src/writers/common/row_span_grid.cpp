#include "writers/common/row_span_grid.hpp"

#include <algorithm>
#include <limits>

namespace brenk_writers::common::tables {

std::vector<GridSlot> RowSpanGrid::place_slots(const std::vector<brenk_ast::ast::Cell>& cells) {
  std::vector<GridSlot> out;
  place_slots_into(cells, out);
  return out;
}

void RowSpanGrid::place_slots_into(const std::vector<brenk_ast::ast::Cell>& cells, std::vector<GridSlot>& out) {
  out.clear();
  // Columns covered from above before this row: their counts drop once the row is placed.
  std::vector<std::size_t> counting;
  for (std::size_t c = 0; c < pending.size(); ++c)
    if (pending[c] > 0) counting.push_back(c);

  std::size_t c = 0;
  auto skip_covered = [&] {
    while (c < pending.size() && pending[c] > 0) {
      out.push_back(GridSlot{nullptr, c});
      ++c;
    }
  };
  for (const auto& cell : cells) {
    skip_covered();
    out.push_back(GridSlot{&cell, c});
    std::uint64_t left = c < columns ? columns - c : 1;
    std::int64_t span = cell.col_span;
    std::uint64_t eff = (span <= 0 || span > std::numeric_limits<std::uint32_t>::max())
                            ? 1
                            : std::min<std::uint64_t>(static_cast<std::uint64_t>(span), left);
    if (eff == 0) eff = 1;
    for (std::uint64_t k = 1; k < eff; ++k) out.push_back(GridSlot{nullptr, c + k});
    std::size_t e = c + static_cast<std::size_t>(eff);
    if (e < c) e = std::numeric_limits<std::size_t>::max();
    if (pending.size() < e) pending.resize(e, 0);
    std::int64_t rows_below = cell.row_span > 0 ? cell.row_span - 1 : 0;
    for (std::size_t k = c; k < e; ++k) pending[k] = rows_below;
    c = e;
  }
  skip_covered();
  for (std::size_t k : counting) --pending[k];
}

}  // namespace brenk_writers::common::tables

