// The man renderer: block text, inline fragments and the filler that lays them into lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"

namespace brenk_writers::man {

namespace ast = brenk_ast::ast;

struct Font {
  bool bold = false;
  bool italic = false;
  bool code = false;
};
// The roff font name: R, B, I, BI, CR, CB, CI, CBI.
std::string font_code(Font font);

// A link's text is filled on lines of its own between its request lines: Open (the opening
// request, its text filled at `columns` under `wrap`) and Close (the closing request) stand
// around its fragments, so that links in links are never filled once per level.
struct Fragment {
  enum class Kind : std::uint8_t { Text, Space, Line, Block, Open, Close };
  Kind kind = Kind::Space;
  std::string text;
  std::size_t width = 0;  // Text; for Open, how many fragments on its Close stands
  std::uint32_t columns = 0;  // Open only
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;  // Open only
};
using Fragments = std::vector<Fragment>;

class State {
 public:
  State(std::uint32_t columns, brenk_core::WrapMode wrap) : columns(columns), wrap(wrap) {}

  // Blocks that render non-empty, joined by line feeds, appended to `out`.
  // `after_header`: the first block follows a heading line (a ".SS" of the notes too), where
  // a paragraph request would be redundant.
  void blocks(std::string& out, const ast::Blocks& blocks, bool after_header = false);
  std::string blocks(const ast::Blocks& blocks, bool after_header = false);
  void block(std::string& out, const ast::Block& block, bool after_header);

  void fragment(const ast::Inline& node, Font font, Fragments& out);
  void fragments_into(const ast::Inlines& inlines, Font font, Fragments& out);
  Fragments fragments(const ast::Inlines& inlines, Font font);
  std::string fill_inlines(const ast::Inlines& inlines);
  std::string inline_run(const ast::Inlines& inlines);

  std::vector<std::string> notes;
  std::uint32_t columns;
  brenk_core::WrapMode wrap;
  // Inside a tbl cell, where link macros are not read: links are written as text and URL.
  bool in_table_cell = false;

 private:
  void styled(Font outer, Font inner, const ast::Inlines& inlines, Fragments& out);
  void link(Font font, const ast::Inlines& content, std::string_view url, Fragments& out);
  void append_first(std::string& out, const ast::Block& first);
  void block_refs(std::string& out, const std::vector<const ast::Block*>& list, bool after_header = false);
  void list_item(std::string& out, std::string_view marker, bool quoted, unsigned indent, const ast::Blocks& blocks);
  void table(std::string& out, const ast::Table& table, bool after_header);
};

std::string fill(std::span<const Fragment> fragments, std::uint32_t columns, bool sentence_breaks, brenk_core::WrapMode wrap);
// The text of the request line at fragments[i] (a Line, or an Open with the link text after it
// and its Close) appended to `out`; i moves to the last fragment it took. Gives the text the
// request ends with.
std::string_view request_text_into(std::string& out, std::span<const Fragment> fragments, std::size_t& i);
void push_text(std::string text, Fragments& out);
std::string escape_text(std::string_view text);
std::string escape_line_start(std::string text);
std::size_t visible_width(std::string_view text);
// (open request, close request, argument) for a URL of a registered scheme.
std::optional<std::tuple<std::string_view, std::string_view, std::string>> link_request(std::string_view url);
std::vector<std::string> ordered_markers(const ast::ListAttributes& attributes, std::size_t count);

}  // namespace brenk_writers::man
