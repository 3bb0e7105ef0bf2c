// The RTF renderer: paragraph groups, lists, tables and inline text, written into one buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/media/media_bag.hpp"
#include "writers/common/row_span_grid.hpp"

namespace brenk_writers::rtf {

namespace ast = brenk_ast::ast;

class State {
 public:
  explicit State(std::shared_ptr<const brenk_core::media::MediaBag> media) : media_bag(std::move(media)) {}

  // Each appends to `out`.
  void blocks(std::string& out, const ast::Blocks& blocks);
  void block(std::string& out, const ast::Block& block);
  void inlines(std::string& out, const ast::Inlines& inlines);

  std::optional<std::string> pending_marker;
  std::int32_t marker_indent = 0;
  std::string_view alignment = "\\ql";
  std::shared_ptr<const brenk_core::media::MediaBag> media_bag;
  std::int32_t left_indent = 0;
  std::uint32_t list_depth = 0;
  bool in_table = false;

 private:
  // The opening of a paragraph group (taking the pending marker); the text and the closing
  // "\par}" follow.
  void open_paragraph(std::string& out, int space_after);
  void paragraph(std::string& out, int space_after, const ast::Inlines& inlines);
  void list_item(std::string& out, const std::string& marker, const ast::Blocks& blocks);
  void table(std::string& out, const ast::Table& table);
  void table_row(std::string& out, const std::vector<common::tables::GridSlot>& slots, bool header,
                 const ast::Table& table, const std::vector<std::int64_t>& boundaries);
  void inline_node(std::string& out, const ast::Inline& node);
  void picture(std::string& out, const ast::Image& image);
  void note(std::string& out, const ast::Note& note);
};

void rtf_escape(std::string& out, std::string_view text);
std::string rtf_escape(std::string_view text);
bool block_is_blank(const ast::Block& block);
// Space after the last paragraph of `out` from `start` on.
void append_list_spacing(std::string& out, std::size_t start);

}  // namespace brenk_writers::rtf
