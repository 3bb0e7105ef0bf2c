// The allowance for copying notes per reference: every reference holds its own copy of its
// note, so readers charge each copy against one budget per document.
#pragma once

#include <cstdint>

#include "ast/ast.hpp"
#include "base/allowance.hpp"

namespace brenk_readers::note_copies {

// What note references of one document may copy in total: generous for any real document,
// but bounded so that a short text referencing long notes many times stays small.
std::uint64_t note_copy_allowance_for(std::uint64_t input_length);

// A node costs about this many bytes of memory beyond its text.
inline constexpr std::uint64_t kNodeCost = 16;

// Cost of copying a note's blocks: text bytes plus a fixed cost per node; stops counting
// past `limit`.
struct CopyCost {
  std::uint64_t total = 0;
  std::uint64_t limit = 0;
  bool over() const { return total > limit; }
  void add(std::uint64_t n) { total += n; }
  void node();
  void inlines(const brenk_ast::ast::Inlines& xs);
  void walk_inlines(const brenk_ast::ast::Inlines& xs);
  void blocks(const brenk_ast::ast::Blocks& xs);
};

// An allowance of note_copy_allowance_for(input_length), spent by a copy that does not fit.
inline brenk_base::Allowance note_copy_allowance(std::uint64_t input_length) {
  return brenk_base::Allowance(note_copy_allowance_for(input_length));
}

// Charges one copy of `blocks` to `allowance`. False (and the allowance spent) when it does
// not fit: the caller then makes no copy.
bool charge_copy(brenk_base::Allowance& allowance, const brenk_ast::ast::Blocks& blocks);

}  // namespace brenk_readers::note_copies
