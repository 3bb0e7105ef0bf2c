// Runs of inlines as the DocBook converter builds them: words and breaks of text, the merging of
// neighbours, trimming, and the flushing of a pending run into a block.
#pragma once

#include <string_view>

#include "ast/ast.hpp"

namespace brenk_readers::docbook {

enum class FlushKind { Plain, Para };

void push_text(std::string_view text, brenk_ast::ast::Inlines& run);
brenk_ast::ast::Inlines normalize(brenk_ast::ast::Inlines run);
brenk_ast::ast::Inlines trim(brenk_ast::ast::Inlines run);
void flush(FlushKind kind, brenk_ast::ast::Inlines& run, brenk_ast::ast::Blocks& blocks);

}  // namespace brenk_readers::docbook
