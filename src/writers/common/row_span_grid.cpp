#include "writers/common/row_span_grid.hpp"
#include "base/saturating.hpp"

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
  // Only these are ever above 0, so they are kept in a list rather than found by a scan.
  counting_.assign(active_.begin(), active_.end());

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

namespace {
constexpr std::int64_t kFree = std::numeric_limits<std::int64_t>::min() / 2;  // covers no row
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

}  // namespace

// The tree grows with the columns cells reach, not with the table's width: a table of many
// columns and few cells (or a body that has no head rows) keeps it small.
SpanTracker::SpanTracker(std::size_t columns) : columns_(columns) {
  grow_to(std::clamp<std::size_t>(columns, 1, 64));
}

void SpanTracker::push(std::size_t node) {
  if (!has_set_[node]) return;
  for (std::size_t child : {2 * node, 2 * node + 1}) {
    min_[child] = max_[child] = set_[child] = set_[node];
    has_set_[child] = true;
  }
  has_set_[node] = false;
}

std::int64_t SpanTracker::leaf(std::size_t node, std::size_t lo, std::size_t hi, std::size_t at) {
  if (hi - lo == 1) return min_[node];
  push(node);
  std::size_t mid = lo + (hi - lo) / 2;
  return at < mid ? leaf(2 * node, lo, mid, at) : leaf(2 * node + 1, mid, hi, at);
}

void SpanTracker::grow_to(std::size_t n) {
  if (n <= size_) return;
  std::size_t size = 1;
  while (size < n) size *= 2;
  if (size_ > 0 && size < 2 * size_) size = 2 * size_;
  std::vector<std::int64_t> old;
  old.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) old.push_back(leaf(1, 0, size_, i));
  size_ = size;
  min_.assign(2 * size_, kFree);
  max_.assign(2 * size_, kFree);
  set_.assign(2 * size_, 0);
  has_set_.assign(2 * size_, false);
  for (std::size_t i = 0; i < size_; ++i) min_[size_ + i] = max_[size_ + i] = i < old.size() ? old[i] : kFree;
  // The leaves of this layout (node size_ + i) are the leaves the recursive descent reaches.
  for (std::size_t node = size_ - 1; node >= 1; --node) {
    min_[node] = std::min(min_[2 * node], min_[2 * node + 1]);
    max_[node] = std::max(max_[2 * node], max_[2 * node + 1]);
  }
}

std::size_t SpanTracker::first_free(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from) {
  if (hi <= from || min_[node] >= row_) return kNone;
  if (hi - lo == 1) return lo;
  push(node);
  std::size_t mid = lo + (hi - lo) / 2;
  std::size_t r = first_free(2 * node, lo, mid, from);
  return r != kNone ? r : first_free(2 * node + 1, mid, hi, from);
}

std::size_t SpanTracker::first_taken(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from,
                                     std::size_t to) {
  if (hi <= from || lo >= to || max_[node] < row_) return kNone;
  if (hi - lo == 1) return lo;
  push(node);
  std::size_t mid = lo + (hi - lo) / 2;
  std::size_t r = first_taken(2 * node, lo, mid, from, to);
  return r != kNone ? r : first_taken(2 * node + 1, mid, hi, from, to);
}

void SpanTracker::assign(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from, std::size_t to,
                         std::int64_t v) {
  if (hi <= from || lo >= to) return;
  if (from <= lo && hi <= to) {
    min_[node] = max_[node] = set_[node] = v;
    has_set_[node] = true;
    return;
  }
  push(node);
  std::size_t mid = lo + (hi - lo) / 2;
  assign(2 * node, lo, mid, from, to, v);
  assign(2 * node + 1, mid, hi, from, to, v);
  min_[node] = std::min(min_[2 * node], min_[2 * node + 1]);
  max_[node] = std::max(max_[2 * node], max_[2 * node + 1]);
}

void SpanTracker::place_cells(const std::vector<brenk_ast::ast::Cell>& cells, std::vector<GridSlot>& out) {
  out.clear();
  // Most rows: no span from above reaches this row and every cell takes one slot of one row.
  // The cells then stand in turn from the first column, and what they would mark in the tree
  // (this row) reads as free from the next row on, as an untouched column does.
  if (max_[1] < row_ && std::all_of(cells.begin(), cells.end(), [](const brenk_ast::ast::Cell& cell) {
        return cell.col_span <= 1 && cell.row_span <= 1;
      })) {
    out.reserve(cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k) out.push_back(GridSlot{&cells[k], k});
    ++row_;
    return;
  }
  std::size_t c = 0;
  for (const auto& cell : cells) {
    if (c < size_) {
      std::size_t free = first_free(1, 0, size_, c);
      c = free == kNone ? size_ : free;
    }
    out.push_back(GridSlot{&cell, c});
    std::uint64_t left = c < columns_ ? columns_ - c : 1;
    std::int64_t span = cell.col_span;
    std::uint64_t eff = (span <= 0 || span > std::numeric_limits<std::uint32_t>::max())
                            ? 1
                            : std::min<std::uint64_t>(static_cast<std::uint64_t>(span), left);
    if (eff == 0) eff = 1;
    std::size_t e = c + static_cast<std::size_t>(eff);
    grow_to(e);
    std::int64_t rows_below = cell.row_span > 0 ? cell.row_span - 1 : 0;
    // A column still covered from above counts the new span down with this row already.
    std::int64_t until_free = brenk_base::saturating_add_signed(row_, rows_below);
    std::int64_t until_taken = until_free - 1;
    std::size_t x = c;
    while (x < e) {
      std::size_t y = first_taken(1, 0, size_, x, e);
      if (y == kNone) y = e;
      if (y > x) assign(1, 0, size_, x, y, until_free);
      if (y >= e) break;
      std::size_t z = first_free(1, 0, size_, y);
      if (z == kNone || z > e) z = e;
      assign(1, 0, size_, y, z, until_taken);
      x = z;
    }
    c = e;
  }
  ++row_;
}

}  // namespace brenk_writers::common::tables
