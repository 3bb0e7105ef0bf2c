// What the parts of the Org reader share: the per-read context, line lists with their end-line
// indexes, and the entry points of the block, list, table and inline parsers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "base/allowance.hpp"
#include "base/text/utf8.hpp"
#include "core/extensions.hpp"
#include "readers/heading_ids.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::org {

namespace ast = brenk_ast::ast;

// Block nesting (drawers, greater blocks, list items) past this depth reads as paragraph text.
inline constexpr int kMaxBlockDepth = 128;
// Inline re-entry (emphasis, descriptions, brace groups, quotes, notes) past this depth stays text.
inline constexpr int kMaxInlineDepth = 32;

using Footnotes = std::map<std::string, ast::Blocks, std::less<>>;

// What every parser of one read shares.
struct Context {
  brenk_core::extensions::Extensions extensions;
  const Footnotes* footnotes = nullptr;
  brenk_base::Allowance note_allowance{0};
  table_fill::FillAllowance fill{0};
};

// A list of lines with the end lines of drawers and greater blocks indexed once.
class LineList {
 public:
  explicit LineList(std::vector<std::string_view> lines);
  const std::vector<std::string_view>& lines() const { return lines_; }
  std::size_t size() const { return lines_.size(); }
  std::string_view operator[](std::size_t i) const { return lines_[i]; }
  // The first line at or after i that trimmed is ":END:", or size().
  std::size_t drawer_end(std::size_t i) const { return i < next_end_.size() ? next_end_[i] : lines_.size(); }
  // The end line matching the greater block opened at i, or size().
  std::size_t block_end(std::size_t i) const { return block_end_[i]; }

 private:
  std::vector<std::string_view> lines_;
  std::vector<std::size_t> next_end_;
  std::vector<std::size_t> block_end_;
};

// Per-call state of the block parser.
struct Scope {
  Context& ctx;
  heading_ids::IdRegistry& ids;
  ast::MetaMap& meta;
  int depth = 0;
};

// Text helpers (characters, not bytes).
bool is_ws_at(std::string_view s, std::size_t pos, std::size_t* len);
using brenk_base::utf8::trim;
using brenk_base::utf8::trim_end;
using brenk_base::utf8::trim_start;
// Leading white space: its characters and its bytes.
std::size_t indent_chars(std::string_view s, std::size_t* bytes = nullptr);
// The line without its first `chars` characters (only white space is ever cut).
std::string_view drop_chars(std::string_view s, std::size_t chars);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool is_blank(std::string_view s);

// Block parsing of lines [begin, end) of a line list. With `first_is_text` the first line starts a
// paragraph whatever it looks like: the text after a list item's marker is never a block of its own.
ast::Blocks parse_blocks(const LineList& lines, std::size_t begin, std::size_t end, Scope& scope,
                         bool first_is_text = false);
std::optional<std::string_view> greater_block_open(std::string_view line);
std::optional<std::string_view> drawer_open(std::string_view line);
bool is_keyword_line(std::string_view line);
bool is_comment_line(std::string_view line);
bool is_rule_line(std::string_view line);
bool is_fixed_width_line(std::string_view line);
bool is_table_line(std::string_view line);
// Blocks whose lines are text, not Org markup.
bool is_verbatim_block(std::string_view name);

// Lists (lines from `start`); answers the lines consumed.
struct ListMarker {
  std::size_t indent = 0;         // characters
  std::size_t content_start = 0;  // characters
  bool bullet = true;
  ast::ListNumberStyle style = ast::ListNumberStyle::Decimal;
  ast::ListNumberDelimiter delim = ast::ListNumberDelimiter::Period;
};
std::optional<ListMarker> list_marker(std::string_view line);
std::size_t parse_list(const LineList& lines, std::size_t start, std::size_t end, Scope& scope, ast::Blocks& out);

// Tables.
struct Affiliated {
  std::optional<ast::Inlines> caption;
  std::optional<std::string> name;
  bool empty() const { return !caption && !name; }
};
std::size_t parse_table(const LineList& lines, std::size_t start, std::size_t end, Context& ctx, Affiliated& pending,
                        ast::Blocks& out);

// Inline text.
ast::Inlines parse_inlines(std::string_view text, Context& ctx, int depth = 0);

}  // namespace brenk_readers::org
