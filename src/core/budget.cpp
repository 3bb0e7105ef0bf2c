/*
 * Computes how many bytes a render may produce, from the size of the tree being rendered. Each
 * limit_for overload seeds a Walk with its roots and hands it to limit_of, which pops nodes until
 * the stack is empty. Popping a node adds to the weight, and expand adds the node's text and
 * pushes its children. The final weight is scaled and added to a base amount. The walk stores bare
 * pointers into the tree, so the tree must stay alive and unchanged until it ends.
 */
#include "core/budget.hpp"

#include <vector>

#include "base/error.hpp"
#include "base/saturating.hpp"

namespace brenk_core::budget {

namespace {

using namespace brenk_ast::ast;

using brenk_base::budget::kLeastLimit;

using brenk_base::saturating_add;
using brenk_base::saturating_mul;

struct Node {
  // Records which type ptr pointed to before it was erased; limit_of casts back by it, so the two
  // must agree.
  enum Kind : std::uint8_t { kBlock, kInline, kMeta } kind;
  const void* ptr;
};

// The stack is on the heap, so a deeply nested tree costs memory here and not call depth.
struct Walk {
  std::vector<Node> stack;
  // A length weighs one for itself and one per byte: added as it is met, not put on the stack
  // (the sum saturates, so the order it is taken in makes no difference).
  std::size_t weight = 0;
  void block(const Block& b) { stack.push_back({Node::kBlock, &b}); }
  void inl(const Inline& i) { stack.push_back({Node::kInline, &i}); }
  void meta(const MetaValue& m) { stack.push_back({Node::kMeta, &m}); }
  // An empty string still weighs 1, and a 5-byte one weighs 6.
  void length(std::size_t n) { weight = saturating_add(weight, saturating_add(n, 1)); }
  void blocks(const Blocks& bs) { for (const auto& b : bs) block(b); }
  // Words and the spaces between them, most of the items, are weighed where they are met
  // instead of going through the stack.
  void inlines(const Inlines& is) {
    for (const auto& i : is) {
      // Must give the same weight as the route through the stack: for a 4-byte word, 1 for the
      // item and 5 for its length, 6 in all.
      if (const Str* s = std::get_if<Str>(&i.v)) {
        weight = saturating_add(weight, 1);
        length(s->text.size());
      } else if (std::holds_alternative<Space>(i.v) || std::holds_alternative<SoftBreak>(i.v)) {
        weight = saturating_add(weight, 1);
      } else {
        inl(i);
      }
    }
  }
  void attr(const Attr& a) {
    // Everything is summed into one length: id "a", class "bc" and the pair "x"="yz" make 6 bytes,
    // so 7. An empty attribute set weighs 1.
    std::size_t n = a.id.size();
    for (const auto& c : a.classes) n += c.size();
    for (const auto& [k, v] : a.attrs) n += k.size() + v.size();
    length(n);
  }
  void caption(const Caption& c) {
    if (c.short_caption) inlines(*c.short_caption);
    blocks(c.long_caption);
  }
  void rows(const std::vector<Row>& rs) {
    // Rows and cells have no weight of their own, but an empty cell still adds 1 through its
    // attributes.
    for (const auto& r : rs)
      for (const auto& cell : r.cells) {
        attr(*cell.attr);
        blocks(cell.content);
      }
  }

  // Adds only what lies inside the block; its own 1 was added by limit_of. There is no catch-all
  // here, so a new block type does not compile until it gets a case.
  void expand(const Block& b) {
    std::visit(overloaded{
                   [&](const Plain& n) { inlines(n.content); },
                   [&](const Para& n) { inlines(n.content); },
                   [&](const LineBlock& n) { for (const auto& l : n.lines) inlines(l); },
                   [&](const CodeBlock& n) { attr(*n.attr); length(n.text.size()); },
                   [&](const RawBlock& n) { length(n.format().size() + n.text().size()); },
                   [&](const BlockQuote& n) { blocks(n.content); },
                   [&](const OrderedList& n) { for (const auto& it : n.items) blocks(it); },
                   [&](const BulletList& n) { for (const auto& it : n.items) blocks(it); },
                   [&](const DefinitionList& n) {
                     for (const auto& it : n.items) {
                       inlines(it.term);
                       for (const auto& d : it.definitions) blocks(d);
                     }
                   },
                   [&](const Header& n) { attr(*n.attr); inlines(n.content); },
                   [&](const HorizontalRule&) {},
                   [&](const TableBlock& n) {
                     const Table& t = *n.table;
                     attr(t.attr);
                     caption(t.caption);
                     rows(t.head.rows);
                     for (const auto& body : t.bodies) {
                       rows(body.head);
                       rows(body.body);
                     }
                     rows(t.foot.rows);
                   },
                   [&](const Figure& n) {
                     attr(*n.attr);
                     caption(*n.caption);
                     blocks(n.content);
                   },
                   [&](const Div& n) { attr(*n.attr); blocks(n.content); },
               },
               b.v);
  }

  void expand(const Inline& i) {
    std::visit(overloaded{
                   [&](const Str& n) { length(n.text.size()); },
                   [&](const Math& n) { length(n.text().size()); },
                   [&](const Cite& n) {
                     for (const auto& c : n.citations()) {
                       length(c.id.size());
                       inlines(c.prefix);
                       inlines(c.suffix);
                     }
                     inlines(n.content);
                   },
                   [&](const Code& n) { attr(n.attr()); length(n.text().size()); },
                   [&](const RawInline& n) { length(n.format().size() + n.text().size()); },
                   [&](const Link& n) {
                     attr(n.attr());
                     inlines(n.content);
                     length(n.target().url.size() + n.target().title.size());
                   },
                   [&](const Image& n) {
                     attr(n.attr());
                     inlines(n.content);
                     length(n.target().url.size() + n.target().title.size());
                   },
                   [&](const Note& n) { blocks(n.content); },
                   [&](const Span& n) { attr(*n.attr); inlines(n.content); },
                   [&](const auto& n) {
                     // Catch-all: types with a content member have it walked, and others add
                     // nothing beyond their own 1. A new inline type that keeps text elsewhere
                     // would compile and go uncounted, so give it a case above.
                     if constexpr (requires { n.content; }) inlines(n.content);
                   },
               },
               i.v);
  }

  void expand(const MetaValue& m) {
    // Kinds without a case add nothing beyond the 1 for the value itself.
    switch (m.kind()) {
      case MetaValue::kMap:
        for (const auto& [k, v] : *m.map()) {
          length(k.size());
          meta(v);
        }
        break;
      case MetaValue::kList:
        for (const auto& v : *m.list()) meta(v);
        break;
      case MetaValue::kString: length(m.string_value()->size()); break;
      case MetaValue::kInlines: inlines(*m.inlines()); break;
      case MetaValue::kBlocks: blocks(*m.blocks()); break;
      default: break;
    }
  }
};

}  // namespace

namespace {

std::size_t limit_of(Walk& w) {
  while (!w.stack.empty()) {
    // Copied before the pop, since expand pushes onto the same vector and may reallocate it.
    Node n = w.stack.back();
    w.stack.pop_back();
    w.weight = saturating_add(w.weight, 1);
    switch (n.kind) {
      case Node::kBlock: w.expand(*static_cast<const Block*>(n.ptr)); break;
      case Node::kInline: w.expand(*static_cast<const Inline*>(n.ptr)); break;
      case Node::kMeta: w.expand(*static_cast<const MetaValue*>(n.ptr)); break;
    }
  }
  // A paragraph holding the one word "hello" weighs 1 + 1 + 6 = 8, giving 8192 bytes plus
  // kLeastLimit. Saturating keeps a huge weight from wrapping round to a small limit.
  return saturating_add(saturating_mul(w.weight, 1024), kLeastLimit);
}

}  // namespace

std::size_t limit_for(const Document& doc) {
  Walk w;
  w.blocks(doc.blocks);
  // The top-level map is not itself a MetaValue, so its entries are added here the way expand
  // treats a nested map.
  for (const auto& [k, v] : doc.meta) {
    w.length(k.size());
    w.meta(v);
  }
  return limit_of(w);
}

std::size_t limit_for(const brenk_ast::ast::Blocks& blocks) {
  Walk w;
  w.blocks(blocks);
  return limit_of(w);
}

std::size_t limit_for(const brenk_ast::ast::Inlines& inlines) {
  Walk w;
  // Words and spaces are weighed during this call, so the stack may already be empty when limit_of
  // starts.
  w.inlines(inlines);
  return limit_of(w);
}

// Takes an untyped pointer so that it can serve as the callback scope() puts in the base budget's
// State; doc must point to a live Document.
std::size_t settle_document_limit(const void* doc) { return limit_for(*static_cast<const Document*>(doc)); }

}  // namespace brenk_core::budget
