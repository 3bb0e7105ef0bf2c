// The pieces of HTML table conversion that need no converter: widths, alignment, spans,
// row-head columns and cell styles.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "readers/html/tree.hpp"

namespace brenk_readers::html::table {

namespace ast = brenk_ast::ast;

// No table gets more columns than this (or than its widest row has cells): spans are cut so
// that a few cells cannot ask for millions of columns.
inline constexpr std::int64_t kMaxColumns = 1000;

std::vector<ast::ColWidth> column_widths(const tree::Element& colgroup);
ast::Alignment cell_alignment(const tree::Element& cell);
std::optional<ast::Alignment> parse_alignment(std::string_view text);
std::int64_t row_head_columns(const std::vector<const tree::Element*>& rows);
void normalize_cell_style(ast::Attr& attr);
std::int64_t span_attr(const tree::Element& e, std::string_view name);
// A column span starting at `column`, cut so that it ends by kMaxColumns (but at least 1).
std::int64_t cut_span(std::int64_t span, std::int64_t column);

}  // namespace brenk_readers::html::table
