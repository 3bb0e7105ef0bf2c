// The per-render state of the Markdown engine and the operations its parts share.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "writers/common/fill.hpp"
#include "writers/common/notes.hpp"

namespace brenk_writers::markdown {

using brenk_core::Extension;
using brenk_core::Extensions;
using brenk_core::WrapMode;
using brenk_writers::common::fill::Piece;
using Pieces = std::vector<Piece>;

class State final : public common::notes::NotesHost {
 public:
  State(Extensions set, bool commonmark, std::size_t columns, WrapMode wrap)
      : extensions(set), commonmark(commonmark), columns(columns), wrap(wrap) {}

  std::vector<std::string> notes;
  Extensions extensions;
  bool commonmark;
  std::size_t columns;
  std::size_t table_depth = 0;
  bool in_html_link = false;
  // Piece ranges of the paragraph being built that the filler must not break (raw anchors).
  std::vector<common::fill::SpanRange> protected_ranges;
  bool tight = false;
  WrapMode wrap;
  // Raw HTML blocks stay one HTML block on read-back: blank lines inside become references.
  bool html_blocks_whole = false;

  bool on(Extension e) const { return extensions.has(e); }
  // Whether every ASCII punctuation character may be escaped with a backslash; otherwise only
  // the characters of original Markdown may, and the others are written as references.
  bool all_escapable() const { return commonmark || on(Extension::all_symbols_escapable); }
  // One character that must not act as markup, as the dialect escapes it.
  void escape_char(std::string& out, char c) const;

  // writer.cpp
  std::string blocks_to_string(std::span<const brenk_ast::ast::Block> blocks, std::size_t width);
  // Pieces filled at `width` by the wrap mode; `prefix` before every line after the first.
  void fill_into(std::string& out, Pieces& pieces, std::size_t width, std::string_view prefix = {});
  std::string fill(Pieces& pieces, std::size_t width);
  // A paragraph: its pieces guarded and filled with its raw anchors kept whole.
  std::string paragraph(const brenk_ast::ast::Inlines& inlines, std::size_t width);

  // blocks.cpp
  std::string block(const brenk_ast::ast::Block& block, std::size_t width);
  // A code block behind a fence, "" where the dialect has no fences.
  std::string fenced_code(const brenk_ast::ast::CodeBlock& code);

  // inlines.cpp
  void extend_pieces(const brenk_ast::ast::Inlines& inlines, Pieces& out);
  void inline_pieces(const brenk_ast::ast::Inline& inline_node, Pieces& out);
  std::string inlines_oneline(const brenk_ast::ast::Inlines& inlines);
  std::string escape_str(std::string_view text) const;
  void wrap_markup(std::string_view delimiter, const brenk_ast::ast::Inlines& inlines, Pieces& out);
  // The contents of inlines side by side between one pair of delimiters.
  void wrap_markup(std::string_view delimiter, std::span<const brenk_ast::ast::Inlines* const> parts, Pieces& out);
  void wrap_span(const brenk_ast::ast::Attr& attr, const brenk_ast::ast::Inlines& inlines, Pieces& out);
  void image(const brenk_ast::ast::Attr& attr, const brenk_ast::ast::Inlines& description,
             const brenk_ast::ast::Target& target, Pieces& out);
  bool image_renders_as_html(const brenk_ast::ast::Attr& attr) const;
  std::string citation_in_brackets(const brenk_ast::ast::Citation& citation);
  void math_fallback(std::string_view tex, bool display, Pieces& out);

  // escape.cpp: keeps words that would start a block off line starts, or escapes them.
  void guard_block_starts(Pieces& pieces, bool first_at_line_start = true);
  // Inlines on one line that itself stands at a line start.
  std::string line_at_start(const brenk_ast::ast::Inlines& inlines);
  // A block written as HTML, blank lines inside it kept from ending the HTML block.
  std::string html_fallback(const brenk_ast::ast::Block& block);

  // notes.cpp
  std::string record_note(const brenk_ast::ast::Blocks& blocks);
  std::string render_offset_paragraph(const brenk_ast::ast::Inlines& inlines, std::size_t offset) override;
  std::string render_block(const brenk_ast::ast::Block& block) override;

  // lists.cpp
  std::string ordered_list(const brenk_ast::ast::OrderedList& list, std::size_t width);
  std::string bullet_list(const brenk_ast::ast::BulletList& list, std::size_t width);
  std::string definition_list(const brenk_ast::ast::DefinitionList& list, std::size_t width);

  // tables.cpp
  std::string table(const brenk_ast::ast::Table& table, std::size_t width);

 private:
  std::size_t star_emph_depth_ = 0;  // emphases written with "*" around the current inline
  bool underscore_fits_ = false;     // the next Emph stands at word boundaries
  // Whether an emphasis between what `out` ends with and `next` stands at word boundaries.
  static bool underscore_fits(const Pieces& out, const brenk_ast::ast::Inline* next);
  // One emphasis holding the contents of `parts` (emphases side by side are written as one).
  void emphasis(std::span<const brenk_ast::ast::Inlines* const> parts, Pieces& out);
  void inline_unguarded(const brenk_ast::ast::Inline& inline_node, Pieces& out);
  void link(const brenk_ast::ast::Link& link, Pieces& out);
  void cite(const brenk_ast::ast::Cite& cite, Pieces& out);
  void math(const brenk_ast::ast::Math& math, Pieces& out);
  void raw_inline(const brenk_ast::ast::RawInline& raw, Pieces& out);
  std::string blocks_unguarded(std::span<const brenk_ast::ast::Block> blocks, std::size_t width);
};

// Sets the protected ranges of the enclosing paragraph aside while other pieces are built.
class RangesAside {
 public:
  explicit RangesAside(std::vector<common::fill::SpanRange>& ranges) : ranges_(ranges), saved_(std::move(ranges)) {
    ranges_.clear();
  }
  ~RangesAside() { ranges_ = std::move(saved_); }
  RangesAside(const RangesAside&) = delete;
  RangesAside& operator=(const RangesAside&) = delete;

 private:
  std::vector<common::fill::SpanRange>& ranges_;
  std::vector<common::fill::SpanRange> saved_;
};

// Raw content of these formats is HTML (compared exactly).
inline bool is_html_raw_format(std::string_view f) { return f == "html" || f == "html4" || f == "html5"; }

// The inside of an attribute block; items that could not read back as one token are left out.
std::string attr_body(const brenk_ast::ast::Attr& attr);
std::string attr_braces(const brenk_ast::ast::Attr& attr);
// Pieces on one line: spaces and soft breaks as blanks, hard breaks as line feeds.
std::string pieces_to_string(const Pieces& pieces);

// Deep trees continue on a fresh stack segment when the current one runs low.
template <class F>
auto guarded(F&& f) -> decltype(f());

}  // namespace brenk_writers::markdown

#include "base/stack/segment.hpp"

namespace brenk_writers::markdown {

inline constexpr std::size_t kGuardMinStack = std::size_t{128} << 10;  // more than any frame chain between checks
inline constexpr std::size_t kGuardSegment = std::size_t{32} << 20;    // fewer switches on deep trees

template <class F>
auto guarded(F&& f) -> decltype(f()) {
  return brenk_base::stack::with_stack(kGuardMinStack, kGuardSegment, std::forward<F>(f));
}

}  // namespace brenk_writers::markdown
