// The state of one Typst read and its markup readers (blocks and inlines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::typst {

namespace ast = brenk_ast::ast;

inline constexpr int kMaxDepth = 64;

enum class ListKind { Bullet, Term, Numbered };

class Parser {
 public:
  Parser(std::u32string chars, std::optional<std::string> base_directory);

  ast::Blocks blocks(std::size_t indent);
  std::set<std::string> take_labels() { return std::move(labels_); }
  ast::MetaMap take_metadata() { return std::move(metadata_); }
  // The characters of [start, end) within the end limit; empty when the range is empty.
  std::string slice(std::size_t start, std::size_t end) const;

 private:
  // blocks
  std::optional<ast::Blocks> block_construct(std::size_t column, std::size_t indent);
  ast::Blocks paragraph_from(ast::Inlines leading, std::size_t indent);
  std::vector<std::pair<ast::Inlines, ast::Blocks>> list_items(std::size_t column, ListKind kind);
  std::pair<bool, std::size_t> item_marker(ListKind kind) const;
  ast::Blocks sub_blocks(std::size_t start, std::size_t end);
  ast::Blocks content_block();
  bool line_starts_block();
  // inlines
  std::optional<ast::Inlines> inline_run_from(ast::Inlines leading, std::optional<char32_t> stop,
                                              bool blocks_allowed);
  bool toggles_emphasis() const;
  std::pair<std::string, std::string> raw_span();
  std::pair<bool, std::size_t> label_end(std::size_t start) const;
  void code_expression();
  std::optional<std::size_t> balanced(std::size_t open) const;
  std::size_t skip_comment(std::size_t at) const;

  // helpers
  char32_t at(std::size_t i) const { return i < limit() ? chars_[i] : 0; }
  std::size_t limit() const { return end_ < chars_.size() ? end_ : chars_.size(); }
  bool at_end() const { return pos_ >= limit(); }
  std::size_t indent_width(std::size_t from, std::size_t* after) const;
  void skip_blanks();
  bool skip_blank_lines();

  std::u32string chars_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  int depth_ = 0;
  std::size_t block_indent_ = 0;
  std::set<std::string> labels_;
  std::set<std::pair<std::size_t, std::size_t>> unclosed_;  // (delimiter, end limit) left unclosed
  ast::MetaMap metadata_;                                    // recorded by `set document(...)`
  std::set<std::string> include_stack_;                      // files being included
  std::optional<std::string> base_directory_;                // where relative file names resolve
  std::map<std::string, std::string> aliases_;               // imported names -> dotted names
  std::vector<std::string> wildcard_modules_;                // built-in modules imported with *
  ast::ListAttributes enumeration_;                          // changed by `set enum(...)`
  std::optional<ast::Blocks> pending_blocks_;                // block content met inside a paragraph
  std::uint32_t copy_budget_ = 0;                            // what copying values may still spend
  bool newline_stops_ = false;                               // a line feed ends an expression
  std::optional<std::size_t> include_end_;                   // after an include whose text ended a line
  // `[` position -> (matching `]` or none, the limit it was looked for under)
  mutable std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> brackets_;
  bool typographic_ = false;
};

// Shared helpers of the markup readers and the passes.
inline bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }
inline bool is_sep(const ast::Inline& i) { return i.is<ast::Space>() || i.is<ast::SoftBreak>(); }
bool is_word_char(char32_t c);
bool is_white(char32_t c);
ast::Inlines text_inlines(std::u32string_view text);
ast::Inlines blocks_to_inlines(ast::Blocks blocks);
void trim_trailing_space(ast::Inlines& list);
ast::Inline reference(const std::string& name, ast::Inlines supplement);

// The passes run after reading, over every inline list of the tree.
void run_passes(ast::Blocks& blocks, std::set<std::string> labels, bool east_asian_line_breaks);

}  // namespace brenk_readers::typst
