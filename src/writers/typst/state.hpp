// The Typst writer's rendering state: the output text, the settings and the line breaks of the
// paragraph being filled. Its members are defined by job: inline markup and escaping
// (inlines.cpp), paragraph filling (fill.cpp), blocks (blocks.cpp) and tables (tables.cpp).
#pragma once

#include <cstddef>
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
  void code_inline(std::string_view code);
  void math(bool display, std::string_view tex);

  // Paragraphs (fill.cpp).
  // A paragraph's inlines, filled into lines when wrap is auto; soft breaks kept with preserve.
  void paragraph(const ast::Inlines& xs);

  // Blocks (blocks.cpp).
  // Emitted blocks are separated by an empty line, but for a block right after a heading.
  void blocks(const ast::Blocks& bs);
  static void blocks_of(const ast::Blocks& from, ast::Blocks& to);
  // A colon that would end a definition term gets a backslash.
  void escape_term_colons(std::size_t start);
  void figure(const ast::Figure& x);
  // Lines after the first, from `start` on, get `indent` spaces when not empty.
  void indent_from(std::size_t start, std::size_t indent);
  void ordered_list(const ast::OrderedList& x);
  void list_items(const std::vector<ast::Blocks>& items, const char* marker);
  void block(const ast::Block& node);

  // Tables (tables.cpp).
  void cell(const ast::Cell& c, std::size_t indent);
  void row_cells(const std::vector<const ast::Row*>& rows, std::size_t indent);
  void emit_rows(const std::vector<ast::Row>& rows);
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
