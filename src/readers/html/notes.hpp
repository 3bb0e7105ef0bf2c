// Endnotes marked with the document roles: "doc-endnotes" containers of list items with ids.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "readers/html/tree.hpp"

namespace brenk_readers::html::notes {

using NoteMap = std::map<std::string, tree::Nodes>;

// Adds the notes of one subtree; `inside` tells whether it lies in a "doc-endnotes" container.
// Notes nested in notes would be copied and converted once per enclosing note: `budget` is the
// number of nodes all notes may hold together, and a note that does not fit is left out.
void collect_from_node(const tree::Node& node, bool inside, NoteMap& map, std::uint64_t& budget);

// A copy of the nodes without "doc-backlink" anchors, at any depth.
tree::Nodes strip_backlinks(const tree::Nodes& nodes);

}  // namespace brenk_readers::html::notes
