// The render state of one Org render and the helpers its renderers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/common/fill.hpp"

namespace brenk_writers::org {

namespace ast = brenk_ast::ast;
using common::fill::Piece;
using Pieces = std::vector<Piece>;

struct State {
  std::vector<std::string> notes;
  std::size_t columns = 72;
  bool smart = false;
  bool task_lists = false;
  bool citations = false;
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  // Rendering a table cell: a bar would split the cell.
  std::size_t in_cell = 0;
  // Rendering a link's description.
  std::size_t in_link = 0;
  // Bytes copied while nested blocks are joined into their parents (bounded).
  std::size_t copy_work_ = 0;
  // The most levels of quotes held by a quote rendered in the current quote's content so far
  // (0: a quote holding none), or -1 when there was none.
  std::int64_t quote_height_seen = -1;

  // Rendered blocks go into one buffer: the indentation of the list items around them is
  // carried down and written as each line starts, so a nested item is never re-indented or
  // copied once per level.
  struct Sink {
    std::string text;
    std::string prefix;         // before every later line that is not empty
    bool line_pending = false;  // a line feed was written: the prefix is owed before more text
  };
  // Where a block may go back to when it turns out to render nothing.
  struct Mark {
    std::size_t size;
    bool line_pending;
  };
  // The first paragraph of a list item, changed without copying the item: a definition's term
  // and "::" go before it, a task box replaces its first Str.
  struct ItemLead {
    const ast::Inlines* term = nullptr;
    const ast::Inline* first = nullptr;
  };
  Sink* sink_ = nullptr;
  // Whether each list judged so far holds only Plain blocks, nested lists included.
  std::unordered_map<const ast::Block*, bool> tight_lists_;
  // How many levels of quotes each quote judged so far holds (nullopt: left to its rendering).
  std::unordered_map<const ast::BlockQuote*, std::optional<std::int64_t>> quote_heights_;
  std::optional<std::int64_t> quote_height(const ast::BlockQuote& quote);

  // The blocks rendered on their own, for text placed elsewhere (notes, cells, quotes).
  std::string blocks(const ast::Blocks& blocks, std::size_t width, bool after_marker);
  void emit_blocks(std::span<const ast::Block* const> blocks, std::size_t width, bool after_marker,
                   const ItemLead* lead = nullptr);
  void emit_block(const ast::Block& block, std::size_t width, bool after_marker,
                  const ItemLead* lead = nullptr);
  void emit_list(const ast::Blocks& blocks, std::size_t width, bool after_marker,
                 const ItemLead* lead = nullptr);
  void write(std::string_view text);
  // Item k of a list: the separator after the item before, the marker, then what body()
  // writes, its later lines after `rest`.
  template <class F>
  void item_into(std::size_t k, bool loose, std::string_view marker, std::string_view rest, F&& body) {
    if (k) write(loose ? "\n\n" : "\n");
    write(marker);
    std::size_t outer = sink_->prefix.size();
    sink_->prefix += rest;
    body();
    sink_->prefix.resize(outer);
  }
  Mark mark() const { return {sink_->text.size(), sink_->line_pending}; }
  bool wrote_since(Mark m) const { return sink_->text.size() != m.size; }
  void rollback(Mark m) {
    sink_->text.resize(m.size);
    sink_->line_pending = m.line_pending;
  }
  bool tight(const ast::Block& block);
  std::string paragraph(const ast::Inlines& inlines, std::size_t width, bool after_marker,
                        const ItemLead* lead = nullptr);
  void piece(const ast::Inline& in, Pieces& out);
  std::string flat(const ast::Inlines& inlines);
  void flat_into(std::string& out, const ast::Inlines& inlines);
  std::string caption_line(const ast::Blocks& blocks);
  std::string citation_item(const ast::Citation& c);
  std::string note(const ast::Note& n);
  std::string table(const ast::Table& t);
  // Prefixes added to rendered text are charged to the output budget as they are added.
  std::string indent(std::string_view text, std::string_view first, std::string_view rest);
};

// ASCII lower case, for format names.
std::string lower_format(std::string_view s);
std::string join_items(const std::vector<std::string>& items, std::string_view separator);
std::string image(const ast::Target& target);
std::string org_path(std::string_view url);
std::string escape_code(std::string_view text);
// Line breaks written as blanks, for text that must stay on one line.
std::string one_line(std::string_view text);
// U+200B before filled lines that Org would read as a headline, keyword, comment, table,
// fixed-width line, rule or footnote definition.
void guard_lines(std::string& text, bool skip_first);

}  // namespace brenk_writers::org
