// Heading identifiers unique across the cells of one notebook: each Markdown cell is read on
// its own, so a heading may repeat an identifier an earlier cell already gave out.
#pragma once

#include <set>
#include <string>

#include "ast/ast.hpp"
#include "readers/heading_ids.hpp"

namespace brenk_readers::ipynb {

class CellIdentifiers {
 public:
  // Renumbers each heading identifier of the cell that an earlier cell used ("intro" becomes
  // "intro-1", ...), points the cell's "#id" links at the new names, and records the cell's
  // identifiers for the cells after it.
  void adopt(brenk_ast::ast::Blocks& cell);

 private:
  std::set<std::string, std::less<>> earlier_;
  heading_ids::IdRegistry registry_;
};

}  // namespace brenk_readers::ipynb
