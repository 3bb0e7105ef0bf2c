// The Typst writer: tables as figures holding a table call.
#include "writers/typst/state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "writers/typst/markup.hpp"

namespace brenk_writers::typst::detail {

void State::cell(const ast::Cell& c, std::size_t indent) {
  if (c.row_span != 1 || c.col_span != 1) {
    out_ += "table.cell(";
    if (c.row_span != 1) out_ += "rowspan: " + std::to_string(c.row_span);
    if (c.row_span != 1 && c.col_span != 1) out_ += ", ";
    if (c.col_span != 1) out_ += "colspan: " + std::to_string(c.col_span);
    out_ += ')';
  }
  out_ += '[';
  if (c.content.empty()) {
    out_ += ']';
    return;
  }
  const ast::Inlines* xs = nullptr;
  if (c.content.size() == 1) {
    if (auto* p = std::get_if<ast::Plain>(&c.content.front().v)) xs = &p->content;
    if (auto* p = std::get_if<ast::Para>(&c.content.front().v)) xs = &p->content;
  }
  std::size_t start = out_.size();
  if (xs) {
    inlines(*xs, true);
    indent_from(start, indent);
    if (!xs->empty() && std::holds_alternative<ast::Space>(xs->back().v)) out_ += ' ';
    out_ += ']';
    return;
  }
  blocks(c.content);
  while (out_.size() > start && out_.back() == '\n') out_.pop_back();
  if (!std::holds_alternative<ast::Plain>(c.content.back().v)) out_ += '\n';
  indent_from(start, indent);
  out_ += '\n';
  out_.append(indent, ' ');
  out_ += ']';
}

void State::row_cells(const std::vector<const ast::Row*>& rows, std::size_t indent) {
  bool first = true;
  for (const auto* row : rows)
    for (const auto& c : row->cells) {
      if (!first) out_ += ", ";
      first = false;
      cell(c, indent);
    }
}

void State::emit_rows(const std::vector<ast::Row>& rows) {
  for (const auto& row : rows) {
    out_ += "    ";
    row_cells({&row}, 4);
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
    row_cells(rows, 6);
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
    row_cells(rows, 6);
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
