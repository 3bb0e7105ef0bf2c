// The pieces of HTML table conversion that need no converter: widths, alignment, spans,
// row-head columns and cell styles.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "readers/html/tree.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::html::table {

namespace ast = brenk_ast::ast;

// No table gets more columns than this (or than its widest row has cells): spans are cut so
// that a few cells cannot ask for millions of columns.
inline constexpr std::int64_t kMaxColumns = 1000;

// Work the row-head count may do in one read of `input_size` bytes: rows under cells that span
// many rows are walked column by column, and a table of n such cells over n rows would cost n².
std::uint64_t span_steps_for(std::size_t input_size);

// A column span as far as the allowance pays for the columns it adds beyond its own: else 1.
std::int64_t charged_span(std::int64_t span, table_fill::FillAllowance& fill);

std::vector<ast::ColWidth> column_widths(const tree::Element& colgroup, table_fill::FillAllowance& fill);
ast::Alignment cell_alignment(const tree::Element& cell);
std::optional<ast::Alignment> parse_alignment(std::string_view text);
// The leading header columns every row shares; `cells` are the rows' cells as built (their
// spans charged), `steps` what this count may still spend: 0 once it is spent.
std::int64_t row_head_columns(const std::vector<const tree::Element*>& rows, const std::vector<ast::Row>& cells,
                              std::uint64_t& steps);
void normalize_cell_style(ast::Attr& attr);
std::int64_t span_attr(const tree::Element& e, std::string_view name);
// A column span starting at `column`, cut so that it ends by kMaxColumns (but at least 1).
std::int64_t cut_span(std::int64_t span, std::int64_t column);

}  // namespace brenk_readers::html::table
