// Bullet and ordered list items, and the items of definition lists.
#include <optional>
#include <utility>

#include "base/stack/segment.hpp"
#include "base/text/utf8.hpp"
#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"

namespace brenk_readers::html::convert {

namespace {

bool is_blank_text(const Node& n) {
  const tree::TextNode* t = n.text();
  return t && brenk_base::utf8::trim(t->text).empty();
}

}  // namespace

std::vector<ast::Blocks> Converter::list_items(const Nodes& children) {
  std::vector<NodeRefs> groups;
  for (const Node& c : children) {
    if (is_blank_text(c)) continue;
    if (const Element* e = c.element(); e && e->is("li")) {
      groups.emplace_back();
      for (const Node& n : e->children) groups.back().push_back(&n);
    } else {
      if (groups.empty()) groups.emplace_back();
      groups.back().push_back(&c);
    }
  }
  std::vector<ast::Blocks> items;
  items.reserve(groups.size());
  for (const NodeRefs& g : groups) {
    bool saved = in_list_item_;
    in_list_item_ = true;
    items.push_back(blocks(g, ParaMode::PromoteInItem));
    in_list_item_ = saved;
  }
  return items;
}

bool Converter::holds_definitions(const Element& root) {
  if (auto it = holds_definitions_.find(&root); it != holds_definitions_.end()) return it->second;
  // Post-order without recursion: an element's answer is known once its children's are.
  std::vector<std::pair<const Element*, std::size_t>> work{{&root, 0}};
  while (!work.empty()) {
    auto& [el, i] = work.back();
    if (i < el->children.size()) {
      const Element* c = el->children[i++].element();
      if (c && !c->is("dt") && !c->is("dd") && !holds_definitions_.count(c)) work.emplace_back(c, 0);
      continue;
    }
    bool holds = false;
    for (const Node& n : el->children)
      if (const Element* c = n.element())
        holds = holds || c->is("dt") || c->is("dd") || holds_definitions_[c];
    holds_definitions_[el] = holds;
    work.pop_back();
  }
  return holds_definitions_[&root];
}

void Converter::collect_definitions(const Nodes& nodes, std::vector<ast::DefinitionItem>& items,
                                    std::optional<ast::DefinitionItem>& open) {
  // Text and elements outside the terms and definitions (a description written after a term
  // without a dd) are kept as a definition of the term before them.
  NodeRefs stray;
  auto flush = [&] {
    if (stray.empty()) return;
    ast::Blocks def = blocks(stray, ParaMode::PromoteInItem);
    stray.clear();
    if (def.empty()) return;
    if (!open) open = ast::DefinitionItem{};
    if (open->definitions.empty()) {
      open->definitions.push_back(std::move(def));
    } else {
      for (ast::Block& b : def) open->definitions.back().push_back(std::move(b));
    }
  };
  for (const Node& n : nodes) {
    const Element* e = n.element();
    if (!e) {
      if (!n.comment() && !(stray.empty() && is_blank_text(n))) stray.push_back(&n);
      continue;
    }
    if (!e->is("dt") && !e->is("dd")) {
      if (!holds_definitions(*e)) {
        stray.push_back(&n);
        continue;
      }
      // Wrappers are transparent: `div` groups, and elements such as a `p` left open before
      // the next term, whose terms and definitions would otherwise be lost.
      flush();
      brenk_base::stack::grow([&] { collect_definitions(e->children, items, open); });
    } else if (e->is("dt")) {
      flush();
      ast::Inlines term = helpers::trim_inlines(build_inlines(e->children));
      if (!open) {
        open = ast::DefinitionItem{std::move(term), {}};
      } else if (open->definitions.empty()) {
        open->term.push_back(ast::LineBreak{});
        for (ast::Inline& i : term) open->term.push_back(std::move(i));
      } else {
        items.push_back(std::move(*open));
        open = ast::DefinitionItem{std::move(term), {}};
      }
    } else if (e->is("dd")) {
      flush();
      ast::Blocks def = child_blocks(e->children, ParaMode::PromoteInItem);
      if (!open) open = ast::DefinitionItem{};
      open->definitions.push_back(std::move(def));
    }
  }
  flush();
}

}  // namespace brenk_readers::html::convert
