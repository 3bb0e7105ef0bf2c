// Plain text and plain inlines of a list of inlines.
#include "ast/ast.hpp"
#include "base/stack/segment.hpp"

namespace brenk_ast::ast {

// Flattens a list of inlines in two ways: into one string, or into a list that holds nothing but
// Str and Quoted nodes. Each push function visits the nodes in order, appends to what the caller
// already has in out, and calls itself for a node's content, every level running inside
// stack::grow. The to_ functions start from an empty result and return it. Breaks and spaces
// become one blank each, while raw inlines and notes add nothing.
void push_plain_text(const Inlines& inlines, std::string& out) {
  brenk_base::stack::grow([&] {
    for (const Inline& in : inlines) {
      std::visit(overloaded{
                     [&](const Str& n) { out += n.text; },
                     [&](const Code& n) { out += n.text(); },
                     [&](const Math& n) { out += n.text(); },
                     [&](const Space&) { out += ' '; },
                     [&](const SoftBreak&) { out += ' '; },
                     [&](const LineBreak&) { out += ' '; },
                     [&](const RawInline&) {},
                     [&](const Note&) {},
                     [&](const Cite& n) { push_plain_text(n.content, out); },
                     [&](const auto& n) {
                       // Any other node with a content list is replaced by that content, so Quoted
                       // loses its marks here; one without content is dropped.
                       if constexpr (requires { n.content; }) push_plain_text(n.content, out);
                     },
                 },
                 in.v);
    }
  });
}

std::string to_plain_text(const Inlines& inlines) {
  std::string out;
  push_plain_text(inlines, out);
  return out;
}

// Neighbours are not joined: Str "a", Space, Str "b" give three Str nodes, "a", " " and "b".
void push_plain_inlines(const Inlines& inlines, Inlines& out) {
  brenk_base::stack::grow([&] {
    for (const Inline& in : inlines) {
      std::visit(overloaded{
                     [&](const Str& n) { out.emplace_back(n); },
                     [&](const Code& n) { out.emplace_back(Str{n.text()}); },
                     [&](const Math& n) { out.emplace_back(Str{n.text()}); },
                     [&](const Space&) { out.emplace_back(Str{" "}); },
                     [&](const SoftBreak&) { out.emplace_back(Str{" "}); },
                     [&](const LineBreak&) { out.emplace_back(Str{" "}); },
                     [&](const Quoted& n) {
                       // The quotation stays a node, with its content flattened into a list of its
                       // own.
                       Quoted q{n.quote_type, {}};
                       push_plain_inlines(n.content, q.content);
                       out.emplace_back(std::move(q));
                     },
                     [&](const RawInline&) {},
                     [&](const Note&) {},
                     [&](const auto& n) {
                       if constexpr (requires { n.content; }) push_plain_inlines(n.content, out);
                     },
                 },
                 in.v);
    }
  });
}

Inlines to_plain_inlines(const Inlines& inlines) {
  Inlines out;
  push_plain_inlines(inlines, out);
  return out;
}

}  // namespace brenk_ast::ast
