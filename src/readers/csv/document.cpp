// Records to one table, and the two readers.
#include <algorithm>

#include "readers/csv/csv.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::csv {

namespace ast = brenk_ast::ast;

namespace {

bool is_gap(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Words become Str; a gap with k line feeds k LineBreaks, a gap without one a Space.
ast::Inlines field_inlines(std::string_view text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    if (is_gap(text[i])) {
      std::size_t breaks = 0;
      for (; i < text.size() && is_gap(text[i]); ++i) breaks += text[i] == '\n';
      if (breaks == 0) out.emplace_back(ast::Space{});
      for (; breaks > 0; --breaks) out.emplace_back(ast::LineBreak{});
    } else {
      while (i < text.size() && !is_gap(text[i])) ++i;
      out.emplace_back(ast::Str{std::string(text.substr(start, i - start))});
    }
  }
  return out;
}

ast::Cell field_cell(std::string_view text) {
  ast::Cell cell;
  std::string without_returns;
  if (text.find('\r') != std::string_view::npos) {
    without_returns.assign(text);
    std::erase(without_returns, '\r');
    text = without_returns;
  }
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (!text.empty()) cell.content.emplace_back(ast::Plain{field_inlines(text)});
  return cell;
}

ast::Row field_row(const Records& records, std::size_t r, std::size_t columns,
                   table_fill::FillAllowance& fill) {
  ast::Row row;
  const std::size_t width = fill.row_width(records.fields(r), columns);
  row.cells.reserve(width);
  for (std::size_t f = records.first_field(r); f < records.record_ends[r]; ++f)
    row.cells.push_back(field_cell(records.field(f)));
  row.cells.resize(width);
  return row;
}

}  // namespace

ast::Document build_document(const Records& records, std::size_t input_size) {
  ast::Document doc;
  if (records.empty()) return doc;
  table_fill::FillAllowance fill(input_size);
  // The widest record sets the columns: real files open with a title or comment line of one
  // field, and the rows under it must keep every field.
  std::size_t columns = 0;
  for (std::size_t r = 0; r < records.size(); ++r) columns = std::max(columns, records.fields(r));
  ast::Table table;
  table.col_specs.resize(columns);
  table.head.rows.push_back(field_row(records, 0, columns, fill));
  ast::TableBody body;
  body.body.reserve(records.size() - 1);
  for (std::size_t r = 1; r < records.size(); ++r) body.body.push_back(field_row(records, r, columns, fill));
  table.bodies.push_back(std::move(body));
  doc.blocks.emplace_back(ast::TableBlock{std::move(table)});
  return doc;
}

ast::Document CsvReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  return build_document(scan_records(text, ',', true), text.size());
}

ast::Document TsvReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  return build_document(scan_records(text, '\t', false), text.size());
}

}  // namespace brenk_readers::csv
