// The Typst writer: tables as figures holding a table call.
#include "writers/typst/state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/budget.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "writers/typst/markup.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::typst::detail {

namespace {

const ast::Inlines* lone_paragraph(const ast::Blocks& bs) {
  if (bs.size() != 1) return nullptr;
  if (auto* p = std::get_if<ast::Plain>(&bs.front().v)) return &p->content;
  if (auto* p = std::get_if<ast::Para>(&bs.front().v)) return &p->content;
  return nullptr;
}

std::size_t text_width(std::string_view s) { return common::width::measure(s, true); }

// Cells placed as Typst places them: each at the next free slot, row after row, whatever the
// rows of the tree say. Typst refuses a column span that runs past the row's end or into a slot
// a row span from above covers, and a span below 1; such spans are cut to fit.
class Flow {
 public:
  explicit Flow(std::size_t columns) : until_(columns, -1) {}

  // The column span a cell is written with, from its stored span and its (cut) row span.
  std::int64_t place(std::int64_t row_span, std::int64_t col_span) {
    // Past this much work, the spans of the table's further cells are not followed: they are
    // written one column wide, which Typst takes at any free slot.
    constexpr std::size_t kMaxWork = std::size_t{1} << 24;
    if (work_ > kMaxWork) return 1;
    const std::size_t n = until_.size();
    while (true) {
      while (col_ < n && until_[col_] >= row_) {
        ++col_;
        ++work_;
      }
      if (col_ < n) break;
      // The rest of the row is covered: go on at the first row where a column frees.
      std::int64_t first_free = *std::min_element(until_.begin(), until_.end()) + 1;
      work_ += n;
      row_ = std::max(row_ + 1, first_free);
      col_ = 0;
    }
    std::uint64_t want = col_span < 1 ? 1 : static_cast<std::uint64_t>(col_span);
    std::size_t span = 0;
    while (col_ + span < n && until_[col_ + span] < row_ && span < want) ++span;
    work_ += span;
    std::int64_t last = row_ + (row_span - 1);
    for (std::size_t k = col_; k < col_ + span; ++k) until_[k] = last;
    col_ += span;
    return static_cast<std::int64_t>(span);
  }

 private:
  std::vector<std::int64_t> until_;  // per column, the last row a placed cell covers
  std::int64_t row_ = 0;
  std::size_t col_ = 0;
  std::size_t work_ = 0;
};

// The spans of every cell of the table in the order they are written: row spans at least 1
// and no longer than the rows left in the cell's part (head, bodies, foot), column spans as
// `Flow` places them.
std::vector<std::pair<std::int64_t, std::int64_t>> cell_spans(const ast::Table& t, std::size_t columns) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  auto part = [&](const std::vector<const ast::Row*>& rows) {
    Flow flow(columns);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto left = static_cast<std::int64_t>(rows.size() - i);
      for (const auto& c : rows[i]->cells) {
        std::int64_t row_span = std::clamp<std::int64_t>(c.row_span, 1, left);
        out.emplace_back(row_span, flow.place(row_span, c.col_span));
      }
    }
  };
  std::vector<const ast::Row*> rows;
  for (const auto& r : t.head.rows) rows.push_back(&r);
  part(rows);
  rows.clear();
  for (const auto& body : t.bodies) {
    for (const auto& r : body.head) rows.push_back(&r);
    for (const auto& r : body.body) rows.push_back(&r);
  }
  part(rows);
  rows.clear();
  for (const auto& r : t.foot.rows) rows.push_back(&r);
  part(rows);
  return out;
}

}  // namespace

State::CellText State::prepare_cell(const ast::Cell& c, std::pair<std::int64_t, std::int64_t> spans) {
  CellText cell;
  auto [row_span, col_span] = spans;
  if (row_span != 1 || col_span != 1) {
    cell.prefix = "table.cell(";
    if (row_span != 1) cell.prefix += "rowspan: " + std::to_string(row_span);
    if (row_span != 1 && col_span != 1) cell.prefix += ", ";
    if (col_span != 1) cell.prefix += "colspan: " + std::to_string(col_span);
    cell.prefix += ')';
  }
  if (c.content.empty() || brenk_base::budget::exhausted()) return cell;
  std::string saved;
  saved.swap(out_);
  if (const ast::Inlines* xs = lone_paragraph(c.content)) {
    cell.kind = CellText::Kind::Inline;
    // Break chances are recorded unless the table sits inside finished markup.
    std::vector<Break>* outer = breaks_;
    if (markup_depth_ == 0) breaks_ = &cell.breaks;
    inlines(*xs, true);
    breaks_ = outer;
    cell.space_end = !xs->empty() && std::holds_alternative<ast::Space>(xs->back().v);
  } else {
    cell.kind = CellText::Kind::Blocks;
    blocks(c.content);
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    cell.not_plain = !std::holds_alternative<ast::Plain>(c.content.back().v);
  }
  cell.text.swap(out_);
  out_.swap(saved);
  return cell;
}

void State::row_cells(const std::vector<const ast::Row*>& rows, SpanCursor& spans, std::string_view row_prefix,
                      std::string_view row_suffix, std::size_t indent) {
  std::vector<CellText> cells;
  for (const auto* row : rows)
    for (const auto& c : row->cells) cells.push_back(prepare_cell(c, spans.list[spans.next++]));
  // A spent budget ends the conversion: nothing more is laid out.
  if (brenk_base::budget::exhausted()) return;
  // The width that must still fit after each cell on its line: up to the next cell whose
  // content may break (or to the row's end), the first stretch of every cell in between.
  std::vector<std::size_t> tails(cells.size());
  std::size_t tail = text_width(row_suffix) + 1;
  for (std::size_t i = cells.size(); i-- > 0;) {
    tails[i] = tail;
    const CellText& c = cells[i];
    bool chance = false;
    std::size_t first = 0;
    if (c.kind == CellText::Kind::Inline) {
      std::size_t cut = std::min(c.breaks.empty() ? c.text.size() : c.breaks.front().pos, c.text.find('\n'));
      chance = !c.breaks.empty() || cut < c.text.size();
      first = text_width(std::string_view(c.text).substr(0, cut));
    } else if (c.kind == CellText::Kind::Blocks) {
      std::size_t cut = c.text.find('\n');
      chance = cut != std::string::npos;
      first = text_width(std::string_view(c.text).substr(0, cut));
    }
    if (chance) tail = 0;
    tail = brenk_base::saturating_add(tail, brenk_base::saturating_add(first, text_width(c.prefix) + 4));
  }
  std::size_t col = text_width(row_prefix);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellText& c = cells[i];
    if (i > 0) {
      out_ += ", ";
      col += 2;
    }
    std::size_t start = out_.size();
    out_ += c.prefix;
    out_ += '[';
    std::size_t body = out_.size();
    switch (c.kind) {
      case CellText::Kind::Empty:
        out_ += ']';
        break;
      case CellText::Kind::Inline:
        fill_words(c.text, c.breaks, 0, {fill_width(), col + text_width(c.prefix) + 1, indent, tails[i]});
        indent_from(body, indent);
        out_ += c.space_end ? " ]" : "]";
        break;
      case CellText::Kind::Blocks:
        out_ += c.text;
        if (c.not_plain) out_ += '\n';
        indent_from(body, indent);
        out_ += '\n';
        out_.append(indent, ' ');
        out_ += ']';
        break;
    }
    std::string_view written(out_.data() + start, out_.size() - start);
    std::size_t nl = written.rfind('\n');
    col = nl == std::string_view::npos ? col + text_width(written) : text_width(written.substr(nl + 1));
  }
}

void State::emit_rows(const std::vector<ast::Row>& rows, SpanCursor& spans) {
  for (const auto& row : rows) {
    if (row.cells.empty()) continue;  // Typst refuses a lone comma
    out_ += "    ";
    row_cells({&row}, spans, "    ", ",", 4);
    out_ += ",\n";
  }
}

void State::table(const ast::Table& t) {
  // At least one column: Typst refuses none.
  const std::size_t columns = std::max<std::size_t>(t.col_specs.size(), 1);
  SpanCursor spans{cell_spans(t, columns), 0};
  out_ += "#figure(\n  align(center)[#table(\n    columns: ";
  bool all_default = std::all_of(t.col_specs.begin(), t.col_specs.end(),
                                 [](const ast::ColSpec& c) { return c.width.is_default(); });
  if (all_default) {
    out_ += std::to_string(columns);
  } else {
    out_ += '(';
    bool first = true;
    for (const auto& c : t.col_specs) {
      if (!first) out_ += ", ";
      first = false;
      if (c.width.is_default()) {
        out_ += "auto";
      } else {
        char buf[64];
        double v = *c.width.width * 100.0;
        if (!std::isfinite(v)) v = 0;
        std::snprintf(buf, sizeof buf, "%.2f", v);
        out_ += trim_decimals(buf);
        out_ += '%';
      }
    }
    out_ += ')';
  }
  out_ += ",\n    align: (";
  for (const auto& c : t.col_specs) {
    switch (c.align) {
      case ast::Alignment::AlignLeft: out_ += "left,"; break;
      case ast::Alignment::AlignRight: out_ += "right,"; break;
      case ast::Alignment::AlignCenter: out_ += "center,"; break;
      default: out_ += "auto,"; break;
    }
  }
  out_ += "),\n";
  auto has_cells = [](const std::vector<ast::Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const ast::Row& r) { return !r.cells.empty(); });
  };
  if (has_cells(t.head.rows)) {
    std::vector<const ast::Row*> rows;
    for (const auto& r : t.head.rows) rows.push_back(&r);
    out_ += "    table.header(";
    row_cells(rows, spans, "    table.header(", ",),", 6);
    out_ += ",),\n    table.hline(),\n";
  }
  for (const auto& body : t.bodies) {
    emit_rows(body.head, spans);
    if (!body.head.empty()) out_ += "    table.hline(),\n";
    emit_rows(body.body, spans);
  }
  if (has_cells(t.foot.rows)) {
    std::vector<const ast::Row*> rows;
    for (const auto& r : t.foot.rows) rows.push_back(&r);
    out_ += "    table.hline(),\n    table.footer(";
    row_cells(rows, spans, "    table.footer(", ",),", 6);
    out_ += ",),\n";
  }
  out_ += "  )]\n";
  const auto& cap = t.caption.long_caption;
  if (!cap.empty()) {
    out_ += "  , caption: [";
    const ast::Inlines* xs = nullptr;
    if (cap.size() == 1) {
      if (auto* p = std::get_if<ast::Plain>(&cap.front().v)) xs = &p->content;
      if (auto* p = std::get_if<ast::Para>(&cap.front().v)) xs = &p->content;
    }
    if (xs) {
      inlines(*xs);
      out_ += "]\n";
    } else {
      std::size_t start = out_.size();
      blocks(cap);
      while (out_.size() > start && out_.back() == '\n') out_.pop_back();
      if (!std::holds_alternative<ast::Plain>(cap.back().v)) out_ += '\n';
      indent_from(start, 2);
      out_ += "\n  ]\n";
    }
  }
  out_ += "  , kind: table\n  )";
  if (!t.attr.id.empty()) {
    out_ += '\n';
    out_ += label(t.attr.id);
  }
  out_ += '\n';
}

}  // namespace brenk_writers::typst::detail
