// Tables: simple tables when they fit, grid tables otherwise, with a ".. table::" caption.
#include <algorithm>
#include <limits>

#include "base/budget.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "writers/grid/grid.hpp"
#include "writers/rst/state.hpp"
#include "base/text/utf8.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::rst {

using common::width::measure;

namespace {

// Renders a table in one of two text forms. State::table collects the rows, measures the cells in
// a trial pass and draws a simple table if the columns fit; otherwise grid_table measures again,
// chooses column widths and lays the cells out at them. Cells are rendered through blocks_led, so
// a nested table comes back to State::table at a greater table_depth. Trial passes run inside
// measuring, which must undo notes and image names before the real pass registers them. Size and
// budget checks can leave the result empty.
constexpr std::size_t kCellWidth = 100000;       // laid without wrapping
// A table may render its cells three times: for the simple measure, the grid measure and the
// drawing. Nesting multiplies that at each level, so from this depth on the trial passes are
// skipped.
constexpr std::uint32_t kMeasureDepth = 7;       // nested this deep, columns are not measured

// A span below 1 or from 2^32 up counts as 1, which keeps later column sums and the cast within
// range.
std::size_t span_count(std::int64_t v) {
  return v < 1 || v >= (std::int64_t{1} << 32) ? 1 : static_cast<std::size_t>(v);
}

using Groups = State::RowGroups;

bool any_cell(const Groups& g, bool (*pred)(const ast::Cell&)) {
  for (const auto& group : g)
    for (const ast::Row* r : group)
      for (const ast::Cell& c : r->cells)
        if (pred(c)) return true;
  return false;
}

// Widths 3 and 2 give "=== ==": the single blank between the runs marks the column boundary.
std::string equals_rule(const std::vector<std::size_t>& widths) {
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i) out.push_back(' ');
    out.append(widths[i], '=');
  }
  return out;
}

// Builds line i of a row across all columns; a cell with fewer lines gives blanks there. Padding
// goes by display width, not bytes, so wide characters stay aligned, and the last column is left
// unpadded.
std::string lay_simple_line(const std::vector<std::vector<std::string>>& lines,
                            const std::vector<std::size_t>& widths, std::size_t i) {
  std::string out;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (c) out.push_back(' ');
    std::string_view text = i < lines[c].size() ? std::string_view(lines[c][i]) : std::string_view();
    out += text;
    if (c + 1 < widths.size()) {
      std::size_t w = measure(text, true);
      if (w < widths[c]) out.append(widths[c] - w, ' ');
    }
  }
  return out;
}

// Each run covers its columns and the blanks between them: a span of 2 over widths 3 and 4 gives 1
// + 3 + 4 = 8 dashes. The span must be at least 1, or the subtraction wraps around.
std::string colspan_underline(const std::vector<std::pair<std::size_t, std::size_t>>& spans,
                              const std::vector<std::size_t>& widths) {
  std::string out;
  bool first = true;
  for (auto [col, span] : spans) {
    std::size_t len = span - 1;
    for (std::size_t k = col; k < col + span && k < widths.size(); ++k) len += widths[k];
    if (!first) out.push_back(' ');
    first = false;
    out.append(len, '-');
  }
  return out;
}

// A footnote reference (" [12]_") is written glued to the word before it.
bool footnote_reference_at(std::string_view s) {
  // The shortest match is "[1]_", four bytes; close > 1 demands at least one character between the
  // brackets.
  if (s.size() < 4 || s[0] != '[') return false;
  std::size_t close = s.find(']');
  return close != std::string_view::npos && close > 1 && close + 1 < s.size() && s[close + 1] == '_' &&
         s.substr(1, close - 1).find_first_not_of("0123456789") == std::string_view::npos;
}

// The widest line and the widest unit the line filler never breaks: words, with an escaped
// blank, a substitution reference ("|build status|") or a glued footnote reference inside.
std::pair<std::size_t, std::size_t> measure_unbreakable(const std::vector<std::string>& lines) {
  std::size_t natural = 0, minimum = 0;
  for (const std::string& line : lines) {
    natural = std::max(natural, measure(line, true));
    std::size_t start = 0, i = 0;
    bool escaped = false, in_substitution = false;
    while (i < line.size()) {
      std::size_t len = 0;
      char32_t c = brenk_base::utf8::decode_at(line, i, &len);
      // A blank ends a unit only outside these cases. "see |build status| now" has a natural width
      // of 22 and a minimum of 14, the width of "|build status|".
      if (inline_::is_white_space(c) && !escaped && !in_substitution &&
          !footnote_reference_at(std::string_view(line).substr(i + len))) {
        minimum = std::max(minimum, measure(std::string_view(line).substr(start, i - start), true));
        start = i + len;
      }
      if (c == '|' && !escaped) in_substitution = !in_substitution;
      // A backslash that is itself escaped does not escape what follows, so a blank after two
      // backslashes is an ordinary break.
      escaped = c == '\\' && !escaped;
      i += len;
    }
    // The last unit has no blank after it and is measured here.
    minimum = std::max(minimum, measure(std::string_view(line).substr(start), true));
  }
  return {natural, minimum};
}

}  // namespace

// Empty content gives no lines at all, not one blank line, and the simple layout relies on this to
// detect an empty first cell. The flag is saved and restored, not cleared, because a nested
// table's cells return here while the outer cell is still being rendered.
std::vector<std::string> State::cell_lines(const ast::Blocks& blocks, std::size_t width) {
  bool saved = in_cell;
  in_cell = true;
  std::string text = blocks_led(blocks, width, false, false).first;
  in_cell = saved;
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Runs a measuring pass: it costs no budget and leaves no notes or images behind.
template <class F>
static void measuring(State& st, F&& f) {
  std::size_t notes = st.notes.size(), subs = st.substitutions.size(),
              names = st.substitution_names.size();
  std::uint32_t counter = st.image_counter;
  brenk_base::budget::refunded([&] {
    f();
    return 0;
  });
  // The cells are rendered again for real later. Without this rollback their notes would be listed
  // twice, and an image named "logo" would find its own name taken and become "image1". The min
  // keeps resize from adding empty entries.
  st.notes.resize(std::min(notes, st.notes.size()));
  st.substitutions.resize(std::min(subs, st.substitutions.size()));
  while (st.substitution_names.size() > names) {
    // The key must leave the set before it is popped from the list, which holds the only other
    // copy.
    st.name_keys.erase(st.substitution_keys.back());
    st.substitution_keys.pop_back();
    st.substitution_names.pop_back();
  }
  st.image_counter = counter;
}

std::string State::table(const ast::Table& t) {
  // Tested before the depth is raised, so this early return leaves table_depth balanced.
  if (brenk_base::budget::exhausted()) return {};
  ++table_depth;
  const std::size_t ncols = t.col_specs.size();
  Groups g;
  auto& head = g[0];
  auto& body = g[1];
  auto& foot = g[2];
  // The groups hold pointers into t, so no row or nested table is copied.
  for (const ast::Row& r : t.head.rows) head.push_back(&r);
  body = common::tables::body_rows(t.bodies);
  for (const ast::Row& r : t.foot.rows) foot.push_back(&r);
  // Docutils refuses a table that ends with its head: such rows are written as the body.
  if (body.empty() && foot.empty()) std::swap(head, body);

  std::string text;
  auto grid = [&] { text = grid_table(t, g); };
  // Without columns nothing is drawn, and the empty text also suppresses the caption further down.
  // A single column needs a grid because the simple syntax requires at least two, and row spans
  // and explicit widths cannot be expressed in it either.
  if (ncols == 0) {
  } else if (table_depth >= kMeasureDepth || ncols == 1 ||
             any_cell(g, [](const ast::Cell& c) { return c.row_span > 1; }) ||
             std::any_of(t.col_specs.begin(), t.col_specs.end(),
                         [](const ast::ColSpec& s) { return s.width.width && *s.width.width > 0; })) {
    grid();
  } else {
    std::vector<std::size_t> widths(ncols, 0);
    // In a simple table a line with text in the first column starts a new row: a first cell of
    // several lines needs a grid.
    bool tall_first = false;
    measuring(*this, [&] {
      for (const auto& group : g)
        for (const ast::Row* r : group) {
          std::size_t col = 0;
          for (const ast::Cell& c : r->cells) {
            if (col >= ncols) break;
            std::size_t w = 0;
            auto lines = cell_lines(c.content, kCellWidth);
            if (col == 0 && lines.size() > 1) tall_first = true;
            for (const std::string& l : lines) w = std::max(w, measure(l, true));
            if (c.content.size() == 1) {
              const ast::Inlines* inl = nullptr;
              if (const auto* p = c.content[0].get_if<ast::Plain>()) inl = &p->content;
              if (const auto* p = c.content[0].get_if<ast::Para>()) inl = &p->content;
              if (inl && !inl->empty() && inl->back().is<ast::Space>()) ++w;
            }
            // A spanning cell charges its full width to its first column, so its text never runs
            // past that column when a line is laid out.
            widths[col] = std::max(widths[col], w);
            col += span_count(c.col_span);
          }
        }
    });
    // A column without any text still needs a rule of its own.
    for (std::size_t& w : widths) w = std::max<std::size_t>(w, 1);
    // Starts with the blanks between columns. With 72 columns available, widths 30 and 41 total 72
    // and stay simple, while 31 and 41 total 73 and need a grid.
    std::size_t total = ncols - 1;
    for (std::size_t w : widths) total = brenk_base::saturating_add(total, w);
    if (total > columns || tall_first) {
      grid();
    } else {
      std::string rule = equals_rule(widths);
      std::vector<std::string> lines{rule};
      auto simple_row = [&](const ast::Row& row) {
        std::vector<std::vector<std::string>> cols(ncols);
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        std::size_t col = 0;
        for (const ast::Cell& c : row.cells) {
          if (col >= ncols) break;
          std::size_t span = std::min(span_count(c.col_span), ncols - col);
          // This is the real rendering, which registers notes and images. Columns covered by a
          // span keep an empty list and come out as padding.
          cols[col] = cell_lines(c.content, kCellWidth);
          spans.emplace_back(col, span);
          col += span;
        }
        bool any_lines = std::any_of(cols.begin(), cols.end(), [](const auto& v) { return !v.empty(); });
        // A blank first column would continue the row above: a lone backslash starts a new one.
        if (any_lines && cols[0].empty()) cols[0].push_back("\\");
        std::size_t height = 1;
        for (const auto& v : cols) height = std::max(height, v.size());
        // Each line costs up to the table's width plus its line break, and a row that would exceed
        // the output bound is left out.
        if (!common::output_fits(brenk_base::saturating_mul(height, total + 1))) return;
        for (std::size_t i = 0; i < height; ++i) lines.push_back(lay_simple_line(cols, widths, i));
        if (std::any_of(spans.begin(), spans.end(), [](const auto& s) { return s.second > 1; }))
          lines.push_back(colspan_underline(spans, widths));
      };
      // The 3 stands for the rules at the top, under the head and at the bottom. With at least one
      // line for each row, this estimate can refuse the table before any cell is rendered for
      // good.
      std::size_t rows = head.size() + body.size() + foot.size() + 3;
      if (common::output_fits(brenk_base::saturating_mul(rows, total + 1))) {
        for (const ast::Row* r : head) simple_row(*r);
        if (std::any_of(head.begin(), head.end(), [](const ast::Row* r) { return !r->cells.empty(); }))
          lines.push_back(rule);
        for (const ast::Row* r : body) simple_row(*r);
        for (const ast::Row* r : foot) simple_row(*r);
        lines.push_back(rule);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (i) text.push_back('\n');
          text += lines[i];
        }
      }
    }
  }
  if (table_depth > 0) --table_depth;
  // Once the budget is spent the text may be cut short, so nothing is returned instead of a
  // partial drawing.
  if (brenk_base::budget::exhausted()) return {};

  std::string caption;
  // Only plain and paragraph blocks contribute to the caption. It is rendered after the cells, so
  // its notes take higher numbers than those in the table.
  for (const ast::Block& b : t.caption.long_caption) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = b.get_if<ast::Plain>()) inl = &p->content;
    if (const auto* p = b.get_if<ast::Para>()) inl = &p->content;
    if (!inl) continue;
    std::string line = one_line(*inl);
    if (line.empty()) continue;
    // The directive's argument is one line: further caption lines follow after a blank.
    if (!caption.empty()) caption.push_back(' ');
    caption += line;
  }
  std::string out;
  // Docutils requires a table under the directive: a caption alone is not written.
  if (caption.empty() || text.empty()) {
    out = std::move(text);
  } else {
    out = ".. table:: " + caption;
    if (!text.empty()) {
      out += "\n\n";
      out += indent(text, "   ", "   ");
    }
  }
  brenk_base::budget::charge(out.size());
  return out;
}

std::string State::grid_table(const ast::Table& t, const RowGroups& g) {
  const std::size_t ncols = t.col_specs.size();
  // A docutils grid table has one "=" rule, under its head: foot rows are drawn as body rows.
  // The rows are only pointed at: a copy would copy every table nested in their cells, at each
  // level of the nesting.
  std::vector<const ast::Row*> rows_of[3] = {g[0], g[1], {}};
  rows_of[1].insert(rows_of[1].end(), g[2].begin(), g[2].end());
  const std::vector<const ast::Row*>* groups[3] = {&rows_of[0], &rows_of[1], &rows_of[2]};
  // Indexed by group, row and cell, each entry holding the cell's first column and its column
  // span.
  std::vector<std::vector<std::vector<std::pair<std::size_t, std::size_t>>>> placed;
  for (const auto* rows : groups) placed.push_back(grid::place_columns(*rows, ncols));

  std::vector<std::size_t> natural(ncols, 0), minimum(ncols, 0);
  if (table_depth < kMeasureDepth) {
    measuring(*this, [&] {
      for (std::size_t gi = 0; gi < 3; ++gi) {
        const auto& rows = *groups[gi];
        for (std::size_t r = 0; r < rows.size(); ++r)
          for (std::size_t k = 0; k < placed[gi][r].size() && k < rows[r]->cells.size(); ++k) {
            auto [col, span] = placed[gi][r][k];
            std::size_t s = std::max<std::size_t>(span, 1);
            auto [nat, mini] = measure_unbreakable(cell_lines(rows[r]->cells[k].content, kCellWidth));
            for (std::size_t c = col; c < col + s && c < ncols; ++c) {
              // Divides a spanning cell's width evenly and rounds up, so that the shares cover it:
              // 10 over 3 columns gives 4 each.
              natural[c] = std::max(natural[c], (nat + s - 1) / s);
              minimum[c] = std::max(minimum[c], (mini + s - 1) / s);
            }
          }
      }
    });
  } else {
    // Without measurements the columns share the line equally: 72 over 5 columns gives 14 each.
    // The division needs ncols above zero, which State::table ensures by not calling this for a
    // table without columns.
    std::fill(natural.begin(), natural.end(), std::max<std::size_t>(columns / ncols, 1));
    std::fill(minimum.begin(), minimum.end(), 1);
  }
  std::vector<std::pair<std::size_t, std::size_t>> spanning;
  for (const auto& group : placed)
    for (const auto& row : group)
      for (auto [col, span] : row)
        if (span > 1) spanning.emplace_back(col, span);
  std::vector<std::size_t> content =
      grid::grid_content_widths(t.col_specs, natural, minimum, spanning, ncols, columns, wrap);
  // Guarantees one width for each column, as content is indexed up to ncols below.
  content.resize(ncols, 1);

  grid::GridTable table;
  // The 2 is one blank of padding on each side of the content.
  for (std::size_t w : content) table.widths.push_back(brenk_base::saturating_add(w, 2));
  // The size of the drawing is known from the widths and the rows: refuse it before rendering.
  std::size_t line = ncols + 1;
  for (std::size_t w : table.widths) line = brenk_base::saturating_add(line, w);
  std::size_t rows_total = g[0].size() + g[1].size() + g[2].size();
  // Counts ncols + 1 border characters and, for each row, at least one text line and one rule,
  // plus the top rule: 4 rows need at least 9 lines.
  if (!common::output_fits(brenk_base::saturating_mul(line, brenk_base::saturating_add(brenk_base::saturating_mul(rows_total, 2), 1))))
    return {};
  std::vector<grid::GridRow>* outs[3] = {&table.head, &table.body, &table.foot};
  for (std::size_t gi = 0; gi < 3; ++gi) {
    const auto& rows = *groups[gi];
    for (std::size_t r = 0; r < rows.size(); ++r) {
      grid::GridRow row;
      for (std::size_t k = 0; k < placed[gi][r].size() && k < rows[r]->cells.size(); ++k) {
        auto [col, span] = placed[gi][r][k];
        std::size_t s = std::max<std::size_t>(span, 1);
        // A spanning cell also gains the border and two padding blanks at each boundary it
        // crosses: widths 10 and 5 joined give 10 + 5 + 3 = 18.
        std::size_t width = 3 * (s - 1);
        for (std::size_t c = col; c < col + s && c < ncols; ++c) width = brenk_base::saturating_add(width, content[c]);
        grid::GridCell cell;
        const ast::Cell& src = rows[r]->cells[k];
        cell.lines = cell_lines(src.content, width);
        cell.row_span = span_count(src.row_span);
        cell.column_span = span_count(src.col_span);
        row.cells.push_back(std::move(cell));
      }
      outs[gi]->push_back(std::move(row));
      // Checked after each row, so that a spent budget stops the work early; the rows built so far
      // are discarded.
      if (brenk_base::budget::exhausted()) return {};
    }
  }
  return grid::render(table);
}

}  // namespace brenk_writers::rst
