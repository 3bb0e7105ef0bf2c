// tbl tables: the lines between TS and TE into one table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::man::tbl {

// A Table, the placeholder paragraph "TABLE" for spans, or nothing. Short rows are padded
// from `fill`; past it they keep their own cells.
std::optional<brenk_ast::ast::Block> build_tbl(const std::vector<std::string>& lines,
                                               table_fill::FillAllowance& fill);

}  // namespace brenk_readers::man::tbl
