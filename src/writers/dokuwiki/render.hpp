// The render functions of the DokuWiki writer, shared by its blocks, inlines and tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::dokuwiki {

namespace ast = brenk_ast::ast;
using brenk_core::WrapMode;

// A preserved soft break while blocks are assembled. The byte 0xFF never occurs in UTF-8 text,
// so no character of the document can be taken for it; the line-oriented steps do not see it
// as a line end, and the document finally writes it as a line feed.
inline constexpr char kSoftBreak = '\xff';

// Starts the count of nested copying for one render.
void reset_copy_work();
std::string render_blocks(const ast::Blocks& blocks, WrapMode wrap);
// The same appended to `out`, written in place.
void render_blocks_into(std::string& out, const ast::Blocks& blocks, WrapMode wrap);
std::string block(const ast::Block& block, WrapMode wrap);
std::string render_list(const std::vector<ast::Blocks>& items, std::size_t indent, char marker, WrapMode wrap);
std::string list_item(const ast::Blocks& blocks, std::size_t indent, std::string_view prefix, WrapMode wrap);
std::string definition_entry(const ast::DefinitionItem& item, WrapMode wrap);
std::string code_markup(const ast::CodeBlock& code);
std::string table(const ast::Table& table, WrapMode wrap);
std::vector<std::string> caption_lines(const ast::Blocks& blocks, WrapMode wrap);

// Inline text; `line_start` says the text begins a line, whose start is then guarded.
std::string inlines_to_markup(const ast::Inlines& inlines, WrapMode wrap, bool line_start = false);
std::string inline_markup(const ast::Inline& in, WrapMode wrap);
// The same appended to `out`: nested inlines are written into one buffer, never copied into the
// text of each inline around them.
void inlines_into(std::string& out, const ast::Inlines& inlines, WrapMode wrap, bool line_start = false);
void inline_into(std::string& out, const ast::Inline& in, WrapMode wrap);
std::string bare_inline(const ast::Inline& in);
// Text that DokuWiki shows as written.
std::string escape(std::string_view text);
// Text shown as written, including its "%%" runs.
std::string literal(std::string_view text);
// Inline code: monospace text shown as written.
std::string inline_code(std::string_view text);
std::optional<std::uint64_t> attr_dimension(const std::vector<std::pair<std::string, std::string>>& pairs,
                                            std::string_view key);
std::optional<std::string> raw_text(std::string_view format, std::string_view text);

}  // namespace brenk_writers::dokuwiki
