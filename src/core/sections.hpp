// Tables of contents and section numbers of a block list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_core::sections {

// The section counters of one pass: one count per heading level, and the level that gives the
// first component of a number.
struct Counters {
  std::array<std::uint32_t, 6> counts{};
  int base = 1;

  // Advances the counters for one heading; its number, or nullopt for an unnumbered heading.
  std::optional<std::string> advance(std::int64_t level, const std::vector<std::string>& classes);
};

// One table-of-contents entry: the heading's level as written and the entry text.
struct Entry {
  std::int64_t level = 1;
  brenk_ast::ast::Inlines inlines;
};

// The table of contents (a BulletList), or nullopt when there are no entries.
std::optional<brenk_ast::ast::Block> build_toc(const brenk_ast::ast::Blocks& blocks, std::uint32_t depth,
                                               bool number_sections, bool link_anchors);

// Numbers the headings of the list in place.
void number_sections(brenk_ast::ast::Blocks& blocks);

// The smallest heading level at the top level and inside divisions, clamped to 1..6.
std::optional<int> min_heading_level(const brenk_ast::ast::Blocks& blocks);

// A heading's inlines without notes and links, fit for an entry.
brenk_ast::ast::Inlines clean_toc_inlines(const brenk_ast::ast::Inlines& inlines);

// The entries arranged into nested list items.
std::vector<brenk_ast::ast::Blocks> nest(std::vector<Entry> entries);

}  // namespace brenk_core::sections
