// The DocBook renderer: the state of one render and the text functions its parts share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "highlight/registry.hpp"
#include "writers/common/fill.hpp"

namespace brenk_writers::docbook {

namespace ast = brenk_ast::ast;
using Piece = common::fill::Piece;
using Pieces = std::vector<Piece>;

inline constexpr char kMarker = '\0';  // a line that must reach the output at column 0
// Sections, lists and quotations are written in place into the block list holding them, their
// start tags before their content, only up to this indent. Deeper ones are built apart and copied
// in, their tags after their content: in place, every level's indent would be written before the
// output budget is charged for any of it.
inline constexpr std::size_t kInPlaceIndent = 200;

// The text with each line that starts with spaces and a marker started after the marker.
std::string remove_markers(std::string text);

// Text with the characters XML 1.0 forbids dropped, then "&", "<", ">" and '"' escaped.
std::string escaped(std::string_view text);
void escaped_into(std::string& out, std::string_view text);
// An id usable as xml:id: a first character that cannot start a name gets the prefix "id_",
// and every character an XML name without colons does not allow becomes "_".
std::string identifier(std::string_view id);
void push_attribute(std::string& attrs, std::string_view name, std::string_view value);
void push_pointer(std::string& attrs, std::string_view name, std::string_view value);
void push_role(std::string& attrs, const std::vector<std::string>& classes);
// An element's start tag on a line of its own, with its line feed; its end tag, without one.
void open_tag(std::string& out, std::size_t indent, std::string_view name, std::string_view attrs);
void close_tag(std::string& out, std::size_t indent, std::string_view name);
// Ends an element whose content was written in place from `content_at`, as element_into()
// ends it: one line feed at the end of the content is dropped, and a non-empty content then
// ends its last line before the end tag.
void close_element(std::string& out, std::size_t content_at, std::size_t indent, std::string_view name);
// An element with its tags on lines of their own around content that carries its own
// indentation; empty when the output budget is spent.
std::string element(std::size_t indent, std::string_view name, std::string_view attrs,
                    std::string_view content);
// The same with the content given in parts, joined here.
std::string element(std::size_t indent, std::string_view name, std::string_view attrs,
                    std::initializer_list<std::string_view> parts);
// element() written onto the end of `out` (nothing when the output budget is spent).
void element_into(std::string& out, std::size_t indent, std::string_view name, std::string_view attrs,
                  std::initializer_list<std::string_view> parts);
// element() around indented(text, text_indent), without the indented copy.
std::string indented_element(std::size_t indent, std::string_view name, std::string_view attrs,
                             std::string_view text, std::size_t text_indent);
// indented_element() written onto the end of `out` (nothing when the output budget is spent).
void indented_element_into(std::string& out, std::size_t indent, std::string_view name,
                           std::string_view attrs, std::string_view text, std::size_t text_indent);
// The content of a container DocBook may not leave empty (a section, a list item, a quotation):
// an empty para at `indent` when the content is empty.
std::string filled_container(std::string content, std::size_t indent);
std::string indented(std::string_view text, std::size_t indent);
std::string dedent(std::string_view text, std::size_t n);
std::string plain_text(const ast::Inlines& inlines);
std::string percent_encoded(std::string_view text);
// Caption blocks flattened to inlines for a title, line breaks between blocks.
ast::Inlines caption_inlines(const ast::Blocks& blocks);
// Whether the output budget of this render is spent (deep trees then stop early).
bool spent();

class Renderer {
 public:
  Renderer(const brenk_core::WriterOptions& options, const ast::Document& doc, bool fragment,
           bool meta);

  std::string blocks(const ast::Blocks& blocks, std::size_t indent, bool plain_as_para,
                     bool sections);
  // Section structure of one block list: the leading level of each block and where the
  // section of each header ends. Worked out once per list; the sections inside use it too.
  struct Layout {
    const ast::Block* base = nullptr;
    std::vector<std::optional<std::int64_t>> lead;
    std::vector<std::size_t> ends;
  };
  std::string blocks_range(const ast::Block* begin, const ast::Block* end, std::size_t indent,
                           bool plain_as_para, bool sections, const Layout* layout = nullptr);
  // blocks_range() written onto the end of `out`, which it leaves as it was when the output
  // budget is spent.
  void blocks_range_into(std::string& out, const ast::Block* begin, const ast::Block* end,
                         std::size_t indent, bool plain_as_para, bool sections,
                         const Layout* layout = nullptr);
  // Writes one section onto the end of `out` (nothing when the output budget is spent).
  void section_into(std::string& out, std::int64_t level, const ast::Attr& attr,
                    const ast::Inlines& inlines, const ast::Block* begin, const ast::Block* end,
                    std::size_t indent, std::string_view name, const Layout* layout);

  // Blocks (blocks.cpp).
  std::string block(const ast::Block& block, std::size_t indent, bool plain_as_para,
                    bool sections, bool first);
  std::string paragraph(std::string_view attrs, const ast::Inlines& inlines, std::size_t indent);
  // A paragraph block written onto the end of `out` as block() would give it; false (nothing
  // written) for any other block, and for a paragraph that holds a line break.
  bool paragraph_into(std::string& out, const ast::Block& block, std::size_t indent, bool plain_as_para);
  // A bullet or ordered list written onto the end of `out` as block() would give it (nothing
  // when the output budget is spent); false, with nothing written, for any other block and at an
  // indent of kInPlaceIndent or more.
  bool list_into(std::string& out, const ast::Block& block, std::size_t indent);
  // The attributes of a bullet or ordered list added to `attrs`; its element name.
  std::string_view list_attrs(const ast::Block& list, std::string& attrs);
  std::string list_items(const std::vector<ast::Blocks>& items, std::size_t indent);
  // The items of a list, each a listitem, written onto the end of `out`.
  void list_items_into(std::string& out, const std::vector<ast::Blocks>& items, std::size_t indent);
  std::string definition_list(const ast::DefinitionList& list, std::size_t indent);
  std::string line_block(const ast::LineBlock& lines, std::size_t indent);
  std::string code_block(const ast::CodeBlock& code, std::size_t indent);
  void code_block_into(std::string& out, const ast::CodeBlock& code, std::size_t indent);
  // A code block or a block quotation written onto the end of `out` as block() would give it
  // (nothing when the output budget is spent); false, with nothing written, for other blocks and
  // for a quotation at an indent of kInPlaceIndent or more.
  bool code_or_quote_into(std::string& out, const ast::Block& block, std::size_t indent);
  // Under `ids_only`, outside the parts read again: a code block, which writes no id, left out
  // as left_out_paragraph() leaves out a paragraph; its tags alone are written.
  std::string left_out_code(const ast::CodeBlock& code, std::size_t indent);
  std::string figure(const ast::Figure& fig, std::size_t indent);
  std::string div(const ast::Div& div, std::size_t indent, bool sections);
  std::string image_data(const ast::Attr& attr, const ast::Target& target, std::size_t indent);
  bool item_is_tight(const ast::Blocks& blocks);

  // Inlines (inlines.cpp).
  // `Out` is Pieces, or the filler of streamed() that takes the pieces as they come.
  template <class Out>
  void push_inline(Out& out, const ast::Inline& node, std::size_t indent);
  template <class Out>
  void push_inlines(Out& out, const ast::Inlines& inlines, std::size_t indent);
  Pieces pieces(const ast::Inlines& inlines, std::size_t indent);
  template <class Out>
  void wrap_inline(Out& out, std::string_view name, std::string_view attrs,
                   const ast::Inlines& inlines, std::size_t indent);
  // What laid_out(pieces(inlines, indent), indent, true) gives, for indent > 0, filled as the
  // pieces come instead of kept: true when `text` holds it. False, with nothing else done, for
  // inlines it leaves to the pieces (notes, images, math, raw markup, ids, line breaks, text
  // holding line feeds) and under wrap preserve.
  bool streamed(std::string& text, const ast::Inlines& inlines, std::size_t indent);
  // What indented_element_into(out, indent, "para", "", <streamed text>, indent + 2) writes,
  // indented as the lines are filled; false, with `out` as it was, where streamed() gives up.
  bool streamed_para_into(std::string& out, const ast::Inlines& inlines, std::size_t indent);
  // Under `ids_only`: a paragraph that can record no id is left out, its tags alone written, and
  // the budget charged a bound of what each block list holding it would have charged for it.
  // False for any other paragraph.
  bool left_out_paragraph(std::string& out, const ast::Inlines& inlines, std::size_t indent);
  // The same for the title of a section, written at `indent` into `title`.
  bool left_out_title(std::string& title, const ast::Inlines& inlines, std::size_t indent);
  // For a title whose inlines record no id, render no blocks and charge nothing (as a paragraph
  // left_out_paragraph() may leave out): the title as the section writes it after its body, so
  // that it can be written first. Under `ids_only` that is left_out_title()'s, whose `charge`
  // is left to the caller; else inline_element()'s, charging nothing. False for other titles.
  bool title_ahead(std::string& title, std::size_t& charge, const ast::Inlines& inlines,
                   std::size_t indent);
  std::string filled(const ast::Inlines& inlines, std::size_t indent, bool first);
  std::string laid_out(const Pieces& pieces, std::size_t indent, bool first);
  // Fills the pieces of one line segment onto the end of `out`.
  void fill_line(std::string& out, const Piece* begin, const Piece* end, std::size_t indent, bool first);
  std::string enclosed_pieces(std::string_view open, Pieces pieces, std::string_view close,
                              std::size_t indent);
  std::string inline_element(const ast::Inlines& inlines, std::size_t indent);

  // Tables (tables.cpp).
  std::string table(const ast::Table& table, std::size_t indent);
  std::vector<std::pair<bool, std::string>> group_rows(const std::vector<ast::Row>& rows,
                                                       std::size_t columns,
                                                       std::size_t row_head_columns,
                                                       std::size_t indent);

  // The xml:id attribute of an element: the first element with a given id keeps it.
  void push_id(std::string& attrs, std::string_view id);
  // The section header of a Div that renders as a section, else null.
  const ast::Header* section_header(const ast::Div& div);
  // The level that makes a block end a section, or none.
  std::optional<std::int64_t> lead_level(const ast::Block& block);

  void top_level(std::int64_t level) { top_level_ = level; }
  // Code languages are looked up in `registry` when the options give no highlighter of their
  // own, so that the renders of one document share what the lookups found.
  void share_registry(brenk_highlight::registry::Registry* registry) {
    if (!shared_registry_) shared_registry_ = registry;
  }

  // The ids written by an earlier render of the same document: "#" links meet only those.
  const std::unordered_set<std::string>* targets = nullptr;
  std::unordered_set<std::string> written;
  // A render that only finds the ids written: paragraphs that can write none are left out
  // (see paragraph_into), and the budget is charged more than they could have taken.
  bool ids_only = false;

  // Counts while it lives: the block lists being written, and the parts whose text is read
  // again once written (notes, title divisions, tables), where every paragraph is written.
  struct Depth {
    explicit Depth(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~Depth() { --depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    std::size_t& depth_;
  };
  std::size_t range_depth = 0;
  std::size_t reread_depth = 0;

 private:
  std::string_view code_language(const std::vector<std::string>& classes, std::string& own);

  brenk_highlight::registry::Registry registry_;
  brenk_highlight::registry::Registry* shared_registry_ = nullptr;
  std::vector<std::string_view> divisions_;
  std::uint32_t width_ = 72;
  std::uint32_t first_line_offset_ = 0;
  std::int64_t top_level_ = 1;
  bool fragment_ = false;
  // A metadata fragment: bare text stays bare. In a body, a Plain where DocBook wants blocks
  // (the article, sections, quotes, footnotes, figures) is written as a para.
  bool meta_ = false;
  brenk_core::WrapMode wrap_ = brenk_core::WrapMode::Auto;
  std::unordered_map<const void*, std::optional<std::int64_t>> div_leads_;
  std::unordered_map<const void*, bool> tight_;
};

}  // namespace brenk_writers::docbook
