// The Typst writer's rendering state: the output text, the settings and the line breaks of the
// paragraph being filled. Its members are defined by job: inline markup and escaping
// (inlines.cpp), paragraph filling (fill.cpp), blocks (blocks.cpp) and tables (tables.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::typst::detail {

namespace ast = brenk_ast::ast;

class State {
 public:
  State(bool smart, brenk_core::WrapMode wrap, std::size_t columns)
      : smart_(smart), wrap_(wrap), columns_(columns < 1 ? 1 : columns) {}

  // A space between two words of a paragraph where a line may break.
  struct Break {
    std::size_t pos;
    bool text_follows;  // the next word is escaped text (line-start markers apply)
  };

  // Runs `f` with line breaking off: finished markup is never broken.
  template <class F>
  void unbroken(F&& f) {
    std::vector<Break>* saved = breaks_;
    breaks_ = nullptr;
    ++markup_depth_;
    f();
    --markup_depth_;
    breaks_ = saved;
  }

  // Inlines (inlines.cpp).
  void escape_text(std::string_view s, bool after_space, bool nothing_emitted);
  // `line` when the inlines begin an output line: a first word starting with a list or
  // heading marker gets a backslash.
  void inlines(const ast::Inlines& xs, bool line = false);
  void wrapped(const char* open, const ast::Inlines& xs);
  void inline_node(const ast::Inline& node, bool after_space, bool nothing);
  void image_call(const ast::Image& x);
  void span(const ast::Span& x, bool nothing);
  void cite(const ast::Cite& x);
  void code_inline(std::string_view code);
  void math(bool display, std::string_view tex);

  // Paragraphs and cells (fill.cpp).
  // A paragraph's inlines, filled into lines when wrap is auto; soft breaks kept with preserve.
  void paragraph(const ast::Inlines& xs);
  // Where words are filled: the line width, the column of the first word, the column that
  // continuation lines start at (counted only: callers indent them), and the width that must
  // still fit after the last word on its line.
  struct Filling {
    std::size_t width;
    std::size_t start_column;
    std::size_t continuation_column;
    std::size_t reserve;
  };
  // The line width of filled text: the columns under wrap auto, else unlimited.
  std::size_t fill_width() const;
  // Appends `text`, whose break chances are `breaks` (positions counted from `base`, each at
  // the one space or line feed it replaces), filled into lines.
  void fill_words(std::string_view text, const std::vector<Break>& breaks, std::size_t base,
                  const Filling& f);

  // Blocks (blocks.cpp).
  // Emitted blocks are separated by an empty line, but for a block right after a heading.
  void blocks(const ast::Blocks& bs);
  // Where a run of blocks stands: nothing written yet, or a heading written last.
  struct BlockRun {
    bool first = true;
    bool after_header = false;
  };
  // The blocks continuing a run (the definitions of one term form one run).
  void blocks_into(const ast::Blocks& bs, BlockRun& run);
  // A colon that would end a definition term gets a backslash.
  void escape_term_colons(std::size_t start);
  void figure(const ast::Figure& x);
  // Lines after the first, from `start` on, get `indent` spaces when not empty.
  void indent_from(std::size_t start, std::size_t indent);
  // Nested items and cells indent their text once per level, so that work grows with the
  // depth, not with the document: the text and the indentation are charged to the output
  // budget. False (the caller then indents nothing) when the budget is spent.
  bool charge_indentation(std::size_t text_bytes, std::size_t lines, std::size_t indent);
  void ordered_list(const ast::OrderedList& x);
  void list_items(const std::vector<ast::Blocks>& items, const char* marker);
  void block(const ast::Block& node);

  // Tables (tables.cpp).
  // A table cell rendered before its row is laid out.
  struct CellText {
    enum class Kind { Empty, Inline, Blocks };
    Kind kind = Kind::Empty;
    std::string prefix;          // "table.cell(...)" of a spanning cell, else empty
    std::string text;            // the rendered content
    std::vector<Break> breaks;   // Inline: the break chances, positions in `text`
    bool space_end = false;      // Inline: the last inline is a space
    bool not_plain = false;      // Blocks: the last block is not Plain
  };
  // The spans of a table's cells in the order they are written, and the next one to use.
  struct SpanCursor {
    std::vector<std::pair<std::int64_t, std::int64_t>> list;  // (row span, column span)
    std::size_t next;
  };
  CellText prepare_cell(const ast::Cell& c, std::pair<std::int64_t, std::int64_t> spans);
  // The cells of `rows` as one comma-separated list, inline cells filled: the row starts after
  // `row_prefix` on its line and `row_suffix` follows it (both written by the caller), and
  // continuation lines are indented by `indent` spaces.
  void row_cells(const std::vector<const ast::Row*>& rows, SpanCursor& spans, std::string_view row_prefix,
                 std::string_view row_suffix, std::size_t indent);
  void emit_rows(const std::vector<ast::Row>& rows, SpanCursor& spans);
  void table(const ast::Table& t);

  std::string take() { return std::move(out_); }

 private:
  bool smart_;
  brenk_core::WrapMode wrap_;
  std::size_t columns_;
  std::vector<Break>* breaks_ = nullptr;
  int markup_depth_ = 0;
  std::string out_;
};

}  // namespace brenk_writers::typst::detail
