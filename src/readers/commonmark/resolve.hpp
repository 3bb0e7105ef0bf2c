// Turns the intermediate blocks of the block parser into the document tree: inline text is
// parsed, notes resolved, tables, figures and task lists built, headings registered as link
// targets and given identifiers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark::resolve {

// Heading text -> inlines parsed while gathering implicit header references.
using HeadingCache = std::map<std::string, std::deque<ast::Inlines>>;

ast::Blocks resolve_document(IrBlocks& blocks, LinkDefs link_defs,
                             std::map<std::string, IrBlocks>& notes, const ExampleLabels& examples,
                             brenk_core::extensions::Extensions extensions, bool markdown,
                             std::uint64_t input_length);

ast::Blocks resolve_blocks(IrBlocks& blocks, InlineEnv& env, HeadingCache& cache);
void resolve_block(IrBlock& block, InlineEnv& env, HeadingCache& cache, ast::Blocks& out);

std::pair<std::string, ast::Attr> split_header_attr(std::string_view text,
                                                    brenk_core::extensions::Extensions extensions);
std::optional<std::string> task_marker_replacement(std::string_view text);
ast::Cell make_cell(std::string_view text, InlineEnv& env);
ast::Caption make_caption(std::string_view text, InlineEnv& env);

}  // namespace brenk_readers::commonmark::resolve
