#include "readers/note_copies.hpp"

#include <algorithm>
#include <limits>

#include "core/stack/segment.hpp"

namespace brenk_readers::note_copies {

std::uint64_t note_copy_allowance_for(std::uint64_t input_length) {
  constexpr std::uint64_t kFloor = std::uint64_t{8} << 20;
  constexpr std::uint64_t kPerInputByte = 16;
  if (input_length > (std::numeric_limits<std::uint64_t>::max() / kPerInputByte)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return std::max(kFloor, kPerInputByte * input_length);
}

void CopyCost::inlines(const brenk_ast::ast::Inlines& xs) {
  brenk_core::stack::grow([&] { walk_inlines(xs); });
}

void CopyCost::walk_inlines(const brenk_ast::ast::Inlines& xs) {
  for (const auto& x : xs) {
    if (over()) return;
    node();
    std::visit(brenk_ast::ast::overloaded{
                   [&](const brenk_ast::ast::Str& s) { add(s.text.size()); },
                   [&](const brenk_ast::ast::Code& s) { add(s.text().size()); },
                   [&](const brenk_ast::ast::Math& s) { add(s.text().size()); },
                   [&](const brenk_ast::ast::RawInline& s) { add(s.text().size()); },
                   [&](const brenk_ast::ast::Space&) {},
                   [&](const brenk_ast::ast::SoftBreak&) {},
                   [&](const brenk_ast::ast::LineBreak&) {},
                   [&](const brenk_ast::ast::Note& n) { blocks(n.content); },
                   [&](const brenk_ast::ast::Cite& c) {
                     inlines(c.content);
                     for (const auto& ci : c.citations()) {
                       add(1 + ci.id.size());
                       inlines(ci.prefix);
                       inlines(ci.suffix);
                     }
                   },
                   [&](const brenk_ast::ast::Link& l) { add(l.target().url.size()); inlines(l.content); },
                   [&](const brenk_ast::ast::Image& l) { add(l.target().url.size()); inlines(l.content); },
                   [&](const auto& c) { inlines(c.content); },
               },
               x.v);
  }
}

void CopyCost::blocks(const brenk_ast::ast::Blocks& xs) {
  for (const auto& b : xs) {
    if (over()) return;
    node();
    std::visit(brenk_ast::ast::overloaded{
                   [&](const brenk_ast::ast::Plain& p) { inlines(p.content); },
                   [&](const brenk_ast::ast::Para& p) { inlines(p.content); },
                   [&](const brenk_ast::ast::Header& p) { inlines(p.content); },
                   [&](const brenk_ast::ast::LineBlock& p) {
                     for (const auto& l : p.lines) inlines(l);
                   },
                   [&](const brenk_ast::ast::CodeBlock& p) { add(p.text.size()); },
                   [&](const brenk_ast::ast::RawBlock& p) { add(p.text().size()); },
                   [&](const brenk_ast::ast::BlockQuote& p) { blocks(p.content); },
                   [&](const brenk_ast::ast::Div& p) { blocks(p.content); },
                   [&](const brenk_ast::ast::Figure& p) { blocks(p.caption->long_caption); blocks(p.content); },
                   [&](const brenk_ast::ast::OrderedList& p) {
                     for (const auto& i : p.items) blocks(i);
                   },
                   [&](const brenk_ast::ast::BulletList& p) {
                     for (const auto& i : p.items) blocks(i);
                   },
                   [&](const brenk_ast::ast::DefinitionList& p) {
                     for (const auto& i : p.items) {
                       inlines(i.term);
                       for (const auto& d : i.definitions) blocks(d);
                     }
                   },
                   [&](const brenk_ast::ast::TableBlock& t) {
                     const brenk_ast::ast::Table& tb = *t.table;
                     auto rows = [&](const std::vector<brenk_ast::ast::Row>& rs) {
                       for (const auto& r : rs) {
                         for (const auto& c : r.cells) blocks(c.content);
                       }
                     };
                     blocks(tb.caption.long_caption);
                     rows(tb.head.rows);
                     for (const auto& body : tb.bodies) { rows(body.head); rows(body.body); }
                     rows(tb.foot.rows);
                   },
                   [&](const brenk_ast::ast::HorizontalRule&) {},
               },
               b.v);
  }
}

}  // namespace brenk_readers::note_copies
