// The target walk. Nesting of blocks, inlines and notes continues on a grown stack when little
// remains, so no depth of tree can crash it and no target is skipped.
#include "core/walk.hpp"

#include "base/stack/segment.hpp"

namespace brenk_core::walk {

namespace ast = brenk_ast::ast;

namespace walk_detail {

// Nested content goes through this function or nested_inlines(), so the stack is checked at each
// level. A direct recursive call for a new container would go without that check.
void nested_blocks(ast::Blocks& blocks, const TargetFn& fn) {
  brenk_base::stack::grow([&] { for_each_target(blocks, fn); });
}

void nested_inlines(ast::Inlines& inlines, const TargetFn& fn) {
  brenk_base::stack::grow([&] { visit_inlines(inlines, fn); });
}

void rows(std::vector<ast::Row>& rs, const TargetFn& fn) {
  for (auto& r : rs)
    for (auto& c : r.cells) nested_blocks(c.content, fn);
}

// The short caption is optional and comes before the long one.
void caption(ast::Caption& c, const TargetFn& fn) {
  if (c.short_caption) nested_inlines(*c.short_caption, fn);
  nested_blocks(c.long_caption, fn);
}

}  // namespace walk_detail

// Works in mutual recursion with visit_inlines(): blocks hand their text over, and notes lead back
// here. Paragraphs, headings and line blocks call it directly, because they add only one frame
// before any deeper inline passes through the stack check. `fn` may change the target it is given
// but must not add or remove nodes of the tree, as the loops up the call chain still hold
// iterators into it.
void for_each_target(ast::Blocks& blocks, const TargetFn& fn) {
  using walk_detail::nested_blocks;
  using walk_detail::nested_inlines;
  for (auto& b : blocks) {
    // There is no generic case, so a new block kind fails to compile until it is handled here.
    // Code and raw blocks are passed over: an address written in their text is not reported.
    std::visit(ast::overloaded{
                   [&](ast::Plain& x) { visit_inlines(x.content, fn); },
                   [&](ast::Para& x) { visit_inlines(x.content, fn); },
                   [&](ast::Header& x) { visit_inlines(x.content, fn); },
                   [&](ast::LineBlock& x) {
                     for (auto& line : x.lines) visit_inlines(line, fn);
                   },
                   [&](ast::BlockQuote& x) { nested_blocks(x.content, fn); },
                   [&](ast::Div& x) { nested_blocks(x.content, fn); },
                   [&](ast::OrderedList& x) {
                     for (auto& item : x.items) nested_blocks(item, fn);
                   },
                   [&](ast::BulletList& x) {
                     for (auto& item : x.items) nested_blocks(item, fn);
                   },
                   [&](ast::DefinitionList& x) {
                     for (auto& item : x.items) {
                       // Each term comes before its own definitions, which keeps to document
                       // order.
                       nested_inlines(item.term, fn);
                       for (auto& d : item.definitions) nested_blocks(d, fn);
                     }
                   },
                   [&](ast::TableBlock& x) {
                     if (x.table.is_default()) return;  // an empty table holds no targets
                     // mut() gives write access to the table, which `fn` needs to change targets
                     // in place.
                     auto& t = x.table.mut();
                     walk_detail::caption(t.caption, fn);
                     walk_detail::rows(t.head.rows, fn);
                     for (auto& body : t.bodies) {
                       // Each body has head rows of its own, apart from the head of the whole
                       // table.
                       walk_detail::rows(body.head, fn);
                       walk_detail::rows(body.body, fn);
                     }
                     walk_detail::rows(t.foot.rows, fn);
                   },
                   [&](ast::Figure& x) {
                     // The caption is visited before the content, so its targets are reported
                     // first. The default caption is skipped without calling mut().
                     if (!x.caption.is_default()) walk_detail::caption(x.caption.mut(), fn);
                     nested_blocks(x.content, fn);
                   },
                   [&](ast::CodeBlock&) {},
                   [&](ast::RawBlock&) {},
                   [&](ast::HorizontalRule&) {},
               },
               b.v);
  }
}

void visit_inlines(ast::Inlines& inlines, const TargetFn& fn) {
  using walk_detail::nested_blocks;
  using walk_detail::nested_inlines;
  for (auto& il : inlines) {
    // Words and spaces, most of a text, hold no target.
    if (std::holds_alternative<ast::Str>(il.v) || std::holds_alternative<ast::Space>(il.v)) continue;
    // Unlike the block visit, this one ends in a generic case that does nothing. A new inline kind
    // with nested content would compile and have its targets passed over, so add a case for it.
    std::visit(ast::overloaded{
                   [&](ast::Link& x) {
                     // The link's own target is reported before its content: for an image inside a
                     // link, `fn` sees the link first and then the image.
                     fn(x.target(), TargetKind::Link);
                     nested_inlines(x.content, fn);
                   },
                   [&](ast::Image& x) {
                     fn(x.target(), TargetKind::Image);
                     nested_inlines(x.content, fn);
                   },
                   [&](ast::Note& x) { nested_blocks(x.content, fn); },
                   [&](ast::Cite& x) {
                     // Prefixes and suffixes are inlines too and may hold links; they are visited
                     // before the citation's displayed content.
                     for (auto& c : x.citations()) {
                       nested_inlines(c.prefix, fn);
                       nested_inlines(c.suffix, fn);
                     }
                     nested_inlines(x.content, fn);
                   },
                   [&](ast::Emph& x) { nested_inlines(x.content, fn); },
                   [&](ast::Underline& x) { nested_inlines(x.content, fn); },
                   [&](ast::Strong& x) { nested_inlines(x.content, fn); },
                   [&](ast::Strikeout& x) { nested_inlines(x.content, fn); },
                   [&](ast::Superscript& x) { nested_inlines(x.content, fn); },
                   [&](ast::Subscript& x) { nested_inlines(x.content, fn); },
                   [&](ast::SmallCaps& x) { nested_inlines(x.content, fn); },
                   [&](ast::Quoted& x) { nested_inlines(x.content, fn); },
                   [&](ast::Span& x) { nested_inlines(x.content, fn); },
                   [&](auto&) {},
               },
               il.v);
  }
}

// Walks the whole tree and filters by kind, so links inside image descriptions, notes and captions
// are found as well.
void for_each_link_target(ast::Blocks& blocks, const OneKindFn& fn) {
  for_each_target(blocks, [&](ast::Target& t, TargetKind k) {
    if (k == TargetKind::Link) fn(t);
  });
}

// Calling this after for_each_link_target() means a second full walk; for both kinds at once, use
// for_each_target().
void for_each_image_target(ast::Blocks& blocks, const OneKindFn& fn) {
  for_each_target(blocks, [&](ast::Target& t, TargetKind k) {
    if (k == TargetKind::Image) fn(t);
  });
}

}  // namespace brenk_core::walk
