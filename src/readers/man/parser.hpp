// The state of one read of a manual page: the line source, strings, macros and the budgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "readers/heading_ids.hpp"
#include "readers/man/inline.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::man {

namespace ast = brenk_ast::ast;
using inline_text::Font;

enum class IdStyle : std::uint8_t { Plain, Gfm, Off };

inline constexpr std::uint32_t kMacroLines = 100000;
inline constexpr std::uint32_t kMacroBytes = 4194304;
// Indented blocks and chains of tagged paragraphs without bodies nest at most this deep;
// deeper ones are read as if at the limit.
inline constexpr int kNestLimit = 128;

class Parser {
 public:
  Parser(std::vector<std::string> lines, std::size_t input_size);

  IdStyle id_style = IdStyle::Plain;
  bool ascii_ids = false;
  ast::MetaMap meta;

  ast::Blocks parse_blocks(bool stop_at_re, bool in_list);

 private:
  // Line source. The current line may be read from an offset (the body of a conditional).
  std::optional<std::string_view> peek() const;
  std::optional<std::string> take_line();
  void advance();
  void reprocess_as(std::string_view text);

  // Requests of the roff level.
  void define_string(std::string_view rest);
  void define_macro(std::string_view rest);
  void call_macro(const std::string& name, std::string_view rest);
  void parse_title(std::string_view rest);
  bool charge(std::size_t bytes);

  // Block requests.
  ast::Blocks parse_list();
  ast::Inlines read_term();
  ast::Block parse_verbatim();
  void parse_tbl(ast::Blocks& blocks);
  bool link_label_is_plain() const;
  void parse_link(const std::string& target, const std::string& address, ast::Inlines& para);
  std::optional<ast::Block> parse_aborted_link();
  std::string assign_id(const ast::Inlines& inlines);
  // The text of B, I and the alternating font macros: the rest, or else the next line.
  std::string rest_or_next(std::string_view rest, bool join);

  std::vector<std::string> lines_;
  std::deque<std::string> pending_;
  std::size_t position_ = 0;
  std::size_t offset_ = 0;

  heading_ids::IdRegistry ids_;
  inline_text::StringState strings_;
  std::map<std::string, std::vector<std::string>, std::less<>> macros_;
  std::uint32_t expansions_left_ = kMacroLines;
  std::uint32_t bytes_left_ = kMacroBytes;
  bool else_pending_ = false;

  int depth_ = 0;            // indented blocks and body-less tagged paragraphs open now
  std::size_t excess_rs_ = 0;  // indented blocks past the limit still waiting for their RE
  table_fill::FillAllowance fill_;
};

void append_text(ast::Inlines& para, ast::Inlines add);
void flush_para(ast::Blocks& blocks, ast::Inlines& para, bool& has_content);

}  // namespace brenk_readers::man
