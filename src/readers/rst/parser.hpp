// The parser state of one reStructuredText document (or included file) and its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "base/allowance.hpp"
#include "core/extensions.hpp"
#include "base/files/read.hpp"
#include "readers/heading_ids.hpp"
#include "readers/rst/definitions.hpp"
#include "readers/rst/text.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::rst {

namespace ast = brenk_ast::ast;

// Deeper block nesting (quotes, items, bodies, directive contents) stays paragraph text.
constexpr int kMaxBlockDepth = 128;
// Deeper inline re-entry (link texts, quotes, substitutions, roles) stays text.
constexpr int kMaxInlineDepth = 32;
// The first class of the Div that carries classes to the next construct.
inline constexpr std::string_view kPendingClass{"\0pending-class", 14};

struct RoleDef {
  std::vector<std::string> classes;
  std::optional<std::string> base;
  std::optional<std::string> format;
  std::optional<std::string> language;
};

// What one document may copy or expand in total, shared with its included files.
struct Allowances {
  brenk_base::Allowance notes{0};          // footnote bodies copied into references
  brenk_base::Allowance substitutions{0};  // substitution text scanned
  table_fill::FillAllowance fill{0};  // empty cells added to pad table rows
  unsigned include_reads = 0;       // files read by include directives
  // The files include directives name, confined under the working directory; made on first use.
  std::optional<brenk_base::files::DocumentFiles> files;
};

class Parser {
 public:
  Parser(const definitions::Definitions& defs, brenk_core::extensions::Extensions extensions,
         unsigned include_depth, Allowances& allowances);

  ast::Blocks blocks(const Lines& lines);
  ast::Inlines inlines(std::string_view text);
  ast::Inlines inlines_no_trim(std::string_view text);
  ast::Inline apply_role(std::string_view role, std::string_view content);
  std::optional<ast::Block> citation_block();
  void resolve_deferred(ast::Blocks& blocks);
  void resolve_inlines(ast::Inlines& inlines);

  // Block constructs (block.cpp, lists.cpp, directives.cpp).
  ast::Block header(std::string_view title, char32_t c, bool overline);
  std::size_t paragraph(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::pair<Lines, std::size_t> item_region(const Lines& lines, std::size_t j, std::size_t col);
  std::size_t bullet_list(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::size_t enumerated_list(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::size_t field_list(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::size_t option_list(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::size_t definition_list(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::size_t line_block(const Lines& lines, std::size_t i, ast::Blocks& out);
  void directive(const std::string& name, const Lines& lines, std::size_t i, std::size_t end,
                 ast::Blocks& out);
  void table_directive(std::string_view title, const Lines& content, ast::Blocks& out);
  void list_table(std::string_view title, const std::vector<std::pair<std::string, std::string>>& options,
                  const Lines& content, ast::Blocks& out);
  void csv_table(std::string_view title, const std::vector<std::pair<std::string, std::string>>& options,
                 const Lines& content, ast::Blocks& out);
  void include(std::string_view path, ast::Blocks& out);
  void register_role(std::string_view argument, const std::vector<std::pair<std::string, std::string>>& options);

  // State (fields as the reader's parts read and write them).
  std::vector<std::pair<char32_t, bool>> title_styles;
  std::string default_role = "title-reference";
  std::vector<std::string> expanding;
  const definitions::Definitions& defs;
  brenk_core::extensions::Extensions extensions;
  heading_ids::IdRegistry ids;
  std::size_t next_auto_footnote = 0;
  std::size_t next_symbol_footnote = 0;
  std::size_t anonymous_index = 0;
  std::map<std::string, RoleDef> role_definitions;
  unsigned include_depth = 0;
  std::map<std::string, std::string> targets;

  // Guards.
  int block_depth = 0;
  int inline_depth = 0;
  Allowances& allowances;
  std::vector<const Lines*> notes_expanding;  // footnote bodies being parsed into a reference

 private:
  ast::Blocks blocks_at_depth(const Lines& lines);
  ast::Inlines scan(std::string_view text);
  void dispatch(const Lines& lines, ast::Blocks& out);
  std::optional<std::size_t> grid_table(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::optional<std::size_t> simple_table(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::vector<ast::Row> simple_rows(const Lines& lines, const std::vector<std::pair<std::size_t, std::size_t>>& cols);
  ast::Cell text_cell(std::string_view text, std::int64_t row_span, std::int64_t col_span);
  ast::Block make_table(std::string_view title, const std::optional<std::vector<double>>& widths,
                        std::vector<ast::Row> head, std::vector<ast::Row> body, std::size_t columns);
  std::size_t block_quote(const Lines& lines, std::size_t i, ast::Blocks& out);
  std::optional<std::size_t> hyperlink_target(const Lines& lines, std::size_t i,
                                              std::vector<std::string>& pending_ids);
  std::size_t explicit_markup(const Lines& lines, std::size_t i, ast::Blocks& out);
  struct ResolvedRole {
    std::string name;  // empty: a defined role without a base, or a cycle
    std::vector<std::string> classes;
    std::optional<std::string> format, language;
  };
  const ResolvedRole& resolve_role(const std::string& role);
  std::map<std::string, ResolvedRole> resolved_roles_;
  std::string resolve_url(std::string_view url);
  std::map<std::string, std::string> resolved_;  // reference names already resolved
};

// Removes leading and trailing Space and SoftBreak.
void trim_inlines(ast::Inlines& xs);

}  // namespace brenk_readers::rst
