// Simple and multiline tables: columns fixed by runs of dashes, positions counted in characters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark {

namespace texttable {

struct Column {
  std::optional<double> width;  // fraction of the text width; multiline tables only
  ast::Alignment align = ast::Alignment::AlignDefault;
};

}  // namespace texttable

struct TextTable {
  std::vector<texttable::Column> columns;
  std::vector<std::string> header;  // empty for a table without header
  std::vector<std::vector<std::string>> rows;
  ast::Attr attr;
  std::optional<std::string> caption;
};

namespace texttable {

// The document-tree table of a simple or multiline table, every cell parsed as inlines.
ast::Table to_table(ir::TextTableRef& ref, InlineEnv& env);

}  // namespace texttable

}  // namespace brenk_readers::commonmark
