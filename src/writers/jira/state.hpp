// The render state of one Jira render and the character functions its renderers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::jira {

namespace ast = brenk_ast::ast;

// A neighbour character: a Unicode scalar value, or kNone for the edge of the text.
using Neighbour = char32_t;
inline constexpr Neighbour kNone = 0xFFFFFFFF;

struct Note {
  std::string text;
  bool ends_closed = false;
};

struct State {
  std::vector<Note> notes;
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  // Inside link text, image parameters and table cells, where a bar or bracket inside a word
  // would still end the markup.
  std::size_t strict = 0;
  // Rendering an image's alt text.
  std::size_t in_alt = 0;

  std::string blocks(const ast::Blocks& blocks);
  void blocks_into(std::string& out, const ast::Blocks& blocks);
  void block_into(std::string& out, const ast::Block& block);
  void list_levels_into(std::string& out, char marker, const std::vector<ast::Blocks>& items,
                        std::string& prefix);
  std::string table(const ast::Table& table);
  std::string cell_blocks(const ast::Blocks& blocks);
  void cell_blocks_into(std::string& out, const ast::Blocks& blocks);
  std::string inlines_bounded(const ast::Inlines& inlines, Neighbour before, Neighbour after);
  void inlines_into(std::string& out, const ast::Inlines& inlines, Neighbour before, Neighbour after);
  void inline_into(std::string& out, const ast::Inline& in, Neighbour before, Neighbour after);
  void emphasized(std::string& out, char marker, const ast::Inlines& inlines, Neighbour before, Neighbour after);
  std::string escape(std::string_view text, Neighbour before, Neighbour after) const;
};

Neighbour leading_char(const ast::Inline& in);
std::string normalize_whitespace(std::string_view text);
std::string escape_text_with(std::string_view text, Neighbour before, Neighbour after, bool strict);
bool is_closed(const ast::Block& b);
// An identifier or language that cannot end the macro it is written in.
bool macro_safe(std::string_view s);
bool is_alnum(Neighbour c);
bool is_neutral(Neighbour c);

}  // namespace brenk_writers::jira
