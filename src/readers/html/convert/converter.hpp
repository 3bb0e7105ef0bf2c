// The HTML converter: one record per document, turning the element tree into blocks and inlines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ast/ast.hpp"
#include "base/allowance.hpp"
#include "core/extensions.hpp"
#include "readers/heading_ids.hpp"
#include "readers/html/classify.hpp"
#include "readers/html/notes.hpp"
#include "readers/html/table.hpp"
#include "readers/html/tree.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::html::convert {

namespace ast = brenk_ast::ast;
using tree::Element;
using tree::Node;
using tree::Nodes;
using tree::NodeRefs;
using tree::TreeText;

// Whether loose inline content (Plain) becomes Para beside the blocks of one list.
enum class ParaMode { Promote, PromoteInItem, Keep };

class Converter {
 public:
  // copy_allowance: what note references may copy in total (see readers/note_copies.hpp);
  // input_size: the bytes read, which size the columns spans may add to tables.
  explicit Converter(brenk_core::extensions::Extensions extensions, bool keep_raw = false,
                     std::uint64_t copy_allowance = 0, std::size_t input_size = 0)
      : extensions_(extensions), note_copies_(copy_allowance), span_columns_(input_size),
        span_steps_(table::span_steps_for(input_size)), keep_raw_(keep_raw) {}

  // A note reference whose id no endnote carries stays an ordinary link (for EPUB chapters,
  // whose notes the EPUB reader resolves itself).
  void keep_unindexed_noterefs() { keep_unindexed_noterefs_ = true; }
  // The page holds no `input` element, so no paragraph holds a checkbox.
  void page_has_no_input() { page_has_input_ = false; }

  // Whether any link or image has been made so far (with a test set, one whose target passes it):
  // a reader that rewrites targets skips its walk over the blocks when none has.
  bool made_targets() const { return made_targets_; }
  // The targets a reader will rewrite: made_targets() then counts only those.
  void count_targets_if(bool (*rewritten)(std::string_view url)) { rewritten_ = rewritten; }

  // Converts the collected notes, in id order, for the references to copy.
  void index_notes(notes::NoteMap map);

  // Blocks.
  ast::Blocks blocks(const NodeRefs& nodes, ParaMode mode);
  ast::Blocks child_blocks(const Nodes& children, ParaMode mode);
  void block_step(const Node& node, ast::Blocks& out, ast::Inlines& pending);
  void emit_block(classify::BlockKind kind, const Element& e, ast::Blocks& out);
  void emit_raw_block(const Element& e, ast::Blocks& out);
  void emit_block_anchor(const Element& e, ast::Blocks& out, ast::Inlines& pending);
  void process(const Nodes& nodes, ast::Blocks& out, ast::Inlines& pending);

  // Lists.
  std::vector<ast::Blocks> list_items(const Nodes& children);
  void collect_definitions(const Nodes& nodes, std::vector<ast::DefinitionItem>& items,
                           std::optional<ast::DefinitionItem>& open);
  // Whether a term or definition stands anywhere below `e` (worked out once per element).
  bool holds_definitions(const Element& e);

  // Tables.
  void emit_table(const Element& e, ast::Blocks& out);
  std::vector<ast::Cell> row_cells(const Element& tr);
  void section_rows(const Element& section, std::vector<ast::Row>& rows, std::vector<const Element*>* elements);

  // Inlines.
  void append_inline(ast::Inlines& out, const Node& node);
  void append_element(ast::Inlines& out, const Element& e);
  ast::Inlines build_inlines(const Nodes& nodes);
  template <class Make>
  void push_spaced(ast::Inlines& out, const Element& e, Make make);
  void append_text(ast::Inlines& out, std::string_view text);

  // Links, anchors, code.
  void anchor(ast::Inlines& out, const Element& e);
  ast::Inline anchor_link(const Element& e, ast::Inlines content);
  void code_inline(ast::Inlines& out, const Element& e, std::string_view cls);
  // The attributes of a span, shared with the recent spans that have the same class and nothing
  // else (word processors wrap every paragraph in one of a few such spans).
  ast::SharedBox<ast::Attr> span_attr(const Element& e);

  bool raw_mode() const;
  bool has(brenk_core::extensions::Extension x) const { return extensions_.has(x); }

 private:
  void made_target(std::string_view url) {
    if (!made_targets_ && (!rewritten_ || rewritten_(url))) made_targets_ = true;
  }
  void emit_heading(int level, const Element& e, ast::Blocks& out);
  void emit_code_block(const Element& e, ast::Blocks& out);
  void emit_division(bool sectioning, const Element& e, ast::Blocks& out);
  void emit_figure(const Element& e, ast::Blocks& out);
  ast::Inlines paragraph_inlines(const Element& e);
  bool is_block_level(const Element& e) const;

  brenk_core::extensions::Extensions extensions_;
  heading_ids::IdRegistry ids_;
  std::map<std::string, ast::Blocks> notes_;
  brenk_base::Allowance note_copies_{0};
  // Columns that spans add beyond their own cells, drawn from the allowance of filler cells.
  table_fill::FillAllowance span_columns_;
  // Steps the row-head count may take over the rows spans cover, for the whole read.
  std::uint64_t span_steps_;
  std::unordered_map<const Element*, bool> holds_definitions_;
  // The last few class-only span attributes made, by class value, replaced in turn.
  static constexpr std::size_t kSpanClassesKept = 8;
  std::array<std::pair<std::string, ast::SharedBox<ast::Attr>>, kSpanClassesKept> span_classes_;
  // The first eight bytes of each kept value: most values differ there, or end within them.
  std::array<std::uint64_t, kSpanClassesKept> span_class_heads_{};
  std::size_t span_classes_made_ = 0;
  std::size_t span_class_last_ = 0;  // the slot found or filled last: runs of spans share a class
  bool keep_unindexed_noterefs_ = false;
  bool page_has_input_ = true;
  bool made_targets_ = false;
  bool (*rewritten_)(std::string_view url) = nullptr;
  bool in_list_item_ = false;
  bool in_code_ = false;
  bool keep_raw_ = false;
};

// The converted content of a code element: stretches of text become Code inlines with attr.
void codify(ast::Inlines& out, ast::Inlines inlines, const ast::Attr& attr);

// The inlines of a node list with raw HTML kept and no extension on, trimmed.
ast::Inlines inlines_from_nodes(const Nodes& nodes);

// The title and the named `meta` values of a head element.
ast::MetaMap extract_meta(const Element& head);

// A role test on the first "role" attribute, whole value, byte for byte.
bool has_role(const Element& e, std::string_view role);

}  // namespace brenk_readers::html::convert
