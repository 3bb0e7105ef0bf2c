// Heading identifiers of the Markdown reader: the style the extensions select, and the pass
// that stamps identifiers into the headers of the finished body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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
  heading_ids::IdRegistry registry_;
  Style style_;
  bool markdown_;
};

void assign_header_identifiers(brenk_ast::ast::Blocks& blocks, brenk_core::extensions::Extensions extensions,
                               bool markdown);
void walk(brenk_ast::ast::Blocks& blocks, HeaderNumbering& numbering);
// Gives the headers whose attributes are listed the identifier listed with them (the one they
// had before another was stamped in).
void restore_ids(brenk_ast::ast::Blocks& blocks,
                 std::vector<std::pair<const brenk_ast::ast::Attr*, std::string>> stamps);

}  // namespace brenk_readers::commonmark::identifiers
