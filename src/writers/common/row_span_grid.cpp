#include "writers/common/row_span_grid.hpp"

#include <algorithm>
#include <limits>

namespace brenk_writers::common::tables {

std::vector<GridSlot> RowSpanGrid::place_slots(const std::vector<brenk_ast::ast::Cell>& cells) {
  std::vector<GridSlot> out;
  place_slots_into(cells, out);
  return out;
}

void RowSpanGrid::place_slots_into(const std::vector<brenk_ast::ast::Cell>& cells, std::vector<GridSlot>& out,
                                   bool with_covered) {
  out.clear();
  // Columns covered from above before this row: their counts drop once the row is placed.
  // Only these are ever above 0, so they are kept in a list rather than found by a scan.
  counting_.assign(active_.begin(), active_.end());

  std::size_t c = 0;
  auto skip_covered = [&] {
    while (c < pending.size() && pending[c] > 0) {
      if (with_covered) out.push_back(GridSlot{nullptr, c});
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
    if (with_covered)
      for (std::uint64_t k = 1; k < eff; ++k) out.push_back(GridSlot{nullptr, c + k});
    std::size_t e = c + static_cast<std::size_t>(eff);
    if (pending.size() < e) pending.resize(e, 0);
    std::int64_t rows_below = cell.row_span > 0 ? cell.row_span - 1 : 0;
    if (rows_below > 0) {
      for (std::size_t k = c; k < e; ++k) {
        if (pending[k] <= 0) active_.push_back(k);
        pending[k] = rows_below;
      }
    } else if (e - c <= active_.size()) {
      for (std::size_t k = c; k < e; ++k) pending[k] = 0;
    } else {
      // Only covered columns hold anything to clear.
      for (std::size_t k : active_)
        if (k >= c && k < e) pending[k] = 0;
    }
    c = e;
  }
  skip_covered();
  for (std::size_t k : counting_) --pending[k];
  std::erase_if(active_, [&](std::size_t k) { return pending[k] <= 0; });
}

}  // namespace brenk_writers::common::tables
