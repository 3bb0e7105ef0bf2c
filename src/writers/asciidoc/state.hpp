// The render state of one AsciiDoc render and the helpers its renderers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/common/fill.hpp"

namespace brenk_writers::asciidoc {

namespace ast = brenk_ast::ast;
using common::fill::Piece;
using Pieces = std::vector<Piece>;

struct State {
  std::size_t bullet_depth = 0;
  std::size_t ordered_depth = 0;
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  // Nesting of delimited blocks of one kind: each level takes a longer delimiter.
  std::size_t quote_depth = 0;
  std::size_t admonition_depth = 0;
  // Tables being written: 1 inside a table's cells, 2 inside a nested table's.
  std::size_t table_depth = 0;
  // Bytes copied while nested blocks are joined into their parents; bounded so that deep
  // nesting cannot go quadratic before the budget notices.
  std::size_t copy_work = 0;
  // Blocks around the current one that AsciiDoc cannot hold a section in (quotes, lists,
  // admonitions, table cells): a heading there is written as a discrete heading.
  std::size_t nested = 0;
  // The open sections: the level each heading had in the document and the level it was
  // written at. A section is written one level below its parent at most.
  std::vector<std::pair<std::int64_t, std::int64_t>> sections;
  // Identifiers that links of the document point at ("#id").
  std::unordered_set<std::string> referenced;

  // The AsciiDoc level (1 to 5) a section heading of document level `level` is written at.
  std::int64_t section_level(std::int64_t level);

  std::string blocks(const ast::Blocks& blocks, std::size_t width);
  std::string block(const ast::Block& block, std::size_t width);
  // A Plain or Para; `after_marker`: its first line follows a list marker on the same line.
  std::string paragraph(const ast::Inlines& inlines, std::size_t width, bool after_marker = false);
  std::string fill(const Pieces& pieces, std::size_t width, std::size_t start_column,
                   bool after_marker = false);
  std::string inline_string(const ast::Inlines& inlines);
  std::string list_items(const std::vector<ast::Blocks>& items, const std::string& marker,
                         const std::optional<std::string>& attribute_line, bool checkable,
                         std::size_t width);
  std::string list_item(const ast::Blocks& blocks, const std::string& marker, bool checkable,
                        std::size_t width);
  std::string definition_body(const ast::Blocks& blocks, std::size_t width);
  std::string table(const ast::Table& table, std::size_t width);

  void inline_(const ast::Inline& in, const ast::Inline* previous, const ast::Inline* next, Pieces& out);
  Pieces pieces(const ast::Inlines& inlines);
  void wrapped(const ast::Inlines& inlines, std::string_view open, std::string_view close, Pieces& out);
};

std::optional<std::string> render_caption(const ast::Blocks& caption, State& state, std::size_t width);

namespace helpers {

std::optional<std::string_view> admonition(const std::vector<std::string>& classes);
// A verbatim block: its delimiter is longer than any line of the delimiter's character.
std::string code_block(const ast::Attr& attr, std::string_view text);
std::string delimited(std::string_view attribute_line, char delimiter, std::string_view text);
std::string image_args(const ast::Attr& attr, const ast::Target& target, std::string_view alt);
std::string escape_text(std::string_view text);
std::pair<std::string_view, std::string_view> quote_glyphs(ast::QuoteType type);
std::optional<std::pair<std::string_view, ast::Inlines>> task_checkbox(const ast::Block& block);
bool is_autolink_scheme(std::string_view scheme);
bool closes_left_boundary(const ast::Inline* previous);
bool closes_right_boundary(const ast::Inline* next);
std::string indent(std::string_view text, std::string_view prefix);
std::optional<std::string> cell_span(const ast::Cell& cell);
std::optional<std::string> span_role(const ast::Attr& attr);
std::string table_options_line(const ast::Table& table, bool has_header, bool has_footer);
// A URL as a macro target: white space and brackets percent-encoded.
std::string escape_url(std::string_view url);
// An attribute value: quotation marks and closing brackets escaped.
std::string escape_attribute(std::string_view value);
// Line breaks written as blanks.
std::string one_line(std::string_view text);
// Lines that AsciiDoc would read as markup start with "{empty}".
void guard_line_starts(std::string& text, bool skip_first);
// An identifier as AsciiDoc accepts it in an anchor and in a role: letters, digits, "_" and
// "-", starting with a letter or "_". Every identifier and every "#" reference goes through it.
std::string anchor_id(std::string_view id);
// The identifiers that links point at ("#id"), anywhere in the blocks.
void collect_fragments(const ast::Blocks& blocks, std::unordered_set<std::string>& out);

}  // namespace helpers

}  // namespace brenk_writers::asciidoc
