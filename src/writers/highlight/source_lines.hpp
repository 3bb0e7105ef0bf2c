// What code-block writers need of highlighting even when no language is highlighted: the first
// line number of a numbered block and code as plain lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::highlight {

// The "startFrom" key-value as a signed decimal; 1 when absent or not a valid number.
std::int64_t start_line(const brenk_ast::ast::Attr& attr);

// Code split into lines at line feeds, a final line feed ending the last line rather than
// starting another; empty code gives no lines. Each line stands for its one Normal token (an
// empty line has no token). Carriage returns stay part of their line.
std::vector<std::string_view> plain_source_lines(std::string_view code);

}  // namespace brenk_writers::highlight
