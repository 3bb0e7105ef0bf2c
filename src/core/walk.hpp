// Visiting every link and image target of a block list, in document order.
#pragma once

#include <cstdint>
#include <functional>

#include "ast/ast.hpp"

namespace brenk_core::walk {

enum class TargetKind : std::uint8_t { Image, Link };

using TargetFn = std::function<void(brenk_ast::ast::Target&, TargetKind)>;
using OneKindFn = std::function<void(brenk_ast::ast::Target&)>;

// Hands every link and image target to `fn`, which may change it in place. Notes are visited
// where they are referenced; metadata is not visited.
void for_each_target(brenk_ast::ast::Blocks& blocks, const TargetFn& fn);
void visit_inlines(brenk_ast::ast::Inlines& inlines, const TargetFn& fn);

void for_each_link_target(brenk_ast::ast::Blocks& blocks, const OneKindFn& fn);
void for_each_image_target(brenk_ast::ast::Blocks& blocks, const OneKindFn& fn);

}  // namespace brenk_core::walk
