// The pieces of a Typst table: column tracks, alignments, cells and the layout of cells into rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst::table {

// Columns a table may have; a larger `columns: k` is cut to this.
inline constexpr std::size_t kMaxColumns = 1024;
// Rows without a cell of their own that one run may close beyond its number of cells: past it,
// the row spans that block every column end where the laid-out rows end.
inline constexpr std::size_t kSpareBlockedRows = 1024;
inline constexpr std::int64_t kMaxRowSpan = 4294967295;

struct Track {
  bool fraction = false;
  double value = 0;
};

std::vector<Track> track_widths(const Value& value);
// The tracks of the first "columns" argument (none without one).
std::vector<Track> column_tracks(const Args& arguments);
ast::Alignment alignment_of(const Value& value);
ast::Cell cell_from(Value value);
std::vector<ast::Row> lay_out_rows(std::vector<ast::Cell> cells, std::size_t columns);

}  // namespace brenk_readers::typst::table
