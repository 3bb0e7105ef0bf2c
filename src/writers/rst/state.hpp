// The render state of one reStructuredText render, shared by the block, inline, link and table
// renderers, and the inline token type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/common/fill.hpp"
#include "base/text/utf8.hpp"

namespace brenk_writers::rst {

namespace ast = brenk_ast::ast;

// One unit of inline output before line filling.
struct Token {
  enum class Kind : std::uint8_t { Text, Invisible, Space, SoftBreak, LineBreak };
  Kind kind = Kind::Text;
  char32_t first = 0;  // Text: the first character the token stands for (0 when empty)
  bool opens = false;  // Text: begins with an inline markup start-string
  bool closes = false; // Text: ends with an end-string
  std::string text;
};
using Tokens = std::vector<Token>;

struct State {
  std::vector<std::string> notes;
  std::vector<std::string> substitutions;
  std::vector<std::string> substitution_names;
  std::vector<std::string> substitution_keys;  // each name as docutils compares names
  std::unordered_set<std::string> name_keys;   // the same keys, for lookups
  std::uint32_t image_counter = 0;
  std::uint32_t columns = 72;
  std::uint32_t table_depth = 0;
  bool in_cell = false;
  bool smart = false;
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  // A title line: its notes and images would lose their definitions, so they are not written.
  bool in_title = false;
  // A ":raw-latex:" role was written: the document declares it.
  bool uses_raw_latex = false;
  // Open top-level sections: (heading level, adornment level).
  std::vector<std::pair<std::int64_t, std::int64_t>> sections;
  // Bytes copied while indenting nested blocks; bounded so deep nesting cannot go quadratic.
  std::size_t indent_work = 0;

  // Blocks (block.cpp).
  std::pair<std::string, const ast::Block*> blocks_led(const ast::Blocks& blocks, std::size_t width,
                                                       bool top_level, bool list_item);
  std::string lay(const ast::Inlines& inlines, std::size_t width, bool first);
  std::string item_body(const ast::Blocks& blocks, std::size_t width);
  std::string para_with_math(const ast::Inlines& inlines, std::size_t width);
  std::string header(const ast::Header& h, bool top_level);
  // Prefixes rendered text, charging the prefixes to the output budget; "" once it is spent.
  std::string indent(std::string_view text, std::string_view first, std::string_view rest);

  // Inlines (inline.cpp).
  void token(const ast::Inline& inline_, bool nested, Tokens& out);
  void tokens_of(const ast::Inlines& inlines, bool nested, Tokens& out);
  void tokens_of(const ast::Inline* begin, const ast::Inline* end, bool nested, Tokens& out);
  void phrase(const ast::Inlines& inlines, bool nested, std::string_view open,
              std::string_view close, int kind, Tokens& out);
  void flush_phrase(const ast::Inline* begin, const ast::Inline* end, std::string_view open,
                    std::string_view close, bool after_split, bool more, Tokens& out);
  // The inlines as one line of text (term, caption, heading, title).
  std::string one_line(const ast::Inlines& inlines);

  // Links, images and notes (links.cpp).
  void link(const ast::Link& l, bool nested, Tokens& out);
  void link_run(const ast::Inline* begin, const ast::Inline* end, std::string_view url, Tokens& out);
  void image(const ast::Attr& attr, const ast::Inlines& description, const ast::Target& target,
             const std::string* link_url, Tokens& out);
  void image_run(const ast::Attr& attr, const ast::Inline* begin, const ast::Inline* end,
                 const ast::Target& target, bool after_split, bool more, Tokens& out);
  std::string substitution_name(const std::string& text);
  void register_image(const ast::Attr& attr, const std::string& name, const ast::Target& target,
                      const std::string* link_url, Tokens& out);
  void note(const ast::Note& n, Tokens& out);

  // Tables (table.cpp).
  std::string table(const ast::Table& t);
  // The head, body and foot rows of a table.
  using RowGroups = std::vector<const ast::Row*>[3];
  std::string grid_table(const ast::Table& t, const RowGroups& groups);
  std::vector<std::string> cell_lines(const ast::Blocks& blocks, std::size_t width);
};

namespace inline_ {

using brenk_base::utf8::is_white_space;
bool is_safe_preceder(char32_t c);
bool is_safe_follower(char32_t c);
char32_t first_char(std::string_view text);
char32_t last_char(std::string_view text);
std::string escape(std::string_view text, bool smart);
std::string literal_role(std::string_view text);
std::vector<common::fill::Piece> to_pieces(const Tokens& tokens);
// The same, taking the tokens' texts.
std::vector<common::fill::Piece> to_pieces(Tokens&& tokens);
std::string flatten(const Tokens& tokens);
bool renders_visible(const ast::Inline& inline_);
bool is_standalone_uri(std::string_view text);
Token text_token(std::string text, bool opens, bool closes);
// Puts `open` before the first and `close` after the last text token of out[start..].
void wrap_run(Tokens& out, std::size_t start, std::string_view open, std::string_view close, bool flag);
// to_plain_text of the inlines, stopped once longer than `limit` bytes.
std::string plain_text_upto(const ast::Inlines& inlines, std::size_t limit);

struct SplitRun {
  std::string text;
  const ast::Inline* lead_begin;
  const ast::Inline* core_begin;
  const ast::Inline* core_end;
  const ast::Inline* trail_end;
  std::string_view lead_escape;
  std::string_view trail_escape;
};
std::optional<SplitRun> split_run(const ast::Inline* begin, const ast::Inline* end, bool after_split,
                                  bool more, bool want_text);
bool is_blank_inline(const ast::Inline& i);
bool ascii_ieq(std::string_view a, std::string_view b);
std::string_view trim_white(std::string_view s);

}  // namespace inline_

namespace block {

std::string literal_directive(std::string_view head, std::string_view text);
std::vector<std::string> dimension_options(const ast::Attr& attr);
// Line breaks written as blanks, for text that must stay on one line.
std::string one_line_text(std::string_view text);
// A URL as docutils reads it back unchanged inside "<...>" and directive arguments.
std::string escape_url(std::string_view url);

}  // namespace block

}  // namespace brenk_writers::rst
