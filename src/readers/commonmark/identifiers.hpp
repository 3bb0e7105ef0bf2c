// Heading identifiers of the Markdown reader: the style the extensions select, and the pass
// that stamps identifiers into the headers of the finished body.
#pragma once

#include <string>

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
  Style style() const { return style_; }

 private:
  heading_ids::IdRegistry registry_;
  Style style_;
  bool markdown_;
};

void assign_header_identifiers(brenk_ast::ast::Blocks& blocks, brenk_core::extensions::Extensions extensions,
                               bool markdown);
void walk(brenk_ast::ast::Blocks& blocks, HeaderNumbering& numbering);

}  // namespace brenk_readers::commonmark::identifiers
