// Layout documents of the native writer: every piece of the tree becomes a Doc that knows its
// width on one line; the Printer keeps a group on one line when it fits 72 columns and a ribbon
// of 60, and otherwise breaks it by a fixed scheme of indentation and leading commas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_writers::native {

namespace ast = brenk_ast::ast;

class Doc {
 public:
  // Pair: a head with one text argument (`Str "word"`), the most common node, kept as the one
  // string of its flat form; it breaks as a Cons of that argument would.
  // Inlines: a list of inlines (`[ Str "a" , Space ]`) laid out as a bracketed list of its
  // items, with words and blanks kept as spans of one string instead of a Doc each.
  enum class Kind : std::uint8_t { Text, Parens, Delimited, Cons, Pair, Inlines };

  // An item of an Inlines Doc: the flat form `text().substr(begin, size)` (a Pair when
  // `head_size` is not 0, a Text otherwise), or the Doc `items()[doc]` when `doc` is not kNoDoc.
  struct Item {
    static constexpr std::uint32_t kNoDoc = 0xFFFFFFFF;
    std::size_t begin = 0;
    std::size_t size = 0;
    std::uint32_t head_size = 0;
    std::uint32_t doc = kNoDoc;
  };

  static Doc text(std::string s);
  static Doc parens(Doc inner);
  static Doc delimited(char open, char close, std::vector<Doc> items);
  static Doc list(std::vector<Doc> items) { return delimited('[', ']', std::move(items)); }
  static Doc tuple(std::vector<Doc> items) { return delimited('(', ')', std::move(items)); }
  static Doc cons(std::string head, std::vector<Doc> args);
  // `flat` is the head, one space and the argument's text; `head_size` the head's length.
  static Doc pair(std::string flat, std::size_t head_size);
  // `flat` holds the flat forms of the items that are no Doc, `docs` the others.
  static Doc inlines(std::string flat, std::vector<Item> items, std::vector<Doc> docs);

  Doc(Doc&&) noexcept = default;
  Doc& operator=(Doc&& o) noexcept;
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  ~Doc();  // takes deep trees apart without recursion

  Kind kind() const { return kind_; }
  std::size_t width() const { return width_; }
  // Levels of Docs below this one (0 for a Text or a Pair), at most UINT32_MAX.
  std::uint32_t depth() const { return depth_; }
  const std::string& text() const { return text_; }  // Text: the text; Cons: the head; Pair: both
  std::size_t head_size() const { return head_size_; }  // Pair
  const std::vector<Doc>& items() const { return items_; }
  const std::vector<Item>& inline_items() const { return inline_items_; }  // Inlines
  char open() const { return open_; }
  char close() const { return close_; }

 private:
  Doc() = default;
  Kind kind_ = Kind::Text;
  char open_ = 0;
  char close_ = 0;
  std::uint32_t depth_ = 0;
  std::size_t width_ = 0;
  std::size_t head_size_ = 0;
  std::string text_;
  std::vector<Doc> items_;
  std::vector<Item> inline_items_;
};

// The string literal of a text: ASCII only, everything else escaped.
void append_literal(std::string_view text, std::string& out);
std::string literal(std::string_view text);
// The number text of a column width.
std::string show_double(double x);

// The Doc of one block, and of the standalone "Roruzu" value.
Doc block_doc(const ast::Block& block);
Doc standalone_doc(const ast::Document& doc);

// Lays a Doc out at line width 72 and ribbon 60.
std::string print(const Doc& doc);
// The layout of the blocks as one list, as print() lays out the list of their Docs, building
// the Doc of one block at a time. `reserve`: the bytes the output is expected to take.
std::string print_blocks(const ast::Blocks& blocks, std::size_t reserve = 0);

}  // namespace brenk_writers::native
