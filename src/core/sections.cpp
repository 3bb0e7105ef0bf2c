// Placeholder until tables of contents land.
#include "core/sections.hpp"

namespace brenk_core::sections {

std::optional<brenk_ast::ast::Block> build_toc(const brenk_ast::ast::Blocks&, std::uint32_t, bool, bool) {
  return std::nullopt;
}

void number_sections(brenk_ast::ast::Blocks&) {}

}  // namespace brenk_core::sections
