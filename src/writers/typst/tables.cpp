// The Typst writer: tables as figures holding a table call.
#include "writers/typst/state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/budget.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/width.hpp"
#include "writers/typst/markup.hpp"

namespace brenk_writers::typst::detail {

namespace {

const ast::Inlines* lone_paragraph(const ast::Blocks& bs) {
  if (bs.size() != 1) return nullptr;
  if (auto* p = std::get_if<ast::Plain>(&bs.front().v)) return &p->content;
  if (auto* p = std::get_if<ast::Para>(&bs.front().v)) return &p->content;
  return nullptr;
}

std::size_t text_width(std::string_view s) { return common::width::measure(s, true); }

}  // namespace

State::CellText State::prepare_cell(const ast::Cell& c) {
  CellText cell;
  if (c.row_span != 1 || c.col_span != 1) {
    cell.prefix = "table.cell(";
    if (c.row_span != 1) cell.prefix += "rowspan: " + std::to_string(c.row_span);
    if (c.row_span != 1 && c.col_span != 1) cell.prefix += ", ";
    if (c.col_span != 1) cell.prefix += "colspan: " + std::to_string(c.col_span);
    cell.prefix += ')';
  }
  if (c.content.empty() || brenk_core::budget::exhausted()) return cell;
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

void State::row_cells(const std::vector<const ast::Row*>& rows, std::string_view row_prefix,
                      std::string_view row_suffix, std::size_t indent) {
  std::vector<CellText> cells;
  for (const auto* row : rows)
    for (const auto& c : row->cells) cells.push_back(prepare_cell(c));
  // A spent budget ends the conversion: nothing more is laid out.
  if (brenk_core::budget::exhausted()) return;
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
    tail = common::sat_add(tail, common::sat_add(first, text_width(c.prefix) + 4));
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

void State::emit_rows(const std::vector<ast::Row>& rows) {
  for (const auto& row : rows) {
    out_ += "    ";
    row_cells({&row}, "    ", ",", 4);
    out_ += ",\n";
  }
}

void State::table(const ast::Table& t) {
  out_ += "#figure(\n  align(center)[#table(\n    columns: ";
  bool all_default = std::all_of(t.col_specs.begin(), t.col_specs.end(),
                                 [](const ast::ColSpec& c) { return c.width.is_default(); });
  if (all_default) {
    out_ += std::to_string(t.col_specs.size());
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
  if (!t.head.rows.empty()) {
    std::vector<const ast::Row*> rows;
    for (const auto& r : t.head.rows) rows.push_back(&r);
    out_ += "    table.header(";
    row_cells(rows, "    table.header(", ",),", 6);
    out_ += ",),\n    table.hline(),\n";
  }
  for (const auto& body : t.bodies) {
    emit_rows(body.head);
    if (!body.head.empty()) out_ += "    table.hline(),\n";
    emit_rows(body.body);
  }
  if (!t.foot.rows.empty()) {
    std::vector<const ast::Row*> rows;
    for (const auto& r : t.foot.rows) rows.push_back(&r);
    out_ += "    table.hline(),\n    table.footer(";
    row_cells(rows, "    table.footer(", ",),", 6);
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
