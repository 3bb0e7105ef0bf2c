#include "core/budget.hpp"

#include <limits>
#include <vector>

#include "base/error.hpp"

namespace brenk_core::budget {

namespace {

using namespace brenk_ast::ast;

thread_local std::optional<State> tl_state;

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

std::size_t sat_add(std::size_t a, std::size_t b) { return a > kMax - b ? kMax : a + b; }
std::size_t sat_mul(std::size_t a, std::size_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

struct Node {
  enum Kind : std::uint8_t { kBlock, kInline, kMeta } kind;
  const void* ptr;
};

struct Walk {
  std::vector<Node> stack;
  // A length weighs one for itself and one per byte: added as it is met, not put on the stack
  // (the sum saturates, so the order it is taken in makes no difference).
  std::size_t weight = 0;
  void block(const Block& b) { stack.push_back({Node::kBlock, &b}); }
  void inl(const Inline& i) { stack.push_back({Node::kInline, &i}); }
  void meta(const MetaValue& m) { stack.push_back({Node::kMeta, &m}); }
  void length(std::size_t n) { weight = sat_add(weight, sat_add(n, 1)); }
  void blocks(const Blocks& bs) { for (const auto& b : bs) block(b); }
  void inlines(const Inlines& is) { for (const auto& i : is) inl(i); }
  void attr(const Attr& a) {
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
    for (const auto& r : rs)
      for (const auto& cell : r.cells) {
        attr(*cell.attr);
        blocks(cell.content);
      }
  }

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
                     if constexpr (requires { n.content; }) inlines(n.content);
                   },
               },
               i.v);
  }

  void expand(const MetaValue& m) {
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
    Node n = w.stack.back();
    w.stack.pop_back();
    w.weight = sat_add(w.weight, 1);
    switch (n.kind) {
      case Node::kBlock: w.expand(*static_cast<const Block*>(n.ptr)); break;
      case Node::kInline: w.expand(*static_cast<const Inline*>(n.ptr)); break;
      case Node::kMeta: w.expand(*static_cast<const MetaValue*>(n.ptr)); break;
    }
  }
  return sat_add(sat_mul(w.weight, 1024), std::size_t{1} << 20);
}

}  // namespace

std::size_t limit_for(const Document& doc) {
  Walk w;
  w.blocks(doc.blocks);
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
  w.inlines(inlines);
  return limit_of(w);
}

std::size_t saturating_add(std::size_t a, std::size_t b) { return sat_add(a, b); }
std::size_t saturating_mul(std::size_t a, std::size_t b) { return sat_mul(a, b); }

void charge(std::size_t n) {
  if (tl_state) tl_state->used = sat_add(tl_state->used, n);
}

namespace {
void resolve_limit() {
  if (tl_state && tl_state->pending) {
    tl_state->limit = limit_for(*tl_state->pending);
    tl_state->pending = nullptr;
  }
}
}  // namespace

std::optional<std::size_t> remaining() {
  if (!tl_state) return std::nullopt;
  resolve_limit();
  return tl_state->used >= tl_state->limit ? 0 : tl_state->limit - tl_state->used;
}

bool exhausted() {
  if (!tl_state) return false;
  // Every limit worked out from a tree is at least this much, so small totals need no walk of
  // the tree. A limit given outright is compared as it is.
  if (tl_state->pending && tl_state->used <= (std::size_t{1} << 20)) return false;
  resolve_limit();
  return tl_state->used > tl_state->limit;
}

void spend(std::size_t n) {
  charge(n);
  if (exhausted()) throw_output_too_large();
}

std::optional<State> current() { return tl_state; }

void restore(std::optional<State> s) { tl_state = s; }

void throw_output_too_large() { throw brenk_base::Error::output_too_large(); }

}  // namespace brenk_core::budget
