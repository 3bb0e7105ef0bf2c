// Footnote and comment entries, tracked changes, styled blocks, and the structures (lists,
// definition lists, tables, figures) written as flow paragraphs of their content.
#include <limits>

#include "base/stack/segment.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/docx/document/body.hpp"

namespace brenk_writers::docx {

namespace {

using brenk_writers::common::dimensions::attribute_value;

std::optional<std::string> present(const ast::Attr& attr, std::string_view key) {
  auto v = attribute_value(attr, key);
  if (!v || v->empty()) return std::nullopt;
  return std::string(*v);
}

// The text of one note: the first paragraph starts with the marker and a blank.
template <class PushMarker>
void note_body(Element& note, const ast::Blocks& blocks, PushMarker&& push_marker, Ctx& ctx, std::string_view style) {
  Element first("w:p");
  first.push(paragraph_props(style, std::nullopt, std::nullopt));
  push_marker(first);
  std::size_t rest = 0;
  if (!blocks.empty()) {
    if (const auto* inl = paragraph_inlines(blocks.front())) {
      push_text_run(first, " ", RunProps{});
      render_runs(*inl, RunProps{}, ctx, first);
      rest = 1;
    }
  }
  note.push(std::move(first));
  for (std::size_t i = rest; i < blocks.size(); ++i) render_styled_block(blocks[i], note, ctx, style);
}

// Notes met while `render` writes a note or comment entry: a note or comment cannot hold a note
// reference (LibreOffice refuses such a package), so each follows the entry's own text, behind
// the marker that stands where its reference was; notes inside those join the same list.
template <class F>
void with_nested_notes(Element& entry, Ctx& ctx, std::string_view style, F&& render) {
  std::vector<const ast::Blocks*> nested;
  auto* saved = ctx.nested_notes;
  ctx.nested_notes = &nested;
  render();
  for (std::size_t k = 0; k < nested.size(); ++k) {
    RunProps sup;
    sup.vert_align = "superscript";
    note_body(entry, *nested[k], [&](Element& p) { push_text_run(p, nested_note_marker(k + 1), sup); }, ctx, style);
  }
  ctx.nested_notes = saved;
}

}  // namespace

void render_styled_block(const ast::Block& block, Element& parent, Ctx& ctx, std::string_view style) {
  if (const auto* p = block.get_if<ast::Para>(); p && has_display_math(p->content)) {
    styled_flow_with_display(style, std::nullopt, p->content, ctx, parent);
    return;
  }
  if (const auto* inl = paragraph_inlines(block)) {
    if (!inl->empty() || ctx.empty_paragraphs) parent.push(paragraph(style, *inl, ctx));
    return;
  }
  render_flow(block, parent, ctx, FlowStyles{style, style, std::nullopt});
}

Element footnote_marker_run() {
  return Element("w:r")
      .child(Element("w:rPr").child(Element("w:rStyle").attr("w:val", "FootnoteReference")))
      .child(Element("w:footnoteRef"));
}

Element render_footnote_entry(std::uint32_t id, const ast::Blocks& blocks, Ctx& ctx) {
  Element note("w:footnote");
  note.attr("w:id", std::to_string(id));
  with_nested_notes(note, ctx, "FootnoteText", [&] {
    note_body(note, blocks, [](Element& p) { p.push(footnote_marker_run()); }, ctx, "FootnoteText");
  });
  return note;
}

void open_comment(const ast::Attr& attr, const ast::Inlines& inlines, Element& paragraph, Ctx& ctx) {
  std::string key = present(attr, "id").value_or(std::string());
  std::uint32_t id = ctx.next_comment_id;
  if (ctx.next_comment_id != std::numeric_limits<std::uint32_t>::max()) ++ctx.next_comment_id;
  ctx.open_comments[key] = id;
  paragraph.push(Element("w:commentRangeStart").attr("w:id", std::to_string(id)));
  ctx.comments.push_back(
      Comment{id, &inlines, present(attr, "author"), present(attr, "date"), present(attr, "initials")});
}

void close_comment(const ast::Attr& attr, const RunProps& props, Element& paragraph, Ctx& ctx) {
  std::string key = present(attr, "id").value_or(std::string());
  auto it = ctx.open_comments.find(key);
  if (it == ctx.open_comments.end()) return;  // no comment to end
  const std::string id = std::to_string(it->second);
  ctx.open_comments.erase(it);
  paragraph.push(Element("w:commentRangeEnd").attr("w:id", id));
  // A comment reference is written in the body only: inside a note or a comment LibreOffice
  // refuses to load the package. The range and the comment's element are kept.
  if (ctx.nested_notes) return;
  RunProps p = props;
  p.style = std::string_view("CommentReference");
  paragraph.push(run_with_props(p).child(Element("w:commentReference").attr("w:id", id)));
}

Element tracked_change(std::string_view name, std::uint32_t id, const ast::Attr& attr) {
  Element e{std::string(name)};
  e.attr("w:id", std::to_string(id));
  e.attr("w:author", present(attr, "author").value_or("unknown"));
  if (auto date = present(attr, "date")) e.attr("w:date", *date);
  return e;
}

Element render_comment_entry(const Comment& comment, Ctx& ctx) {
  Element c("w:comment");
  c.attr("w:id", std::to_string(comment.id));
  if (comment.author) c.attr("w:author", *comment.author);
  if (comment.date) c.attr("w:date", *comment.date);
  if (comment.initials) c.attr("w:initials", *comment.initials);
  with_nested_notes(c, ctx, "CommentText", [&] {
    Element p("w:p");
    p.push(paragraph_props("CommentText", std::nullopt, std::nullopt));
    p.push(Element("w:r")
               .child(Element("w:rPr").child(Element("w:rStyle").attr("w:val", "CommentReference")))
               .child(Element("w:annotationRef")));
    render_runs(*comment.content, RunProps{}, ctx, p);
    c.push(std::move(p));
  });
  return c;
}

}  // namespace brenk_writers::docx
