// Grid tables: "+" corners, "-" and "=" rules and "|" borders; every cell is a document of its
// own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark {

namespace grid {

struct Column {
  double width = 0;  // fraction of the text width
  ast::Alignment align = ast::Alignment::AlignDefault;
};
struct Cell {
  std::string text;
  bool plain = true;  // the text holds no blank line
};
struct Row {
  std::vector<Cell> cells;
};

}  // namespace grid

struct GridTable {
  std::vector<grid::Column> columns;
  std::vector<grid::Row> head;
  std::vector<grid::Row> body;
  std::vector<grid::Row> foot;
  ast::Attr attr;
  std::optional<std::string> caption;
};

// The blocks of one grid-table cell, read as a document of its own.
ast::Blocks parse_table_cell(std::string_view text, bool plain,
                             brenk_core::extensions::Extensions extensions, bool markdown);

namespace grid {

// The document-tree table of a grid table.
ast::Table to_table(ir::GridTableRef& ref, InlineEnv& env);

}  // namespace grid

}  // namespace brenk_readers::commonmark
