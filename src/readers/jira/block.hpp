// The Jira block level: macros, color blocks, headings, rules, quotes, paragraphs, tables and
// lists, over one character sequence at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::jira::block {

// Nested texts (macro bodies, list items and levels, table cells) past this depth are read as
// one paragraph of plain words.
inline constexpr int kMaxNesting = 64;

// What every parser of one read shares.
struct Context {
  table_fill::FillAllowance fill;
};

enum class MacroKind { Code, Noformat, Quote, Panel };

// The blocks of a text (carriage returns removed first).
brenk_ast::ast::Blocks blocks_from_str(std::u32string_view text, bool color_blocks, bool heading_lines,
                                       Context& context, int nesting);

// The classes and pairs of a {code} or {noformat} parameter text.
std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>> verbatim_params(
    bool is_noformat, std::optional<std::u32string_view> parameters);

struct RowCell {
  bool header = false;
  std::u32string_view text;
};

// The cells of one table line chars[start, end).
std::vector<RowCell> parse_table_row(std::u32string_view chars, std::size_t start, std::size_t end);

class BlockParser {
 public:
  BlockParser(std::u32string_view chars, bool color_blocks, bool heading_lines, Context& context, int nesting)
      : chars_(chars), color_blocks_(color_blocks), heading_lines_(heading_lines), context_(context),
        nesting_(nesting) {}

  brenk_ast::ast::Blocks parse_blocks();

 private:
  // Lines.
  std::size_t line_end(std::size_t p) const;
  std::size_t next_line(std::size_t p) const;
  bool blank_from(std::size_t p) const;  // only white space up to the line end
  bool is_rule_line(std::size_t p) const;
  bool heading_at(std::size_t p) const;
  bool bare_block_macro_at(std::size_t p) const;

  // Blocks.
  std::optional<MacroKind> macro_here() const;
  bool line_starts_block(std::size_t p) const;
  bool table_here(std::size_t p) const;
  bool list_here(std::size_t p) const;
  bool handle_macro(MacroKind kind, brenk_ast::ast::Blocks& out);
  bool color_block(brenk_ast::ast::Blocks& out);
  bool heading_or_quote(brenk_ast::ast::Blocks& out, bool quote);
  brenk_ast::ast::Block parse_paragraph();
  void read_table(brenk_ast::ast::Blocks& out);
  void read_list(brenk_ast::ast::Blocks& out);

  // Searches remembered across steps, so repeated failures stay linear.
  std::optional<std::size_t> find_memo(std::size_t slot, std::u32string_view token, std::size_t from);
  std::optional<std::size_t> code_close_line(std::size_t after_line);
  std::size_t line_index(std::size_t p);
  void build_lines();

  std::u32string_view chars_;
  std::size_t pos_ = 0;
  bool color_blocks_;
  bool heading_lines_;
  Context& context_;
  int nesting_;

  struct Memo {
    std::size_t from = 0;
    std::optional<std::size_t> at;
    bool valid = false;
  };
  Memo memo_[5];
  std::vector<std::size_t> line_starts_;
  std::vector<std::size_t> next_code_close_;
  std::vector<std::size_t> next_color_close_;
  std::vector<std::size_t> next_block_line_;
};

}  // namespace brenk_readers::jira::block
