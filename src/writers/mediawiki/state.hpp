// The render state of one MediaWiki render and the functions its renderers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::mediawiki {

namespace ast = brenk_ast::ast;

struct State {
  bool notes_written = false;
  bool in_link = false;
  bool in_term = false;
  bool single_line = false;
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  // Text inside a table cell or caption, where "|" and "!" would start cells.
  std::size_t in_cell = 0;
  // Text inside a link label or image part, where "|" and "]" would split or end it.
  std::size_t in_label = 0;

  std::string block_seq(const ast::Blocks& blocks, bool in_html);
  std::string block_ctx(const ast::Block& block, bool in_html);
  std::string division(const ast::Attr& attr, const ast::Blocks& blocks);
  std::string compact_list(char marker, const std::vector<ast::Blocks>& items, const std::string& prefix);
  std::string compact_definition_list(const std::vector<ast::DefinitionItem>& entries, const std::string& prefix);
  void compact_list_into(std::string& out, char marker, const std::vector<ast::Blocks>& items, const std::string& prefix);
  void compact_definition_list_into(std::string& out, const std::vector<ast::DefinitionItem>& entries,
                                    const std::string& prefix);
  void nested_list_into(std::string& out, const ast::Block& b, const std::string& pm);
  std::string html_list(const ast::Block& block);
  std::string html_item(const ast::Blocks& blocks);
  std::string table(const ast::Table& table);
  std::string render_inlines(const ast::Inlines& inlines, bool keep_edges);
  std::string piece(const ast::Inline& in);
  std::string escape(std::string_view text, char before) const;
};

using Rendered = std::vector<std::pair<const ast::Block*, std::string>>;
std::string join_blocks(const Rendered& entries, bool in_html);
bool is_simple_item(const ast::Blocks& blocks);
bool is_simple_list(const ast::Block& block);
bool is_external_uri(std::string_view url);
std::string raw_passthrough(std::string_view format, std::string_view text);
std::string attributes(const ast::Attr& attr);
// "<nowiki/>" when a line starting with `text` would be read as block markup.
bool starts_block_markup(std::string_view text);
void trim_trailing_newlines(std::string& s);
// Whether `text` holds `needle`, ASCII case-insensitively.
bool holds_ci(std::string_view text, std::string_view needle);
// XML-escaped with quotes.
std::string escape_xml(std::string_view s);

}  // namespace brenk_writers::mediawiki
