// Tables of contents and section numbers of a block list.
#pragma once

#include <optional>

#include "ast/ast.hpp"

namespace brenk_core::sections {

// The table of contents (a BulletList), or nullopt when there are no entries.
std::optional<brenk_ast::ast::Block> build_toc(const brenk_ast::ast::Blocks& blocks, std::uint32_t depth,
                                               bool number_sections, bool link_anchors);

// Numbers the headings of the list in place.
void number_sections(brenk_ast::ast::Blocks& blocks);

}  // namespace brenk_core::sections
