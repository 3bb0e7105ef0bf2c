// What references to notes may copy in one document: every reference holds its own copy of
// the note, so a reader caps the total copied (text bytes plus a fixed cost per node).
#pragma once

#include <cstdint>

#include "ast/ast.hpp"

namespace brenk_readers::note_copies {

// Generous for any real document, but bounded so that a short text referencing long notes many
// times stays small: max(8 MiB, 16 x input length).
std::uint64_t note_copy_allowance_for(std::uint64_t input_length);

// A node costs about this many bytes of memory beyond its text.
inline constexpr std::uint64_t kNodeCost = 16;

// Cost of copying blocks or inlines: text bytes plus kNodeCost per node; stops counting past
// `limit`.
struct CopyCost {
  std::uint64_t total = 0;
  std::uint64_t limit = 0;
  bool over() const { return total > limit; }
  void add(std::uint64_t n) { total += n; }
  void node() { total += kNodeCost; }
  void inlines(const brenk_ast::ast::Inlines& xs);
  void blocks(const brenk_ast::ast::Blocks& xs);

 private:
  void walk_inlines(const brenk_ast::ast::Inlines& xs);
};

}  // namespace brenk_readers::note_copies
