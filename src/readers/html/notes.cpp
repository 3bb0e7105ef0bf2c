#include "readers/html/notes.hpp"

#include "core/stack/segment.hpp"
#include "readers/html/convert/converter.hpp"

namespace brenk_readers::html::notes {

using convert::has_role;

void collect_from_node(const tree::Node& node, bool inside, NoteMap& map) {
  const tree::Element* e = node.element();
  if (!e) return;
  inside = inside || has_role(*e, "doc-endnotes");
  if (inside && e->name == "li")
    if (const std::string* id = tree::find_attr(*e, "id"); id && !map.count(*id))
      map.emplace(*id, strip_backlinks(e->children));
  for (const tree::Node& c : e->children)
    brenk_core::stack::grow([&] { collect_from_node(c, inside, map); });
}

std::vector<tree::Node> strip_backlinks(const std::vector<tree::Node>& nodes) {
  std::vector<tree::Node> out;
  out.reserve(nodes.size());
  for (const tree::Node& n : nodes) {
    const tree::Element* e = n.element();
    if (!e) {
      out.push_back(n);
      continue;
    }
    if (e->name == "a" && has_role(*e, "doc-backlink")) continue;
    tree::Element copy;
    copy.name = e->name;
    copy.attributes = e->attributes;
    copy.void_ = e->void_;
    copy.closed = e->closed;
    copy.stray = e->stray;
    brenk_core::stack::grow([&] { copy.children = strip_backlinks(e->children); });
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
