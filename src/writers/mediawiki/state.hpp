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
  // Gives the last block that rendered to anything.
  const ast::Block* block_seq_into(std::string& out, const ast::Blocks& blocks, bool in_html);
  void trimmed_seq_into(std::string& out, const ast::Blocks& blocks, bool in_html);
  void block_into(std::string& out, const ast::Block& block, bool in_html);
  void division_into(std::string& out, const ast::Attr& attr, const ast::Blocks& blocks);
  void compact_list_into(std::string& out, char marker, const std::vector<ast::Blocks>& items, const std::string& prefix);
  void compact_definition_list_into(std::string& out, const std::vector<ast::DefinitionItem>& entries,
                                    const std::string& prefix);
  void nested_list_into(std::string& out, const ast::Block& b, const std::string& pm);
  void html_list_into(std::string& out, const ast::Block& block);
  std::string table(const ast::Table& table);
  std::string render_inlines(const ast::Inlines& inlines, bool keep_edges);
  void inlines_into(std::string& out, const ast::Inlines& inlines, bool keep_edges);
  void wrapped_into(std::string& out, std::string_view open, const ast::Inlines& inlines, bool keep_edges,
                    std::string_view close);
  std::string piece(const ast::Inline& in);
  void piece_into(std::string& out, const ast::Inline& in);
  std::string image(const ast::Image& image);
  std::string escape(std::string_view text, char before) const;
};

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
