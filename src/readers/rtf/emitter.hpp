// The emitter: characters and nodes of one flow (the body, a footnote, a field result) into
// paragraphs, headings, code blocks, lists and tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "readers/rtf/inlines.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::rtf {

struct LevelDef {
  std::int32_t start = 1;
  std::optional<brenk_ast::ast::ListNumberStyle> style;  // absent: a bullet level
};

inline constexpr std::size_t kMaxListDepth = 256;
// Tables nested deeper than this join the table at this depth.
inline constexpr std::int32_t kMaxTableDepth = 64;
// Open bookmarks nest their spans; more open at once are not recorded.
inline constexpr std::size_t kMaxOpenBookmarks = 64;

class Emitter {
 public:
  explicit Emitter(table_fill::FillAllowance* fill) : fill_(fill) {}

  void push_char(char32_t c, const CharStyle& style);
  void push_str(std::u32string_view s, const CharStyle& style);
  void push_space(const CharStyle& style);
  void push_break(const CharStyle& style);
  void push_node(brenk_ast::ast::Inline node, const CharStyle& style);

  // Bookmarks: content from an open to its end becomes a Span with the bookmark's name.
  void open_bookmark(std::string name);
  void close_bookmark();

  // Blocks of a text frame or shape anchored in the current paragraph: they follow it.
  void push_floating(brenk_ast::ast::Blocks blocks);
  brenk_ast::ast::Blocks take_floating();

  void end_paragraph();
  // Cells and rows of the table at a nesting level (1 is the outermost table).
  void end_cell(std::size_t level);
  void end_row(std::size_t level);
  void row_definition();
  void cell_definition();

  brenk_ast::ast::Blocks finish_blocks();
  brenk_ast::ast::Inlines finish_inlines();

  // Paragraph properties.
  std::optional<std::int32_t> outline_level;
  bool in_table = false;
  std::int32_t table_depth = 1;  // of a table paragraph: 2 and more in nested tables
  bool in_list = false;
  std::int32_t list_override = 0;
  std::int32_t list_level = 0;
  std::vector<LevelDef> list_levels;
  // The nesting level of the current paragraph's table, 0 outside tables.
  std::size_t paragraph_table_level() const;

 private:
  struct ListPara {
    std::int32_t override_number;
    std::int32_t level;
    std::vector<LevelDef> levels;
    brenk_ast::ast::Block block;
    brenk_ast::ast::Blocks floating;  // frames anchored in the paragraph, kept in its item
  };
  // One open table: the rows so far, the row being built and the cell being filled.
  struct TableLevel {
    brenk_ast::ast::Blocks cell_blocks;
    bool cell_open = false;
    std::vector<brenk_ast::ast::Cell> row;
    std::vector<brenk_ast::ast::Row> rows;
    std::size_t columns = 0;
    std::size_t cell_defs = 0;
  };
  struct Frame {
    std::string name;
    std::size_t start;  // index of the frame's first atom
  };
  std::vector<Atom> take_atoms();
  bool fold_bookmark();
  void flush_list();
  void place(brenk_ast::ast::Block block);
  TableLevel& table_at(std::size_t level);
  void close_cell(TableLevel& t);
  void close_tables_to(std::size_t level);
  void finish_table() { close_tables_to(0); }
  std::size_t build_one_list(std::size_t i, std::int32_t level, std::size_t depth, brenk_ast::ast::Blocks& out);

  table_fill::FillAllowance* fill_;
  std::vector<Atom> atoms_;
  std::vector<Frame> frames_;
  brenk_ast::ast::Blocks blocks_;
  std::vector<TableLevel> tables_;  // the outermost first
  std::vector<ListPara> list_paras_;
  brenk_ast::ast::Blocks floating_;
};

}  // namespace brenk_readers::rtf
