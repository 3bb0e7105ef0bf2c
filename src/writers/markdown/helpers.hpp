// Small block functions of the Markdown engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"

namespace brenk_writers::markdown::helpers {

// The text after the colons of a fenced div's opening fence.
std::string div_opener(const brenk_ast::ast::Attr& attr, bool commonmark);
// The fence length for code that may hold runs of `fence` at line starts (after up to three
// blanks, where a run would close the fence): at least 3, one more than the longest run.
std::size_t fence_run_len(std::string_view code, char fence);
std::size_t colon_fence_len(std::string_view content);
// The info string of a fenced code block under fenced_code_attributes; none: indented code.
std::optional<std::string> extended_code_info(const brenk_ast::ast::Attr& attr);
// Whether a heading's Attr needs no explicit attribute block.
bool header_attr_implicit(const brenk_ast::ast::Attr& attr, const brenk_ast::ast::Inlines& inlines,
                          bool auto_identifiers, bool gfm_style = false);
// A caption as one run of inlines (a LineBreak between blocks); none when a block is not
// Plain or Para.
std::optional<brenk_ast::ast::Inlines> caption_blocks_as_inlines(const brenk_ast::ast::Blocks& blocks);

// Task items: 0 unchecked, 1 checked, 2 not a task item.
std::uint8_t checkbox_state(const brenk_ast::ast::Block* first, bool enabled);
brenk_ast::ast::Blocks strip_checkbox(const brenk_ast::ast::Blocks& item);

}  // namespace brenk_writers::markdown::helpers
