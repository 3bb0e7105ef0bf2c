// Tables: pipe tables with padded columns and a rule after the head.
#include <algorithm>

#include "base/budget.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "writers/org/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::org {

namespace {

constexpr std::size_t kCellWidth = 1000000;

struct RenderedCell {
  std::vector<std::string> lines;
  std::size_t width = 0;
};

std::size_t span_of(std::int64_t v) { return v >= 2 ? static_cast<std::size_t>(std::min<std::int64_t>(v, std::int64_t{1} << 40)) : 1; }

// A bar would split the cell: Org's entity for it reads back as the character.
std::string escape_bars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|')
      out += "\\vert{}";
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace

std::string State::table(const ast::Table& t) {
  const std::size_t n = t.col_specs.size();
  std::string caption = one_line(caption_line(t.caption.long_caption));
  if (n == 0) return caption;
  std::vector<const ast::Row*> rows;
  for (const ast::Row& r : t.head.rows) rows.push_back(&r);
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) rows.push_back(r);
  for (const ast::Row& r : t.foot.rows) rows.push_back(&r);
  const std::size_t head = t.head.rows.size();

  // Every row takes at least one line of three bytes per column: a table the output budget
  // cannot hold is refused before its cells are placed (placing walks the covered columns).
  if (!common::output_fits(brenk_base::saturating_mul(brenk_base::saturating_add(rows.size(), 1), brenk_base::saturating_add(brenk_base::saturating_mul(n, 3), 1))))
    return {};

  // Per row, the cells stored in it by column; per column, the rows a span from above still
  // covers (in place of a rows-by-columns matrix).
  std::vector<std::vector<std::pair<std::size_t, RenderedCell>>> grid(rows.size());
  std::vector<std::size_t> covered_until(n, 0);
  std::vector<std::size_t> widths(n, 0);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t c = 0;
    for (const ast::Cell& cell : rows[r]->cells) {
      while (c < n && covered_until[c] > r) ++c;
      if (c >= n) break;
      std::size_t row_span = span_of(cell.row_span);
      std::size_t col_span = std::min(span_of(cell.col_span), n - c);
      ++in_cell;
      std::string text = escape_bars(blocks(cell.content, kCellWidth, false));
      --in_cell;
      RenderedCell rc;
      std::size_t start = 0;
      while (true) {
        auto nl = text.find('\n', start);
        rc.lines.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      for (const std::string& l : rc.lines) rc.width = std::max(rc.width, common::width::per_character_width(l));
      if (cell.content.size() == 1) {
        const ast::Inlines* inl = nullptr;
        if (const auto* p = cell.content[0].get_if<ast::Plain>()) inl = &p->content;
        if (const auto* p = cell.content[0].get_if<ast::Para>()) inl = &p->content;
        if (inl && !inl->empty()) {
          if ((*inl)[0].is<ast::Space>()) ++rc.width;
          if (inl->size() > 1 && inl->back().is<ast::Space>()) ++rc.width;
        }
      }
      widths[c] = std::max(widths[c], rc.width);
      // Columns only grow along a row, so no cell of this row holds column c yet. An empty cell
      // lays out as a column without a cell does: it is not kept.
      if (rc.width > 0 || rc.lines.size() > 1 || !rc.lines.front().empty()) grid[r].emplace_back(c, std::move(rc));
      // The row span reaches at most the rows that remain.
      std::size_t k = std::max<std::size_t>(1, std::min(row_span, rows.size() - r));
      for (std::size_t cc = c; cc < c + col_span; ++cc) covered_until[cc] = std::max(covered_until[cc], r + k);
      c += col_span;
    }
  }

  // Every line is as wide as the widths say: the size is known before anything is laid out.
  std::size_t line_width = 1;
  for (std::size_t w : widths) line_width = brenk_base::saturating_add(line_width, brenk_base::saturating_add(w, 3));
  // A row is as tall as its tallest cell; the rule under the head is one more line.
  std::size_t line_count = 1;
  for (const auto& slots : grid) {
    std::size_t height = 1;
    for (const auto& s : slots) height = std::max(height, s.second.lines.size());
    line_count = brenk_base::saturating_add(line_count, height);
  }
  if (!common::output_fits(brenk_base::saturating_mul(line_width, line_count))) return {};

  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<const RenderedCell*> by_col(n, nullptr);
    std::size_t height = 1;
    for (const auto& [c, rc] : grid[r]) {
      by_col[c] = &rc;
      height = std::max(height, rc.lines.size());
    }
    for (std::size_t i = 0; i < height; ++i) {
      if (!out.empty()) out.push_back('\n');
      out.push_back('|');
      for (std::size_t c = 0; c < n; ++c) {
        if (c) out.push_back('|');
        std::string_view text = by_col[c] && i < by_col[c]->lines.size() ? std::string_view(by_col[c]->lines[i]) : "";
        out.push_back(' ');
        out += text;
        std::size_t m = common::width::measure(text, true);
        if (m < widths[c]) out.append(widths[c] - m, ' ');
        out.push_back(' ');
      }
      out.push_back('|');
    }
    if (head != 0 && r + 1 == head) {
      out += "\n|";
      for (std::size_t c = 0; c < n; ++c) {
        if (c) out.push_back('+');
        out.append(widths[c] + 2, '-');
      }
      out.push_back('|');
    }
  }
  brenk_base::budget::charge(out.size());
  // The caption is a keyword of the table: it stands on the line before it.
  if (!caption.empty()) out = "#+caption: " + caption + "\n" + out;
  return out;
}

}  // namespace brenk_writers::org
