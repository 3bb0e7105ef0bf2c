// The renderers of the LaTeX writer, shared by its block, inline, code and table files and by
// the Beamer writer. One LatexSettings value travels down every call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/common/fill.hpp"

namespace brenk_highlight::highlighter { class Highlighter; }

namespace brenk_writers::latex {

namespace ast = brenk_ast::ast;
using Pieces = std::vector<common::fill::Piece>;
using brenk_highlight::highlighter::Highlighter;

// Disabled: plain LaTeX. The two others: Beamer, lists shown whole or item by item.
enum class IncrementalMode : std::uint8_t { Disabled, NonIncremental, Incremental };

struct LatexSettings {
  std::uint32_t width = 72;
  std::uint32_t depth = 0;
  IncrementalMode mode = IncrementalMode::Disabled;
  brenk_core::WrapMode wrap = brenk_core::WrapMode::Auto;
  bool smart = false;
  Highlighter* highlighter = nullptr;  // absent when highlighting is off
  bool idiomatic = false;
  // Inside a Beamer footnote, whose argument can hold neither a paragraph break nor verbatim
  // text.
  bool note_argument = false;
  // List environments open around the text (all of them, itemize, enumerate): LaTeX refuses to
  // nest deeper than its limits, so lists past them are written flat.
  std::uint8_t open_lists = 0;
  std::uint8_t open_itemize = 0;
  std::uint8_t open_enumerate = 0;
};

// How inlines are being rendered. `plain_code`: inline code only as \texttt (headings, short
// titles and captions, where verbatim forms do not survive being moved).
struct InlineFlags {
  bool in_heading = false;
  bool in_soul = false;
  bool plain_code = false;
};

// Beamer has no \paragraph or \subparagraph: its headings of levels 4 and 5 are
// subsubsections.
constexpr std::int64_t kBeamerDeepestSection = 3;

// ASCII letters compared without case (raw formats, units, file extensions).
inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ---- escaping.cpp
void escape_smart_into(std::string& out, std::string_view text, bool code, bool smart);
std::string escape_smart(std::string_view text, bool code, bool smart);
// Code text for verbatim environments without the control characters (tab and line feed
// stay) that TeX refuses: the text itself when it has none, else a cleaned copy in `buffer`.
std::string_view without_controls(std::string_view text, std::string& buffer);
std::string escape_url(std::string_view url);
void percent_encode(std::string_view character, std::string& out);
std::string to_label(std::string_view id);
std::string trim_number(double value);

// ---- inlines.cpp
void push_inlines(const ast::Inlines& inlines, Pieces& pieces, const LatexSettings& s, InlineFlags f);
void push_inline(const ast::Inline& inline_node, Pieces& pieces, const LatexSettings& s, InlineFlags f);
std::string flatten_pieces(const Pieces& pieces);

// ---- blocks.cpp
std::string render_blocks(const ast::Blocks& blocks, const LatexSettings& s);
std::string block_to_string(const ast::Block& block, const LatexSettings& s);
std::string fill(const Pieces& pieces, const LatexSettings& s);
std::string inlines_to_string(const ast::Inlines& inlines, const LatexSettings& s);
std::string render_fragment(const ast::Blocks& blocks, IncrementalMode mode, brenk_core::WrapMode wrap,
                            bool smart, Highlighter* highlighter, bool idiomatic);
std::string render_fragment(std::span<const ast::Block> blocks, IncrementalMode mode, brenk_core::WrapMode wrap,
                            bool smart, Highlighter* highlighter, bool idiomatic);
std::string render_titled_open(std::string_view opening, const ast::Inlines& inlines, IncrementalMode mode,
                               brenk_core::WrapMode wrap, bool smart, Highlighter* highlighter,
                               bool idiomatic);
std::string header(std::int64_t level, const ast::Attr& attr, const ast::Inlines& inlines,
                   const LatexSettings& s);
std::string header_anchor(std::string_view id);
std::string phantom_label(std::string_view id);
ast::Inlines short_title(const ast::Inlines& inlines);
bool contains_fragile(const ast::Inline& inline_node);
// Charges intermediate text that nesting copies again at every level (list items, notes), so
// that trees whose output grows with the square of their depth meet the output budget early.
void charge_nested(std::size_t bytes);

// ---- code.cpp
std::optional<std::string> highlighted_code_block(const ast::Attr& attr, std::string_view text,
                                                  Highlighter* highlighter);
std::string code_block_fallback(const ast::Attr& attr, std::string_view text, bool idiomatic,
                                std::string_view environment);
std::optional<std::string> highlighted_code_inline(const ast::Attr& attr, std::string_view text,
                                                   Highlighter* highlighter);
std::optional<std::string> idiomatic_code_inline(const ast::Attr& attr, std::string_view text, bool idiomatic);
std::optional<std::string_view> listings_language(std::string_view name);
// Code as typewriter lines, escaped, one "\\" between lines: no verbatim environment, so it
// can stand where verbatim text cannot (in a Beamer footnote) or would be closed by the code.
std::string typewriter_lines(std::string_view code);
// A code block's text in that form (a Beamer footnote's code).
std::string code_block_as_lines(std::string_view text);
// Option keys written into a LaTeX key list: ASCII letters, digits, '-' and '_' only.
std::string clean_option_key(std::string_view key);

// ---- tables.cpp
std::string render_table(const ast::Table& table, const LatexSettings& s);

}  // namespace brenk_writers::latex
