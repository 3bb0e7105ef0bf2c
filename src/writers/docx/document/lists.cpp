// Lists and their numbering references, definition lists, figures and captions.
#include <limits>

#include "base/stack/segment.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/docx/document/body.hpp"

namespace brenk_writers::docx {

namespace {

using brenk_writers::common::dimensions::attribute_value;

// Numbering definitions have nine levels; deeper items stay at the last one.
std::uint32_t clamp_level(std::uint32_t level) { return level > 8 ? 8 : level; }

// Styles for item blocks passed on to render_flow. Those blocks leave `started` as it is, so the
// item's number waits for the next paragraph that goes through numbered().
const FlowStyles kItemFlow{OptStyle("BodyText"), OptStyle("Compact"), std::nullopt};

// The numbering of an item's next paragraph: the first one carries the number.
NumberingRef numbered(std::uint32_t num_id, std::uint32_t level, bool& started) {
  // With num_id 5 and level 10, the first call gives {5, 8} and later ones {kContinuationNum, 8}.
  // The call itself uses up the number, so make it only when a paragraph is certain to be written.
  NumberingRef ref{started ? kContinuationNum : num_id, clamp_level(level)};
  started = true;
  return ref;
}

// A numbered paragraph of inlines[from, end).
void numbered_paragraph(OptStyle style, NumberingRef ref, const ast::Inlines& inlines, std::size_t from,
                        Element& parent, Ctx& ctx) {
  write_paragraph(parent, style, ref, inlines, from, inlines.size(), ctx);
}

// One num_id is taken for the whole list, and `started` begins anew for each item, so every item
// can carry its own number.
void ordered_items(const ast::OrderedList& list, std::uint32_t level, Element& parent, Ctx& ctx, OptStyle style) {
  const std::uint32_t num_id = ctx.lists.ordered(list.list_attrs);
  for (const auto& item : list.items) {
    bool started = false;
    for (const auto& b : item) render_item_block(num_id, b, level, started, parent, ctx, style);
  }
}

}  // namespace

// Wants a paragraph whose first inline is exactly one box character (U+2610 open, U+2612 crossed)
// followed by a Space. Nullopt means no box, which callers must keep apart from false, an open
// box.
std::optional<bool> checkbox_state(const ast::Block* first) {
  if (!first) return std::nullopt;
  const ast::Inlines* inl = paragraph_inlines(*first);
  if (!inl || inl->size() < 2 || !(*inl)[1].is<ast::Space>()) return std::nullopt;
  const auto* s = (*inl)[0].get_if<ast::Str>();
  if (!s) return std::nullopt;
  if (s->text == "\xE2\x98\x90") return false;
  if (s->text == "\xE2\x98\x92") return true;
  return std::nullopt;
}

// All or nothing: a single item without a box makes the whole list an ordinary bullet list. No
// items at all gives an empty vector, not nullopt, so callers must handle an empty list first.
std::optional<std::vector<bool>> task_list_states(const std::vector<ast::Blocks>& items) {
  std::vector<bool> states;
  states.reserve(items.size());
  for (const auto& item : items) {
    auto st = checkbox_state(item.empty() ? nullptr : &item.front());
    if (!st) return std::nullopt;
    states.push_back(*st);
  }
  return states;
}

void render_ordered_list(const ast::OrderedList& list, Element& parent, Ctx& ctx, OptStyle style) {
  ordered_items(list, 0, parent, ctx, style);
}

void render_bullet_list(const std::vector<ast::Blocks>& items, Element& parent, Ctx& ctx, std::uint32_t level,
                        OptStyle style) {
  // Checked before the task list test, which an empty list would pass, returning without this
  // instance_of call. Nothing is written to the parent.
  if (items.empty()) {
    ctx.lists.instance_of(kBulletAbstract, Shape{});
    return;
  }
  if (auto states = task_list_states(items)) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      Shape task;
      task.kind = Shape::Kind::Task;
      task.ticked = (*states)[i];
      // Asked for item by item, because ticked and open boxes come from different abstract
      // definitions and one list may mix them.
      const std::uint32_t num_id = ctx.lists.instance_of(task.ticked ? kTickedTaskAbstract : kTaskAbstract, task);
      // task_list_states found a box in every item, so each item has a front block and that block
      // has paragraph inlines. The unchecked front() and dereference below rely on this.
      const ast::Blocks& item = items[i];
      bool started = false;
      // The first block without its box and the blank after it; the others as they are.
      const ast::Inlines& whole = *paragraph_inlines(item.front());
      OptStyle first_style = item.front().is<ast::Plain>() ? OptStyle("Compact") : style;
      // Inlines 0 and 1 are the box and its Space, so five inlines are written from index 2 to 4.
      // A bare box of two inlines is skipped unless empty paragraphs are kept, and then the number
      // passes to the item's next block.
      if (whole.size() > 2 || ctx.empty_paragraphs)
        numbered_paragraph(first_style, numbered(num_id, level, started), whole, 2, parent, ctx);
      for (std::size_t k = 1; k < item.size(); ++k) render_item_block(num_id, item[k], level, started, parent, ctx, style);
    }
    return;
  }
  const std::uint32_t num_id = ctx.lists.instance_of(kBulletAbstract, Shape{});
  for (const auto& item : items) {
    bool started = false;
    for (const auto& b : item) render_item_block(num_id, b, level, started, parent, ctx, style);
  }
}

// `started` is shared by reference across all blocks of an item, including those inside quotes and
// plain divs, so just the first numbered paragraph gets num_id, wherever it is nested.
void render_item_block(std::uint32_t num_id, const ast::Block& block, std::uint32_t level, bool& started,
                       Element& parent, Ctx& ctx, OptStyle style) {
  auto keeps = [&](const ast::Inlines& inl) { return !inl.empty() || ctx.empty_paragraphs; };
  auto numbered_paragraph = [&](OptStyle s, const ast::Inlines& inl) {
    // The qualified name is needed because the lambda hides the function of the same name.
    docx::numbered_paragraph(s, numbered(num_id, level, started), inl, 0, parent, ctx);
  };
  // When an item opens with a nested list, this writes an empty paragraph holding the outer
  // marker, which would otherwise be missing before the inner items. It does nothing once the item
  // has started.
  auto marker_paragraph = [&] {
    if (started) return;
    started = true;
    Element p("w:p");
    p.push(paragraph_props("Compact", NumberingRef{num_id, clamp_level(level)}, std::nullopt));
    parent.push(std::move(p));
  };
  // Stops at the maximum instead of wrapping to 0, which would put very deep items back at the top
  // level. The limit of nine levels is applied later, when the reference is made.
  const std::uint32_t deeper = level == std::numeric_limits<std::uint32_t>::max() ? level : level + 1;
  // Recursion here follows the nesting of the input document, so its depth has no fixed bound.
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Plain& b) {
                     if (keeps(b.content)) numbered_paragraph("Compact", b.content);
                   },
                   [&](const ast::Para& b) {
                     if (keeps(b.content)) numbered_paragraph(style, b.content);
                   },
                   [&](const ast::CodeBlock& b) {
                     // A code block yields a paragraph even when its text is empty, so it takes
                     // the number without the `keeps` test.
                     write_code_paragraph(parent, *b.attr, b.text, numbered(num_id, level, started), ctx.highlighter);
                   },
                   [&](const ast::BlockQuote& q) {
                     for (const auto& c : q.content) {
                       if (const auto* inl = paragraph_inlines(c)) {
                         if (keeps(*inl)) numbered_paragraph("BlockText", *inl);
                       } else {
                         render_item_block(num_id, c, level, started, parent, ctx, style);
                       }
                     }
                   },
                   [&](const ast::OrderedList& l) {
                     marker_paragraph();
                     ordered_items(l, deeper, parent, ctx, style);
                   },
                   [&](const ast::BulletList& l) {
                     marker_paragraph();
                     render_bullet_list(l.items, parent, ctx, deeper, style);
                   },
                   [&](const ast::Header& h) { numbered_paragraph(heading_style(h.level), h.content); },
                   [&](const ast::TableBlock& t) { render_table(*t.table, parent, ctx, true, clamp_level(level)); },
                   [&](const ast::Div& d) {
                     auto cs = attribute_value(*d.attr, "custom-style");
                     // A styled div goes to render_flow whole. Any other div is transparent: of
                     // two paragraphs in it, the first may take the item's number and the second
                     // continues it.
                     if (cs && !cs->empty()) {
                       render_flow(block, parent, ctx, kItemFlow);
                     } else {
                       for (const auto& c : d.content) render_item_block(num_id, c, level, started, parent, ctx, style);
                     }
                   },
                   [&](const auto&) { render_flow(block, parent, ctx, kItemFlow); },
               },
               block.v);
  });
}

void render_definition_list(const ast::DefinitionList& list, Element& parent, Ctx& ctx) {
  for (const auto& entry : list.items) {
    if (!entry.term.empty()) write_paragraph(parent, "DefinitionTerm", entry.term, ctx);
    for (const auto& def : entry.definitions) {
      for (const auto& b : def) {
        if (const auto* inl = paragraph_inlines(b)) {
          if (!inl->empty() || ctx.empty_paragraphs) write_paragraph(parent, "Definition", *inl, ctx);
        } else {
          render_flow(b, parent, ctx, FlowStyles{"Definition", "Definition", "Definition"});
        }
      }
    }
  }
}

// Only a first block that is a non-empty paragraph gets a native number; otherwise `rest` stays 0
// and every block is written as plain styled text.
void render_caption(const ast::Blocks& blocks, Element& parent, Ctx& ctx, std::string_view style, bool is_table) {
  std::size_t rest = 0;
  if (!blocks.empty() && ctx.native_numbering) {
    const ast::Inlines* inl = paragraph_inlines(blocks.front());
    if (inl && !inl->empty()) {
      std::uint32_t& counter = is_table ? ctx.table_count : ctx.figure_count;
      // Raised before it is read, so numbering starts at 1; at the maximum it repeats rather than
      // wrapping to 0.
      if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
      const std::uint32_t n = counter;
      const std::uint32_t id = ctx.next_bookmark_id++;
      const std::string name = (is_table ? "table" : "ref_fig") + std::to_string(n);
      Element p("w:p");
      p.push(paragraph_props(style, std::nullopt, std::nullopt));
      p.push(Element("w:bookmarkStart").attr("w:id", std::to_string(id)).attr("w:name", name));
      push_text_run(p, is_table ? "Table\xC2\xA0" : "Figure\xC2\xA0", RunProps{});
      // Word recalculates a SEQ field when fields are updated; until then it shows the number
      // stored here.
      p.push(Element("w:fldSimple")
                 .attr("w:instr", is_table ? "SEQ Table \\* ARABIC " : "SEQ Figure \\* ARABIC ")
                 .child(Element("w:r").child(Element("w:t").text(std::to_string(n)))));
      p.push(Element("w:bookmarkEnd").attr("w:id", std::to_string(id)));
      // Read as a Str ahead of the caption's inlines, giving "Figure 3: Text". It is passed by
      // pointer, so it must live until render_runs returns.
      const ast::Inline separator(ast::Str{": "});
      render_runs(&separator, *inl, 0, inl->size(), RunProps{}, ctx, p);
      parent.push(std::move(p));
      rest = 1;
    }
  }
  for (std::size_t i = rest; i < blocks.size(); ++i) render_styled_block(blocks[i], parent, ctx, style);
}

void render_figure(const ast::Figure& figure, Element& parent, Ctx& ctx) {
  auto id = open_bookmark(figure.attr->id, parent, ctx);
  if (figure.content.size() == 1) {
    const ast::Inlines* inl = paragraph_inlines(figure.content.front());
    const ast::Image* img = inl && inl->size() == 1 ? inl->front().get_if<ast::Image>() : nullptr;
    if (img) {
      // Without a drawing, control falls through to the table form, where render_runs writes the
      // image's content instead. Both exits must close the bookmark opened above.
      if (auto drawing = image_drawing_for(img->attr(), img->target(), img->content, ctx)) {
        Element p("w:p");
        p.push(paragraph_props("CaptionedFigure", std::nullopt, std::nullopt));
        p.push(Element("w:r").child(std::move(*drawing)));
        parent.push(std::move(p));
        render_caption(figure.caption->long_caption, parent, ctx, "ImageCaption", false);
        close_bookmark(id, parent);
        return;
      }
    }
  }
  Element tbl("w:tbl");
  tbl.push(Element("w:tblPr")
               .child(Element("w:tblStyle").attr("w:val", "FigureTable"))
               .child(Element("w:tblW").attr("w:type", "auto").attr("w:w", "0"))
               .child(Element("w:jc").attr("w:val", "center"))
               .child(Element("w:tblLook")
                          .attr("w:firstRow", "0")
                          .attr("w:lastRow", "0")
                          .attr("w:firstColumn", "0")
                          .attr("w:lastColumn", "0")));
  tbl.push(Element("w:tblGrid").child(Element("w:gridCol").attr("w:w", "7920")));
  Element tc("w:tc");
  tc.push(Element("w:tcPr"));
  bool handled = false;
  for (const auto& b : figure.content) {
    if (const auto* inl = paragraph_inlines(b)) {
      if (inl->empty() && !ctx.empty_paragraphs) continue;
      Element p("w:p");
      p.push(paragraph_props("Compact", std::nullopt, "center"));
      render_runs(*inl, RunProps{}, ctx, p);
      tc.push(std::move(p));
    } else {
      render_flow(b, tc, ctx, FlowStyles{"Compact", "Compact", std::nullopt});
    }
    handled = true;
  }
  // A table cell needs at least one paragraph, so an empty one is added when the figure had no
  // content or only skipped empty paragraphs.
  if (!handled) tc.push(Element("w:p").child(Element("w:pPr")));
  tbl.push(Element("w:tr").child(std::move(tc)));
  parent.push(std::move(tbl));
  render_caption(figure.caption->long_caption, parent, ctx, "ImageCaption", false);
  close_bookmark(id, parent);
}

}  // namespace brenk_writers::docx
