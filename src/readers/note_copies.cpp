/*
 * Works out what a copy of a note's block tree would cost and charges that to an allowance.
 * charge_copy gives a CopyCost the allowance's remainder as limit, walks the tree with it and
 * takes the resulting total. The block and inline walks call each other as the nesting goes and
 * add to one shared total; their loops stop once it exceeds limit, so an oversized note is not
 * read to its end. Limit has to be set before the walk, as its default of 0 ends it after the
 * first node.
 */
#include "readers/note_copies.hpp"

#include <algorithm>
#include <limits>

#include "base/stack/segment.hpp"

namespace brenk_readers::note_copies {

namespace ast = brenk_ast::ast;

// The floor decides up to 512 KiB of input, where 16 times the length reaches 8 MiB; 1 MiB of
// input gets 16 MiB.
std::uint64_t note_copy_allowance_for(std::uint64_t input_length) {
  constexpr std::uint64_t kFloor = std::uint64_t{8} << 20;
  constexpr std::uint64_t kPerInputByte = 16;
  // Lengths whose product would wrap around to a small allowance get the largest value instead.
  if (input_length > (std::numeric_limits<std::uint64_t>::max() / kPerInputByte)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return std::max(kFloor, kPerInputByte * input_length);
}

// The flat charge makes notes of many small nodes count: a Space adds 16 though it has no text.
void CopyCost::node() { total += kNodeCost; }

void CopyCost::inlines(const ast::Inlines& xs) {
  brenk_base::stack::grow([&] { walk_inlines(xs); });
}

void CopyCost::walk_inlines(const ast::Inlines& xs) {
  for (const auto& x : xs) {
    if (over()) return;
    node();
    // Inline types without an arm of their own use the generic last one, which needs a content
    // member that inlines accepts; a type without it does not compile.
    std::visit(ast::overloaded{
                   [&](const ast::Str& s) { add(s.text.size()); },
                   [&](const ast::Code& s) { add(s.text().size()); },
                   [&](const ast::Math& s) { add(s.text().size()); },
                   [&](const ast::RawInline& s) { add(s.text().size()); },
                   [&](const ast::Space&) {},
                   [&](const ast::SoftBreak&) {},
                   [&](const ast::LineBreak&) {},
                   [&](const ast::Note& n) { blocks(n.content); },
                   [&](const ast::Cite& c) {
                     inlines(c.content);
                     for (const auto& ci : c.citations()) {
                       // The extra 1 makes a citation with an empty id cost something.
                       add(1 + ci.id.size());
                       inlines(ci.prefix);
                       inlines(ci.suffix);
                     }
                   },
                   [&](const ast::Link& l) { add(l.target().url.size()); inlines(l.content); },
                   [&](const ast::Image& l) { add(l.target().url.size()); inlines(l.content); },
                   [&](const auto& c) { inlines(c.content); },
               },
               x.v);
  }
}

void CopyCost::blocks(const ast::Blocks& xs) {
  for (const auto& b : xs) {
    if (over()) return;
    node();
    // There is no generic arm, so a new block type does not compile until it gets one here.
    std::visit(ast::overloaded{
                   [&](const ast::Plain& p) { inlines(p.content); },
                   [&](const ast::Para& p) { inlines(p.content); },
                   [&](const ast::Header& p) { inlines(p.content); },
                   [&](const ast::LineBlock& p) {
                     for (const auto& l : p.lines) inlines(l);
                   },
                   [&](const ast::CodeBlock& p) { add(p.text.size()); },
                   [&](const ast::RawBlock& p) { add(p.text().size()); },
                   [&](const ast::BlockQuote& p) { blocks(p.content); },
                   [&](const ast::Div& p) { blocks(p.content); },
                   [&](const ast::Figure& p) { blocks(p.caption->long_caption); blocks(p.content); },
                   [&](const ast::OrderedList& p) {
                     for (const auto& i : p.items) blocks(i);
                   },
                   [&](const ast::BulletList& p) {
                     for (const auto& i : p.items) blocks(i);
                   },
                   [&](const ast::DefinitionList& p) {
                     for (const auto& i : p.items) {
                       inlines(i.term);
                       for (const auto& d : i.definitions) blocks(d);
                     }
                   },
                   [&](const ast::TableBlock& t) {
                     const ast::Table& tb = *t.table;
                     auto rows = [&](const std::vector<ast::Row>& rs) {
                       for (const auto& r : rs) {
                         for (const auto& c : r.cells) blocks(c.content);
                       }
                     };
                     blocks(tb.caption.long_caption);
                     rows(tb.head.rows);
                     for (const auto& body : tb.bodies) { rows(body.head); rows(body.body); }
                     rows(tb.foot.rows);
                   },
                   [&](const ast::HorizontalRule&) {},
               },
               b.v);
  }
}


// With 40 left, a Para holding the Str "hello" costs 16 + 16 + 5 = 37 and fits; with 30 left it
// does not.
bool charge_copy(brenk_base::Allowance& allowance, const ast::Blocks& blocks) {
  CopyCost cost;
  cost.limit = allowance.left();
  cost.blocks(blocks);
  // A cost past the limit stops counting there, and still does not fit.
  return allowance.take(cost.total);
}

}  // namespace brenk_readers::note_copies
