/*
 * Gathers endnotes from the parsed tree and converts them into blocks stored by id. A depth-first
 * walk copies the children of each `li` that has a new id inside a "doc-endnotes" container,
 * leaving out the back links, while a node budget shared by the whole walk lasts. The finished map
 * then goes to the converter, which turns every entry into blocks in its own notes_ table.
 */
#include "readers/html/notes.hpp"

#include "base/stack/segment.hpp"
#include "readers/html/convert/converter.hpp"

namespace brenk_readers::html::notes {

using convert::has_role;

namespace {

// The nodes below `nodes`, counted no further than just past `limit`.
std::uint64_t count_nodes(const tree::Nodes& nodes, std::uint64_t limit) {
  std::uint64_t n = 0;
  std::vector<const tree::Nodes*> work{&nodes};
  while (!work.empty() && n <= limit) {
    const tree::Nodes* list = work.back();
    work.pop_back();
    n += list->size();
    for (const tree::Node& c : *list)
      if (const tree::Element* e = c.element(); e && !e->children.empty()) work.push_back(&e->children);
  }
  return n;
}

}  // namespace

void collect_from_node(const tree::Node& node, bool inside, NoteMap& map, std::uint64_t& budget) {
  const tree::Element* e = node.element();
  if (!e) return;
  inside = inside || has_role(*e, "doc-endnotes");
  if (inside && e->is("li"))
    if (const auto* id = tree::find_attr(*e, "id"); id && !map.count(tree::own(*id))) {
      std::uint64_t size = count_nodes(e->children, budget);
      if (size <= budget) {
        budget -= size;
        map.emplace(tree::own(*id), strip_backlinks(e->children));
      } else {
        // One note that does not fit ends the budget for later ones too. With 10 nodes left and
        // notes of 6, 5 and 2, the first leaves 4, the second sets 0 and the third is left out;
        // after that only a note without children still fits.
        budget = 0;
      }
    }
  for (const tree::Node& c : e->children) {
    // Texts hold no notes, and an element without elements below it goes one level deeper at
    // most: neither needs the stack check.
    const tree::Element* ce = c.element();
    if (!ce) continue;
    if (!tree::has_element_child(*ce)) collect_from_node(c, inside, map, budget);
    else brenk_base::stack::grow([&] { collect_from_node(c, inside, map, budget); });
  }
}

tree::Nodes strip_backlinks(const tree::Nodes& nodes) {
  tree::Nodes out;
  out.reserve(nodes.size());
  for (const tree::Node& n : nodes) {
    const tree::Element* e = n.element();
    if (!e) {
      out.push_back(n);
      continue;
    }
    if (e->is("a") && has_role(*e, "doc-backlink")) continue;
    // Copied field by field, since copying the whole element would bring along its children with
    // their back links.
    tree::Element copy;
    copy.name = e->name;
    copy.attributes = e->attributes;
    copy.void_ = e->void_;
    copy.closed = e->closed;
    copy.stray = e->stray;
    brenk_base::stack::grow([&] { copy.children = strip_backlinks(e->children); });
    out.push_back(tree::Node{std::move(copy)});
  }
  return out;
}

}  // namespace brenk_readers::html::notes

namespace brenk_readers::html::convert {

void Converter::index_notes(notes::NoteMap map) {
  for (auto& [id, nodes] : map) notes_[id] = child_blocks(nodes, ParaMode::Promote);
}

}  // namespace brenk_readers::html::convert
