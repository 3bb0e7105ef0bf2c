// The output budget of a render of a document: its limit is worked out from the tree (the
// account itself, charge and exhausted, is base/budget.hpp).
#pragma once

#include <cstddef>
#include <utility>

#include "ast/ast.hpp"
#include "base/budget.hpp"

namespace brenk_core::budget {

// The account a render charges is the base one; this adds the limit a document gives it.
using namespace brenk_base::budget;

// The byte limit for a render of `doc`: 1 MiB plus 1 KiB per tree item and text byte.
std::size_t limit_for(const brenk_ast::ast::Document& doc);
// The same for a document of these blocks and no metadata, and for these inlines alone.
std::size_t limit_for(const brenk_ast::ast::Blocks& blocks);
std::size_t limit_for(const brenk_ast::ast::Inlines& inlines);

// The limit of a document, worked out when a charge first could matter.
std::size_t settle_document_limit(const void* doc);

// Runs render() under a budget computed from doc, unless one is already running on this
// thread. Throws Error::output_too_large() when the render used more than its limit.
template <class F>
auto scope(const brenk_ast::ast::Document& doc, F&& render) -> decltype(render()) {
  return brenk_base::budget::scope_from(brenk_base::budget::State{0, 0, &doc, &settle_document_limit},
                                        std::forward<F>(render));
}

}  // namespace brenk_core::budget
