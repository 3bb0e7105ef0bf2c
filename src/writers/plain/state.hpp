// The per-render state of the plain-text writer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/common/fill.hpp"
#include "writers/common/notes.hpp"
#include "writers/markdown/text_tables.hpp"

namespace brenk_writers::plain {

using brenk_core::WrapMode;
using brenk_writers::common::fill::Piece;
using Pieces = std::vector<Piece>;

class State final : public common::notes::NotesHost {
 public:
  State(std::size_t columns, bool smart, WrapMode wrap) : columns(columns), smart(smart), wrap(wrap) {}

  std::vector<std::string> notes;
  std::size_t columns;
  std::size_t table_depth = 0;
  bool smart;
  WrapMode wrap;

  // writer.cpp
  std::string blocks_to_string(const brenk_ast::ast::Blocks& blocks, std::size_t width, bool first);
  std::string blocks_at(const brenk_ast::ast::Blocks& blocks, std::size_t width, bool loose, bool first);
  std::string block(const brenk_ast::ast::Block& block, std::size_t width, bool first);
  // Pieces filled at `width` by the wrap mode from column 0.
  std::string fill(const Pieces& pieces, std::size_t width, bool first);

  // inlines.cpp
  void extend_pieces(const brenk_ast::ast::Inlines& inlines, Pieces& out);
  void inline_pieces(const brenk_ast::ast::Inline& inline_node, Pieces& out);
  std::string render_offset_paragraph(const brenk_ast::ast::Inlines& inlines, std::size_t offset) override;
  std::string render_block(const brenk_ast::ast::Block& block) override { return this->block(block, columns, false); }

  // tables.cpp
  std::string table(const brenk_ast::ast::Table& table, std::size_t width);

 private:
  std::string blocks_unguarded(const brenk_ast::ast::Blocks& blocks, std::size_t width, bool first);
  std::string record_note(const brenk_ast::ast::Blocks& blocks);
  void math(const brenk_ast::ast::Math& math, Pieces& out);
};

// Raw content of the format "plain", in any letter case.
inline bool is_plain_format(std::string_view f) {
  constexpr std::string_view kPlain = "plain";
  if (f.size() != kPlain.size()) return false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPlain[i]) return false;
  }
  return true;
}

// The pieces on one line: spaces and soft breaks as blanks, hard breaks as `line_break`.
std::string join_pieces(const Pieces& pieces, char line_break);

// Unicode super- or subscript characters for the whole text, or none.
std::optional<std::string> map_script(std::string_view text, bool subscript);

// The text-table hooks (text_tables.hpp).
std::vector<text_tables::SimpleCell> table_simple_row(State& st, const brenk_ast::ast::Row& row, std::size_t n);
std::string table_cell_text(State& st, const brenk_ast::ast::Blocks& blocks, std::size_t width);
inline std::size_t table_cell_min_width(const State&) { return 0; }

}  // namespace brenk_writers::plain
