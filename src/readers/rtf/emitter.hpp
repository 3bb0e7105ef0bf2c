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

  void end_paragraph();
  void end_cell();
  void end_row();

  brenk_ast::ast::Blocks finish_blocks();
  brenk_ast::ast::Inlines finish_inlines();

  // Paragraph properties.
  std::optional<std::int32_t> outline_level;
  bool in_table = false;
  bool in_list = false;
  std::int32_t list_override = 0;
  std::int32_t list_level = 0;
  std::vector<LevelDef> list_levels;
  std::size_t cell_defs = 0;
  std::size_t columns = 0;

 private:
  struct ListPara {
    std::int32_t override_number;
    std::int32_t level;
    std::vector<LevelDef> levels;
    brenk_ast::ast::Block block;
  };
  struct Frame {
    std::string name;
    std::size_t start;  // index of the frame's first atom
  };
  std::vector<Atom> take_atoms();
  bool fold_bookmark();
  void flush_list();
  void finish_table();
  std::size_t build_one_list(std::size_t i, std::int32_t level, std::size_t depth, brenk_ast::ast::Blocks& out);

  table_fill::FillAllowance* fill_;
  std::vector<Atom> atoms_;
  std::vector<Frame> frames_;
  brenk_ast::ast::Blocks blocks_;
  brenk_ast::ast::Blocks cell_blocks_;
  bool cell_open_ = false;
  std::vector<brenk_ast::ast::Cell> row_;
  std::vector<brenk_ast::ast::Row> rows_;
  std::vector<ListPara> list_paras_;
};

}  // namespace brenk_readers::rtf
