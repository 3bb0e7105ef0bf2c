// The three text-table forms (simple, multiline, grid) shared by the Markdown engine and the
// plain-text writer. A writer's render state `St` supplies, found by argument-dependent lookup:
//   table_simple_row(st, row, n) -> std::vector<SimpleCell>   one line per cell of a simple row
//   table_cell_text(st, blocks, width) -> std::string          a grid cell's blocks rendered
//   table_cell_min_width(st) -> std::size_t                    the least width a grid cell gets
// and the members `extend_pieces(inlines, pieces)`, `notes`, `table_depth` and `wrap`.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "base/budget.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/table_layout.hpp"
#include "writers/common/width.hpp"
#include "writers/grid/grid.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::text_tables {

namespace ast = brenk_ast::ast;
namespace tl = common::table_layout;
using ast::Alignment;
using common::fill::Piece;

inline constexpr std::size_t kMeasureWidth = 100000;  // cells measured on one line as far as possible
inline constexpr std::size_t kMeasuredDepth = 7;       // deeper text tables share the width equally

// A simple-table cell: its one line and the display width it claims.
struct SimpleCell {
  std::string text;
  std::size_t width = 0;
};

inline std::vector<const ast::Row*> all_rows(const std::vector<ast::Row>& rows) {
  std::vector<const ast::Row*> out;
  for (const auto& r : rows) out.push_back(&r);
  return out;
}

// The inlines of a cell whose first block is a Plain or Para.
inline const ast::Inlines* cell_inlines(const ast::Cell& c) {
  if (c.content.empty()) return nullptr;
  if (auto* p = c.content[0].get_if<ast::Plain>()) return &p->content;
  if (auto* q = c.content[0].get_if<ast::Para>()) return &q->content;
  return nullptr;
}

inline std::vector<Alignment> alignments_of(const ast::Table& t) {
  std::vector<Alignment> out;
  for (const auto& c : t.col_specs) out.push_back(c.align);
  return out;
}

// Splits a rendered cell into its lines; the empty text has none.
inline std::vector<std::string> cell_lines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    lines.emplace_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The lines of a simple table, not yet indented. Every line is as wide as the columns, so the
// table's size is known once the widths are: a table the output budget cannot hold is refused
// before any line is laid (empty, with the budget charged).
template <class St>
std::vector<std::string> simple_table_lines(St& st, const ast::Table& t) {
  const std::size_t n = t.col_specs.size();
  std::vector<Alignment> aligns = alignments_of(t);
  std::vector<std::vector<SimpleCell>> head, body;
  for (const auto& r : t.head.rows) head.push_back(table_simple_row(st, r, n));
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) body.push_back(table_simple_row(st, *r, n));
  bool head_present = false;
  for (const auto& r : head)
    for (const auto& c : r)
      if (!c.text.empty()) head_present = true;
  // An empty cell claims the two blanks every cell gets.
  std::vector<std::size_t> widths(n, head.empty() && body.empty() ? 0 : 2);
  for (const auto* rows : {&head, &body})
    for (const auto& r : *rows)
      for (std::size_t k = 0; k < n && k < r.size(); ++k) widths[k] = std::max(widths[k], r[k].width + 2);
  std::size_t line_width = n;
  for (std::size_t w : widths) line_width = brenk_base::saturating_add(line_width, w);
  const std::size_t line_count = head.size() + body.size() + 2;
  if (!common::output_fits(brenk_base::saturating_mul(line_width, line_count))) return {};
  std::string rule = tl::dash_rule(widths);
  auto line = [&](const std::vector<SimpleCell>& r) {
    std::string out;
    out.reserve(line_width);
    // A row holds its own cells only; the columns past them are empty.
    tl::append_line(out, n, [&](std::size_t i) {
      return i < r.size() ? std::string_view(r[i].text) : std::string_view();
    }, widths, aligns);
    return out;
  };
  std::vector<std::string> lines;
  lines.reserve(line_count);
  if (head_present) {
    for (const auto& r : head) lines.push_back(line(r));
    lines.push_back(rule);
    for (const auto& r : body) lines.push_back(line(r));
  } else {
    lines.push_back(rule);
    for (const auto& r : body) lines.push_back(line(r));
    lines.push_back(rule);
  }
  return lines;
}

template <class St>
std::string simple_table(St& st, const ast::Table& t) {
  return tl::indent_lines(simple_table_lines(st, t), 2);
}

template <class St>
tl::MultilineRow row_pieces(St& st, const ast::Row& row, std::size_t n) {
  // Only the row's own cells: the columns past them are empty.
  tl::MultilineRow out(std::min(n, row.cells.size()));
  for (std::size_t k = 0; k < out.size(); ++k)
    if (const ast::Inlines* ins = cell_inlines(row.cells[k])) st.extend_pieces(*ins, out[k]);
  return out;
}

template <class St>
std::string multiline_table(St& st, const ast::Table& t, std::size_t tw) {
  const std::size_t n = t.col_specs.size();
  std::vector<Alignment> aligns = alignments_of(t);
  std::vector<tl::MultilineRow> head, body;
  for (const auto& r : t.head.rows) head.push_back(row_pieces(st, r, n));
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) body.push_back(row_pieces(st, *r, n));
  bool head_present = false;
  std::vector<std::size_t> natural(n, 0), word(n, 0);
  for (const auto* rows : {&head, &body})
    for (const auto& r : *rows)
      for (std::size_t k = 0; k < r.size(); ++k) {
        std::size_t line = 0, w = 0;
        for (const Piece& p : r[k]) {
          switch (p.kind) {
            case Piece::Kind::Text: {
              std::size_t m = common::width::measure(p.content, true);
              line = brenk_base::saturating_add(line, m);
              w = brenk_base::saturating_add(w, m);
              if (rows == &head && !p.content.empty()) head_present = true;
              break;
            }
            case Piece::Kind::Space:
            case Piece::Kind::SoftBreak:
              line = brenk_base::saturating_add(line, 1);
              w = 0;
              break;
            case Piece::Kind::LineBreak:
              line = 0;
              w = 0;
              break;
          }
          natural[k] = std::max(natural[k], line);
          word[k] = std::max(word[k], w);
        }
      }
  std::vector<std::size_t> widths(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& cw = t.col_specs[k].width.width;
    if (cw && *cw > 0) {
      double f = *cw * static_cast<double>(tw > 0 ? tw - 1 : 0);
      std::size_t w = f >= static_cast<double>(tw) ? tw : static_cast<std::size_t>(f);
      widths[k] = std::max(w, word[k] + 2);
    } else {
      widths[k] = natural[k] + 2;
    }
  }
  std::size_t border_len = n > 0 ? n - 1 : 0;
  for (std::size_t w : widths) border_len = brenk_base::saturating_add(border_len, w);
  // Every row takes a line at least as wide as the rules: a table the output budget cannot
  // hold is refused before its cells are filled.
  const std::size_t least_lines = head.size() + body.size() + 3;
  if (!common::output_fits(brenk_base::saturating_mul(brenk_base::saturating_add(border_len, 1), least_lines))) return {};
  std::vector<std::string> lines;
  std::string rule = tl::dash_rule(widths);
  if (head_present) {
    if (!common::output_fits(border_len)) return {};
    std::string border(border_len, '-');
    lines.push_back(border);
    for (const auto& r : head) {
      auto cells = tl::filled_cells(r, widths);
      std::size_t height = 1;
      for (const auto& c : cells) height = std::max(height, c.size());
      for (auto& l : tl::lay_row(cells, height, widths, aligns, n)) lines.push_back(std::move(l));
    }
    lines.push_back(rule);
    tl::extend_multiline_body(lines, body, widths, aligns, n);
    lines.push_back(border);
  } else {
    lines.push_back(rule);
    tl::extend_multiline_body(lines, body, widths, aligns, n);
    lines.push_back(rule);
  }
  return tl::indent_lines(lines, 2);
}

template <class St>
std::vector<grid::GridRow> grid_rows(St& st, const std::vector<const ast::Row*>& rows,
                                     const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& places,
                                     const std::vector<std::size_t>& content) {
  const std::size_t n = content.size();
  std::vector<grid::GridRow> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    grid::GridRow row;
    for (std::size_t c = 0; c < rows[r]->cells.size() && c < places[r].size(); ++c) {
      auto [s, p] = places[r][c];
      std::size_t width = 0;
      for (std::size_t k = s; k < s + std::min(p, n > s ? n - s : 0); ++k) width = brenk_base::saturating_add(width, content[k]);
      width = brenk_base::saturating_add(width, 3 * (p > 0 ? p - 1 : 0));
      width = std::max<std::size_t>(width, table_cell_min_width(st));
      std::string text = table_cell_text(st, rows[r]->cells[c].content, width);
      grid::GridCell cell;
      cell.lines = cell_lines(text);
      const ast::Cell& src = rows[r]->cells[c];
      cell.row_span = src.row_span >= 1 ? static_cast<std::size_t>(src.row_span) : 1;
      cell.column_span = src.col_span >= 1 ? static_cast<std::size_t>(src.col_span) : 1;
      row.cells.push_back(std::move(cell));
    }
    out.push_back(std::move(row));
  }
  return out;
}

template <class St>
std::string grid_table(St& st, const ast::Table& t, std::size_t tw) {
  if (brenk_base::budget::exhausted()) return {};
  const std::size_t n = t.col_specs.size();
  std::vector<const ast::Row*> sections[3] = {all_rows(t.head.rows), common::tables::body_rows(t.bodies),
                                              all_rows(t.foot.rows)};
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> places[3];
  for (int i = 0; i < 3; ++i) {
    std::vector<ast::Row> copy;
    copy.reserve(sections[i].size());
    for (const ast::Row* r : sections[i]) {
      ast::Row shape;
      for (const auto& c : r->cells) shape.cells.push_back(ast::Cell{{}, c.align, c.row_span, c.col_span, {}});
      copy.push_back(std::move(shape));
    }
    places[i] = grid::place_columns(copy, n);
  }
  std::vector<std::size_t> natural(n, 0), minimum(n, 0);
  if (st.table_depth < kMeasuredDepth) {
    const std::size_t kept = st.notes.size();
    for (int i = 0; i < 3; ++i)
      for (std::size_t r = 0; r < sections[i].size(); ++r)
        for (std::size_t c = 0; c < sections[i][r]->cells.size() && c < places[i][r].size(); ++c) {
          auto [s, p] = places[i][r][c];
          p = std::max<std::size_t>(p, 1);
          // Only the final rendering counts as output: a rule measured at the measuring width
          // would otherwise spend the budget of a small document.
          std::string text = brenk_base::budget::refunded(
              [&] { return table_cell_text(st, sections[i][r]->cells[c].content, kMeasureWidth); });
          std::vector<std::string> lines = cell_lines(text);
          auto [widest, longest_word] = grid::measure_lines(lines);
          for (std::size_t k = s; k < s + p && k < n; ++k) {
            natural[k] = std::max(natural[k], (widest + p - 1) / p);
            minimum[k] = std::max(minimum[k], (longest_word + p - 1) / p);
          }
        }
    st.notes.resize(kept);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      natural[k] = std::max<std::size_t>(n ? tw / n : 0, 1);
      minimum[k] = 1;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (int i = 0; i < 3; ++i)
    for (const auto& row : places[i])
      for (const auto& pl : row)
        if (pl.second > 1) spans.push_back(pl);
  std::vector<std::size_t> content =
      grid::grid_content_widths(t.col_specs, natural, minimum, spans, n, tw, st.wrap);
  grid::GridTable g;
  for (std::size_t c : content) g.widths.push_back(brenk_base::saturating_add(c, 2));
  g.head = grid_rows(st, sections[0], places[0], content);
  g.body = grid_rows(st, sections[1], places[1], content);
  g.foot = grid_rows(st, sections[2], places[2], content);
  g.alignments = alignments_of(t);
  return grid::render(g);
}

}  // namespace brenk_writers::text_tables
