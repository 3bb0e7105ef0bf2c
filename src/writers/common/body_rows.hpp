// The rows of table bodies in reading order.
#pragma once

#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::common::tables {

// For each body in order: its intermediate head rows, then its body rows.
std::vector<const brenk_ast::ast::Row*> body_rows(const std::vector<brenk_ast::ast::TableBody>& bodies);

}  // namespace brenk_writers::common::tables
