/*
 * Flattens table bodies into borrowed row pointers, which stay valid only as long as the bodies
 * and their row vectors are left unchanged.
 */
#include "writers/common/body_rows.hpp"

namespace brenk_writers::common::tables {

std::vector<const brenk_ast::ast::Row*> body_rows(const std::vector<brenk_ast::ast::TableBody>& bodies) {
  std::vector<const brenk_ast::ast::Row*> rows;
  for (const auto& body : bodies) {
    for (const auto& row : body.head) rows.push_back(&row);
    for (const auto& row : body.body) rows.push_back(&row);
  }
  return rows;
}

}  // namespace brenk_writers::common::tables
