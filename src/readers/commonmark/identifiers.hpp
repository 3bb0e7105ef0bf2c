// Heading identifiers of the Markdown reader: the style the extensions select, and the pass
// that stamps identifiers into the headers of the finished body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/heading_ids.hpp"

namespace brenk_readers::commonmark::identifiers {

enum class Style { None, Auto, Gfm };

Style style_for(brenk_core::extensions::Extensions extensions, bool markdown);

class HeaderNumbering {
 public:
  HeaderNumbering(Style style, bool markdown) : style_(style), markdown_(markdown) {}
  std::string id_for(const std::string& explicit_id, const brenk_ast::ast::Inlines& inlines);
  // The identifier of a header without an explicit one, from the plain text of its inlines.
  std::string id_for_plain(std::string_view plain);
  Style style() const { return style_; }

 private:
  bool gather_plain(const brenk_ast::ast::Inlines& inlines, int depth);

  heading_ids::IdRegistry registry_;
  Style style_;
  bool markdown_;
  std::string plain_;  // the plain text of a header, its room kept
};

void assign_header_identifiers(brenk_ast::ast::Blocks& blocks, brenk_core::extensions::Extensions extensions,
                               bool markdown);
void walk(brenk_ast::ast::Blocks& blocks, HeaderNumbering& numbering);
// The headers that walk would number, in its order, when there are at most limit of them and
// none sits in a table cell; false otherwise.
bool collect_headers(brenk_ast::ast::Blocks& blocks, std::vector<brenk_ast::ast::Header*>& out,
                     std::size_t limit);
// The same for one block, adding to what out holds already.
bool collect_headers(brenk_ast::ast::Block& block, std::vector<brenk_ast::ast::Header*>& out,
                     std::size_t limit);

}  // namespace brenk_readers::commonmark::identifiers
