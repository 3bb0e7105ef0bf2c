// The body renderer of a DOCX package: word/document.xml and everything it collects.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/container/xml.hpp"
#include "core/media/media_bag.hpp"
#include "writers/docx/numbering.hpp"
#include "writers/docx/package.hpp"

namespace brenk_highlight::highlighter { class Highlighter; }

namespace brenk_writers::docx {

namespace ast = brenk_ast::ast;
using brenk_core::container::xml::Element;

struct Bookmark {
  std::int64_t level = 0;
  std::uint32_t id = 0;
};

// One comment met in the text. Its id is the decimal number given in order of opening.
struct Comment {
  std::uint32_t id = 0;
  const ast::Inlines* content = nullptr;  // the span's inlines; the document outlives the render
  std::optional<std::string> author, date, initials;
};

// A note met in the text: its id and its blocks (borrowed from the document).
struct Footnote {
  std::uint32_t id = 0;
  const ast::Blocks* blocks = nullptr;
};

struct Ctx {
  std::vector<Bookmark> bookmarks;
  ListPlan lists;
  std::vector<Footnote> footnotes;
  std::vector<Comment> comments;
  std::vector<ImageMedia> media;
  std::shared_ptr<brenk_core::media::MediaBag> media_bag;
  std::uint32_t next_bookmark_id = 1;
  std::uint32_t next_rel_id = 9;
  std::uint32_t next_insertion_id = 1;
  std::uint32_t next_deletion_id = 1;
  std::map<std::string, std::uint32_t> hyperlinks;
  brenk_highlight::highlighter::Highlighter* highlighter = nullptr;
  std::uint32_t figure_count = 0;
  std::uint32_t table_count = 0;
  bool empty_paragraphs = false;
  bool native_numbering = false;
  bool after_first_paragraph = false;

  // Comment ids: the next number, and the open comments by their id text.
  std::uint32_t next_comment_id = 0;
  std::map<std::string, std::uint32_t, std::less<>> open_comments;
  // While a note is rendered, the notes met inside it (written into that note, not as notes
  // of their own: a note cannot hold a note reference).
  std::vector<const ast::Blocks*>* nested_notes = nullptr;
  // The media part of each drawn source (target URL), by index into `media`.
  std::map<std::string, std::size_t, std::less<>> media_by_source;
  // Inlines the writer built itself (metadata joined into one line): notes and comments in them
  // are written after the body, so they are kept until then.
  std::deque<ast::Inlines> built;

  const ast::Inlines& keep(ast::Inlines inlines) { return built.emplace_back(std::move(inlines)); }

  std::uint32_t hyperlink_rel(const std::string& url);
};

struct FlowStyles {
  std::optional<std::string_view> paragraph;
  std::optional<std::string_view> plain;
  std::optional<std::string_view> list_item;
};

struct NumberingRef {
  std::uint32_t num_id = 0;
  std::uint32_t level = 0;
};

struct RunProps {
  // Every style named here outlives the render: literals, the document's attributes, a table.
  std::optional<std::string_view> style;
  std::optional<std::string_view> vert_align;
  bool bold = false;
  bool italic = false;
  bool small_caps = false;
  bool strike = false;
  bool underline = false;
  bool east_asian = false;
  bool deleted = false;
};

using OptStyle = std::optional<std::string_view>;

// The inlines of a Plain or Para block, else nullptr.
inline const ast::Inlines* paragraph_inlines(const ast::Block& b) {
  if (const auto* p = b.get_if<ast::Plain>()) return &p->content;
  if (const auto* p = b.get_if<ast::Para>()) return &p->content;
  return nullptr;
}

// "Heading1" to "Heading9": levels below 1 and above 9 take the nearest.
inline std::string heading_style(std::int64_t level) {
  std::int64_t n = level < 1 ? 1 : (level > 9 ? 9 : level);
  return "Heading" + std::to_string(n);
}

// `toc_depth`: a table of contents of the headings down to that level follows the title block.
// `room`: the bytes word/document.xml is expected to take.
DocumentParts document_xml(const ast::Blocks& blocks, const ast::MetaMap& metadata,
                           std::shared_ptr<brenk_core::media::MediaBag> media_bag, bool empty_paragraphs,
                           bool native_numbering, brenk_highlight::highlighter::Highlighter* highlighter,
                           std::optional<std::uint32_t> toc_depth = std::nullopt, std::size_t room = 0);

// Blocks (body.cpp).
void render_top_block(const ast::Block& block, Element& parent, Ctx& ctx, OptStyle override_style);
void render_flow(const ast::Block& block, Element& parent, Ctx& ctx, FlowStyles styles);
// `<name w:val="value" />`, the value escaped.
void append_val_element(std::string& out, std::string_view name, std::string_view value);
Element paragraph_props(OptStyle style, std::optional<NumberingRef> numbering, OptStyle justification);
// The same as markup: `<w:pPr>...</w:pPr>`, or `<w:pPr />` when nothing is set.
void append_paragraph_props(std::string& out, OptStyle style, std::optional<NumberingRef> numbering,
                            OptStyle justification);
Element paragraph(OptStyle style, const ast::Inlines& inlines, Ctx& ctx);
// Paragraphs written as markup after the parent's last child rather than as elements of their
// own: the opening tag and properties, the runs (a run that is an element joins `parent` between
// two pieces of markup), the closing tag. Rendered, they are the text of the w:p element that
// would hold the same children.
void open_paragraph(Element& parent, OptStyle style, std::optional<NumberingRef> numbering, OptStyle justification,
                    std::size_t room);
void close_paragraph(Element& parent);
// The paragraph of inlines[begin, end) so written.
void write_paragraph(Element& parent, OptStyle style, std::optional<NumberingRef> numbering,
                     const ast::Inlines& inlines, std::size_t begin, std::size_t end, Ctx& ctx);
inline void write_paragraph(Element& parent, OptStyle style, const ast::Inlines& inlines, Ctx& ctx) {
  write_paragraph(parent, style, std::nullopt, inlines, 0, inlines.size(), ctx);
}
bool styled_flow_with_display(OptStyle style, OptStyle justification, const ast::Inlines& inlines, Ctx& ctx,
                              Element& parent);
bool has_display_math(const ast::Inlines& inlines);
std::string style_id(std::string_view name);
std::optional<std::uint32_t> open_bookmark(std::string_view name, Element& parent, Ctx& ctx);
void close_bookmark(std::optional<std::uint32_t> id, Element& parent);
std::string clean_bookmark_name(std::string_view name);
ast::Inlines meta_inlines(const ast::MetaValue& value);

// Runs (runs.cpp). Notes and comments met are written after the body from pointers into the
// inlines given: these must be the document's own (or kept in `Ctx::built`), never a temporary.
void render_runs(const ast::Inlines& inlines, const RunProps& props, Ctx& ctx, Element& paragraph);
// The runs of inlines[begin, end), after `lead` when given (read as one more inline).
void render_runs(const ast::Inline* lead, const ast::Inlines& inlines, std::size_t begin, std::size_t end,
                 const RunProps& props, Ctx& ctx, Element& paragraph);
Element run_with_props(const RunProps& props);
// A run of text, written as markup after the parent's last child.
void push_text_run(Element& parent, std::string_view text, const RunProps& props);
// The same with `east_asian` in place of the properties' own, without copying them.
void push_text_run(Element& parent, std::string_view text, const RunProps& props, bool east_asian);
Element code_paragraph(const ast::Attr& attr, std::string_view text, std::optional<NumberingRef> numbering,
                       brenk_highlight::highlighter::Highlighter* highlighter);
// The same paragraph written as markup into `parent` (see open_paragraph).
void write_code_paragraph(Element& parent, const ast::Attr& attr, std::string_view text,
                          std::optional<NumberingRef> numbering, brenk_highlight::highlighter::Highlighter* highlighter);
// The markup after the parent's last child, made with `room` when there is none yet.
std::string& trailing_markup(Element& parent, std::size_t room);
Element line_block_paragraph(OptStyle style, const std::vector<ast::Inlines>& lines, Ctx& ctx);
Element horizontal_rule();
// The marker of the k-th note written inside another note: (a), (b), ...
std::string nested_note_marker(std::size_t index);

// Notes, comments, tracked changes and plain-flow structures (entries.cpp).
void render_styled_block(const ast::Block& block, Element& parent, Ctx& ctx, std::string_view style);
Element render_footnote_entry(std::uint32_t id, const ast::Blocks& blocks, Ctx& ctx);
Element footnote_marker_run();
void open_comment(const ast::Attr& attr, const ast::Inlines& inlines, Element& paragraph, Ctx& ctx);
void close_comment(const ast::Attr& attr, const RunProps& props, Element& paragraph, Ctx& ctx);
Element tracked_change(std::string_view name, std::uint32_t id, const ast::Attr& attr);
Element render_comment_entry(const Comment& comment, Ctx& ctx);
// Lists, definition lists, figures and captions (lists.cpp).
std::optional<bool> checkbox_state(const ast::Block* first);
std::optional<std::vector<bool>> task_list_states(const std::vector<ast::Blocks>& items);
void render_ordered_list(const ast::OrderedList& list, Element& parent, Ctx& ctx, OptStyle style);
void render_bullet_list(const std::vector<ast::Blocks>& items, Element& parent, Ctx& ctx, std::uint32_t level,
                        OptStyle style);
void render_item_block(std::uint32_t num_id, const ast::Block& block, std::uint32_t level, bool& started,
                       Element& parent, Ctx& ctx, OptStyle style);
void render_definition_list(const ast::DefinitionList& list, Element& parent, Ctx& ctx);
void render_caption(const ast::Blocks& blocks, Element& parent, Ctx& ctx, std::string_view style, bool is_table);
void render_figure(const ast::Figure& figure, Element& parent, Ctx& ctx);
// Images (images.cpp).
std::optional<Element> image_drawing_for(const ast::Attr& attr, const ast::Target& target,
                                         const ast::Inlines& description, Ctx& ctx);
std::optional<double> dimension_px(const ast::Attr& attr, std::string_view key);
// Tables (tables.cpp).
void render_table(const ast::Table& table, Element& parent, Ctx& ctx, bool in_list, std::uint32_t level);
// The plain text of blocks: paragraphs, headings and line blocks, also inside quotes, figures and divs.
std::string blocks_plain_text(const ast::Blocks& blocks);

}  // namespace brenk_writers::docx
