/*
 * Draws a table as lines of text from cells that may span rows and columns. place gives each cell
 * a rectangle of slots and writes the cell's index into them; the Drawer then finds borders by
 * comparing neighbouring slots, since two equal ids mean the same cell on both sides. render
 * checks the size, places the cells, widens the columns and then alternates border lines with row
 * text. place_columns makes a similar walk over document rows, before there is any rendered text,
 * and measure_lines and grid_content_widths work out the widths that a caller puts into the table.
 */
#include "writers/grid/grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "base/text/utf8.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::grid {

namespace detail {

using brenk_writers::common::width::measure;

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
// Marks a slot not yet taken while place runs. It has the kFiller bit set too, but the last loop
// of place replaces it, so no finished layout holds it.
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
// A slot no cell takes holds this bit and its own position: it draws as an empty cell of one
// column, distinct from its neighbours, without a placed cell of its own (a wide table of short
// rows has far more of them than cells).
constexpr std::uint32_t kFiller = std::uint32_t{1} << 31;

using common::output_fits;

// The result is at least 1 even for a span of 0. Callers pass a limit of at least 1, so the span
// stays inside the table.
std::size_t clamp_span(std::size_t span, std::size_t most) {
  return std::max<std::size_t>(1, std::min(span, most));
}

// Moves pos past the character by the length the decoder reports; the loop in measure_lines
// advances only through this.
char32_t next_char(std::string_view s, std::size_t& pos) {
  std::size_t len = 0;
  char32_t c = brenk_base::utf8::decode_at(s, pos, &len);
  pos += len;
  return c;
}

// The drawing state of one render: the layout and, per section, where any of its rows has a
// cell border between two columns.
struct Drawer {
  // The layout, table and widths are held by reference, so they must outlive the Drawer.
  const Layout& layout;
  const GridTable& table;
  const std::vector<std::size_t>& widths;  // the table's widths, or those its cells need
  std::size_t columns;
  std::size_t rows;
  std::vector<std::vector<bool>> section_junction;  // [section][c] for the border before c

  Drawer(const Layout& l, const GridTable& t) : Drawer(l, t, t.widths) {}
  Drawer(const Layout& l, const GridTable& t, const std::vector<std::size_t>& w)
      : layout(l), table(t), widths(w), columns(w.size()), rows(l.slots.size()),
        section_junction(3, std::vector<bool>(w.size() + 1, false)) {
    for (std::size_t r = 0; r < rows; ++r) {
      // The section's enum value is the index: Head 0, Body 1, Foot 2, which is why the vector has
      // three entries.
      auto& sj = section_junction[static_cast<std::size_t>(layout.sections[r])];
      for (std::size_t c = 1; c < columns; ++c)
        if (layout.slots[r][c - 1] != layout.slots[r][c]) sj[c] = true;
    }
  }

  // The list of alignments may be shorter than the columns; those past its end get the default.
  Alignment alignment(std::size_t c) const {
    return c < table.alignments.size() ? table.alignments[c] : Alignment::AlignDefault;
  }

  // Draws the line above row r, or the bottom line when r equals rows. It adds no line feed; the
  // caller and row_lines do that.
  void border(std::string& out, std::size_t r) const {
    const bool first = r == 0;
    const bool last = r == rows;
    const Section* above = first ? nullptr : &layout.sections[r - 1];
    const Section* below = last ? nullptr : &layout.sections[r];
    const bool between_sections = above && below && *above != *below;
    char fill = '-';
    if (between_sections) fill = '=';
    if (last && (*above == Section::Head || *above == Section::Foot)) fill = '=';
    if (first) fill = '-';
    // Alignment colons go on a single line of the table: the one under the last head row or,
    // without a head, the top line.
    bool marks;
    if (first)
      marks = rows == 0 || layout.sections[0] != Section::Head;
    else
      marks = *above == Section::Head && (!below || *below != Section::Head);

    // Equal ids above and below mean that a cell spans both rows, so no rule may cut through it.
    // Fillers hold their own position and so never match, and place ends row spans with their
    // section, so a line between sections is drawn in full.
    auto drawn = [&](std::size_t c) {
      if (first || last) return true;
      return layout.slots[r - 1][c] != layout.slots[r][c];
    };
    // Tells whether a vertical border meets this line just before column c, which must be at least
    // 1. On the top line and between sections it asks about the whole section below: if the first
    // body row is one cell over two columns and a later row splits them, the line over the body
    // still shows the "+".
    auto junction = [&](std::size_t c) {
      if (above && layout.slots[r - 1][c - 1] != layout.slots[r - 1][c]) return true;
      if (below) {
        if (first || between_sections) {
          if (section_junction[static_cast<std::size_t>(*below)][c]) return true;
        } else if (layout.slots[r][c - 1] != layout.slots[r][c]) {
          return true;
        }
      }
      // A colon must sit at the edge of its own column, so an aligned neighbour forces a junction
      // even where no cell border meets the line.
      if (marks) {
        Alignment a = alignment(c - 1), b = alignment(c);
        if (a == Alignment::AlignRight || a == Alignment::AlignCenter ||
            b == Alignment::AlignLeft || b == Alignment::AlignCenter)
          return true;
      }
      return false;
    };

    bool prev_drawn = drawn(0);
    out.push_back(prev_drawn ? '+' : '|');
    for (std::size_t c = 0; c < columns; ++c) {
      bool d = c == 0 ? prev_drawn : drawn(c);
      if (c > 0) {
        bool j = junction(c);
        // With a rule on either side the character belongs to the rule. With none, the place is
        // between two cells that both continue downwards, which needs a "|", or inside one cell,
        // which stays blank.
        if (d || prev_drawn)
          out.push_back(j ? '+' : fill);
        else
          out.push_back(j ? '|' : ' ');
      }
      std::size_t w = widths[c];
      if (!d) {
        out.append(w, ' ');
      } else {
        // The rule is appended first and its ends are then overwritten, so colons don't change the
        // width. In a centred column of width 1 both colons fall on the same character.
        std::size_t start = out.size();
        out.append(w, fill);
        if (marks && w > 0) {
          Alignment a = alignment(c);
          if (a == Alignment::AlignLeft || a == Alignment::AlignCenter) out[start] = ':';
          if (a == Alignment::AlignRight || a == Alignment::AlignCenter) out[start + w - 1] = ':';
        }
      }
      prev_drawn = d;
    }
    out.push_back(prev_drawn ? '+' : '|');
  }

  // Each text line starts with its line feed, so a border must already stand in the output.
  // Nothing ends the last line; render does that.
  void row_lines(std::string& out, std::size_t r) const {
    for (std::size_t t = 0; t < layout.heights[r]; ++t) {
      out.push_back('\n');
      std::size_t c = 0;
      while (c < columns) {
        const std::uint32_t id = layout.slots[r][c];
        // The filler bit must be tested first, because a filler is not an index into the cells.
        const PlacedCell* cell = (id & kFiller) ? nullptr : &layout.cells[id];
        // The end is at least c + 1, so the loop always moves on.
        std::size_t end = cell ? std::max(c + 1, std::min(columns, cell->column + cell->column_span)) : c + 1;
        std::size_t content = 0;
        // Room for text is the sum of the widths plus the borders inside the cell, less two
        // blanks. For widths 5 and 7 under one cell: 12 + 2 - 3 = 11, and "| " with 11 columns and
        // a blank takes 14, as do "+", 5, one border and 7 in the rule.
        for (std::size_t k = c; k < end; ++k) content = brenk_base::saturating_add(content, widths[k]);
        content = brenk_base::saturating_add(content, end - c);
        content = content >= 3 ? content - 3 : 0;
        std::string_view text;
        // Only the first row of a row span prints the text; the rows below draw the cell blank.
        // This works because place makes that first row high enough for all the lines.
        if (cell && cell->row == r && t < cell->lines.size()) text = cell->lines[t];
        out.append("| ");
        out.append(text);
        std::size_t tw = measure(text);
        // Padding counts display columns, not bytes, so that wide or multi-byte characters keep
        // the right border in line.
        if (tw < content) out.append(content - tw, ' ');
        out.push_back(' ');
        c = end;
      }
      out.push_back('|');
    }
  }
};

// The column widths with every column widened to hold the lines of its cells: a line wider
// than its cell would break the table's drawing. A cell spanning columns widens the last one.
std::vector<std::size_t> fitted_widths(const Layout& layout, const std::vector<std::size_t>& widths) {
  std::vector<std::size_t> out = widths;
  auto widest = [](const PlacedCell& cell) {
    std::size_t w = 0;
    for (const std::string& line : cell.lines) w = std::max(w, measure(line));
    return w;
  };
  // Cells of one column go first, so a spanning cell sees their final widths and adds only what is
  // still missing.
  for (bool spanning : {false, true})
    for (const PlacedCell& cell : layout.cells) {
      if ((cell.column_span > 1) != spanning || cell.lines.empty()) continue;
      std::size_t end = std::min(out.size(), cell.column + cell.column_span);
      if (cell.column >= end) continue;
      // The text of a cell has the width of its columns and the borders between them, less a
      // blank on either side.
      std::size_t have = end - cell.column;
      for (std::size_t k = cell.column; k < end; ++k) have = brenk_base::saturating_add(have, out[k]);
      have = have >= 3 ? have - 3 : 0;
      std::size_t need = widest(cell);
      // With widths 5 and 5 a cell over both has 10 + 2 - 3 = 9 columns. A line of 12 lacks 3, so
      // the last column becomes 8.
      if (need > have) out[end - 1] = brenk_base::saturating_add(out[end - 1], need - have);
    }
  return out;
}

}  // namespace detail

// Rows are filled from top to bottom and each cell takes the first free slot at or after the
// cursor. If the first cell of row 0 spans two rows, the first cell of row 1 lands in column 1.
Layout place(const GridTable& table) {
  const std::size_t columns = table.widths.size();
  Layout layout;
  struct SectionRows {
    const std::vector<GridRow>* rows;
    Section section;
  };
  const SectionRows parts[] = {{&table.head, Section::Head},
                               {&table.body, Section::Body},
                               {&table.foot, Section::Foot}};
  std::size_t total_rows = table.head.size() + table.body.size() + table.foot.size();
  layout.slots.assign(total_rows, std::vector<std::uint32_t>(columns, detail::kFree));
  layout.heights.assign(total_rows, 1);
  std::size_t r = 0;
  for (const auto& part : parts) {
    // Row spans are cut here, so no cell reaches from one section into the next.
    const std::size_t section_end = r + part.rows->size();
    for (const GridRow& row : *part.rows) {
      layout.sections.push_back(part.section);
      std::size_t cursor = 0;
      for (const GridCell& cell : row.cells) {
        if (cursor >= columns) break;
        std::size_t c = cursor;
        while (c < columns && layout.slots[r][c] != detail::kFree) ++c;
        if (c >= columns) break;
        std::size_t rs = detail::clamp_span(cell.row_span, section_end - r);
        std::size_t cs = detail::clamp_span(cell.column_span, columns - c);
        // Every cell claims at least one free slot, so there are no more cells than slots. render
        // refuses tables with kFiller slots or more, which keeps this index clear of the filler
        // bit.
        auto index = static_cast<std::uint32_t>(layout.cells.size());
        layout.cells.push_back(PlacedCell{cell.lines, r, c, cs});
        for (std::size_t rr = r; rr < r + rs; ++rr)
          std::fill_n(layout.slots[rr].begin() + static_cast<std::ptrdiff_t>(c), cs, index);
        // Heights start at 1, so a row without text still gets one line. A cell spanning rows
        // counts with all its lines in its first row.
        layout.heights[r] = std::max(layout.heights[r], cell.lines.size());
        cursor = c + cs;
      }
      ++r;
    }
  }
  for (std::size_t rr = 0; rr < total_rows; ++rr)
    for (std::size_t c = 0; c < columns; ++c)
      if (layout.slots[rr][c] == detail::kFree)
        layout.slots[rr][c] = detail::kFiller | static_cast<std::uint32_t>(rr * columns + c);
  return layout;
}

// Uses the widths of the table as given, not the fitted ones of render, so its line can be shorter
// than the one render draws.
std::string separator(const Layout& layout, const GridTable& table, std::size_t row) {
  std::string out;
  detail::Drawer(layout, table).border(out, row);
  return out;
}

std::string render(const GridTable& table) {
  const std::size_t columns = table.widths.size();
  const std::size_t rows = table.head.size() + table.body.size() + table.foot.size();
  if (columns == 0 || rows == 0) return {};
  // Every row gives at least a border and a text line as wide as the table.
  std::size_t line = brenk_base::saturating_add(columns, 1);
  for (std::size_t w : table.widths) line = brenk_base::saturating_add(line, w);
  // This check comes before place, which allocates a slot for each row and column. The least
  // number of lines is 2 × rows + 1, so 7 for 3 rows.
  if (!detail::output_fits(brenk_base::saturating_mul(line, brenk_base::saturating_add(brenk_base::saturating_mul(rows, 2), 1))) ||
      brenk_base::saturating_mul(rows, columns) >= detail::kFiller)
    return {};
  Layout layout = place(table);
  std::vector<std::size_t> widths = detail::fitted_widths(layout, table.widths);
  line = brenk_base::saturating_add(columns, 1);
  for (std::size_t w : widths) line = brenk_base::saturating_add(line, w);
  detail::Drawer drawer(layout, table, widths);
  std::string out;
  std::size_t lines = rows + 1;
  for (std::size_t h : layout.heights) lines = brenk_base::saturating_add(lines, h);
  // Widened columns and tall rows can make the output much larger than the first bound, so it is
  // checked again with the real sizes before anything is drawn.
  if (!detail::output_fits(brenk_base::saturating_mul(line, lines))) return {};
  out.reserve(brenk_base::saturating_mul(line, lines));
  for (std::size_t r = 0; r < rows; ++r) {
    drawer.border(out, r);
    drawer.row_lines(out, r);
    out.push_back('\n');
  }
  drawer.border(out, rows);
  return out;
}

// Follows the same cursor rule as place but treats the given rows as one block: row spans are cut
// only at the last of them. Dropped cells get no entry, so a result row can be shorter than its
// cells.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> place_columns(
    std::span<const brenk_ast::ast::Row* const> rows, std::size_t columns) {
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> out(rows.size());
  // Spans below 1 or beyond 32 bits count as 1, so -2 and 0 both give one column or row.
  auto span_of = [](std::int64_t v) -> std::size_t {
    return v < 1 || v > std::numeric_limits<std::uint32_t>::max() ? 1
                                                                  : static_cast<std::size_t>(v);
  };
  if (!detail::output_fits(brenk_base::saturating_mul(brenk_base::saturating_mul(rows.size(), columns), 2))) {
    // Refused: the cells in order, one column each, so callers stay in bounds.
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t i = 0; i < rows[r]->cells.size() && i < columns; ++i)
        out[r].emplace_back(i, 1);
    return out;
  }
  // covered_until[c]: the first row index no longer covered by a span from above.
  std::vector<std::size_t> covered_until(columns, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t cursor = 0;
    for (const auto& cell : rows[r]->cells) {
      if (cursor >= columns) break;
      // A cell in row 0 with row span 2 sets its columns to 2. Row 1 skips them, as 2 > 1, and row
      // 2 may use them again.
      std::size_t c = cursor;
      while (c < columns && covered_until[c] > r) ++c;
      if (c >= columns) break;
      std::size_t cs = detail::clamp_span(span_of(cell.col_span), columns - c);
      std::size_t rs = detail::clamp_span(span_of(cell.row_span), rows.size() - r);
      for (std::size_t k = c; k < c + cs; ++k)
        covered_until[k] = std::max(covered_until[k], r + rs);
      out[r].emplace_back(c, cs);
      cursor = c + cs;
    }
  }
  return out;
}

// The pointers refer to the caller's rows and are needed only during the call.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> place_columns(
    std::span<const brenk_ast::ast::Row> rows, std::size_t columns) {
  std::vector<const brenk_ast::ast::Row*> pointers;
  pointers.reserve(rows.size());
  for (const auto& r : rows) pointers.push_back(&r);
  return place_columns(pointers, columns);
}

std::pair<std::size_t, std::size_t> measure_lines(std::span<const std::string> lines) {
  std::size_t widest_line = 0, widest_word = 0;
  for (const std::string& line : lines) {
    widest_line = std::max(widest_line, detail::measure(line));
    std::size_t pos = 0, word_start = 0;
    bool in_word = false;
    while (pos < line.size()) {
      // Keeps the start of the character, since decoding moves pos past it and a word must end
      // before the space.
      std::size_t at = pos;
      char32_t c = detail::next_char(line, pos);
      bool space = brenk_base::utf8::is_white_space(c);
      if (space && in_word) {
        widest_word = std::max(widest_word,
                               detail::measure(std::string_view(line).substr(word_start, at - word_start)));
        in_word = false;
      } else if (!space && !in_word) {
        word_start = at;
        in_word = true;
      }
    }
    // A word that runs to the end of the line has no space to close it.
    if (in_word)
      widest_word = std::max(widest_word, detail::measure(std::string_view(line).substr(word_start)));
  }
  return {widest_line, widest_word};
}

namespace detail {

// ⌊f × total⌋, at most total; 0 for NaN and anything negative.
std::size_t fraction_of(double f, std::size_t total) {
  double x = f * static_cast<double>(total);
  if (std::isnan(x) || x <= 0) return 0;
  // This must come before the cast: converting a double too large for the integer type is
  // undefined. Infinity ends here as well.
  if (!(x < static_cast<double>(total))) return total;
  return std::min(static_cast<std::size_t>(std::floor(x)), total);
}

// Returns 0 for a column without a width, which callers read as having no fraction.
double column_fraction(std::span<const brenk_ast::ast::ColSpec> colspecs, std::size_t c) {
  if (c >= colspecs.size() || !colspecs[c].width.width) return 0;
  return *colspecs[c].width.width;
}

}  // namespace detail

std::vector<std::size_t> grid_content_widths(
    std::span<const brenk_ast::ast::ColSpec> colspecs, std::span<const std::size_t> natural,
    std::span<const std::size_t> min_words,
    std::span<const std::pair<std::size_t, std::size_t>> spans, std::size_t columns,
    std::size_t total, brenk_core::WrapMode wrap) {
  auto nat = [&](std::size_t c) { return c < natural.size() ? natural[c] : 0; };
  auto word = [&](std::size_t c) { return c < min_words.size() ? min_words[c] : 0; };
  std::vector<std::size_t> widths(columns, 0);

  bool use_fractions = false;
  for (std::size_t c = 0; c < columns; ++c) {
    double f = detail::column_fraction(colspecs, c);
    // A column loses 3 to its border and two blanks, so a share of 4 is the least that leaves room
    // for text. One such column is enough to use fractions for the whole table.
    if (f > 0 && detail::fraction_of(f, total) >= 4) use_fractions = true;
  }
  if (use_fractions) {
    for (std::size_t c = 0; c < columns; ++c) {
      double f = detail::column_fraction(colspecs, c);
      if (f > 0) {
        std::size_t w = detail::fraction_of(f, total);
        // A quarter of 72 is 18, which leaves 15 for text. A longer word wins over the fraction,
        // so the table can grow past the total.
        widths[c] = std::max(w >= 3 ? w - 3 : 0, word(c));
      } else {
        widths[c] = nat(c);
      }
    }
    for (auto [start, span] : spans) {
      std::size_t k = std::max<std::size_t>(span, 1);
      if (start >= columns) continue;
      std::size_t end = std::min(columns, start + k);
      double sum = 0;
      for (std::size_t c = start; c < end; ++c) {
        double f = detail::column_fraction(colspecs, c);
        if (f > 0) sum += f;
      }
      // The columns under a span share its combined fraction, and the remainder of the division is
      // added to the minimum. Two quarters of 72 give s = 36, share 18, rest 18, so each column
      // gets at least 18 - 1 = 17.
      std::size_t s = detail::fraction_of(sum, total);
      std::size_t share = s / k;
      std::size_t rest = brenk_base::saturating_mul(k - 1, share);
      std::size_t least = s > rest ? s - rest : 0;
      least = least >= 1 ? least - 1 : 0;
      for (std::size_t c = start; c < end; ++c) widths[c] = std::max(widths[c], least);
    }
    return widths;
  }
  if (wrap == brenk_core::WrapMode::None) {
    for (std::size_t c = 0; c < columns; ++c) widths[c] = nat(c);
    return widths;
  }
  // Each column costs a border and two blanks, and the table one closing border: 3 columns take
  // 10.
  std::size_t borders = brenk_base::saturating_add(brenk_base::saturating_mul(columns, 3), 1);
  std::size_t left = total > borders ? total - borders : 0;
  // Columns by widest line: each round closes a prefix of those still open.
  std::vector<std::size_t> order(columns);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return nat(a) < nat(b); });
  std::size_t next = 0;
  while (next < columns) {
    // Columns no wider than an equal share keep their natural width and leave the rest to the
    // others. With 30 left and widths 4, 10 and 40, the share is 10; the first two close, 16
    // remains, and the last column gets 16.
    std::size_t share = left / (columns - next);
    // The order is ascending, so if this column exceeds the share, all the open ones do. Otherwise
    // the round closes at least one column, so the loop ends.
    if (nat(order[next]) > share) {
      for (std::size_t i = next; i < columns; ++i)
        widths[order[i]] = std::max(share, word(order[i]));
      break;
    }
    std::size_t closed = 0;
    while (next < columns && nat(order[next]) <= share) {
      widths[order[next]] = nat(order[next]);
      closed = brenk_base::saturating_add(closed, nat(order[next]));
      ++next;
    }
    left = left > closed ? left - closed : 0;
  }
  return widths;
}

}  // namespace brenk_writers::grid
