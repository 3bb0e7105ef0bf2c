// Endnotes marked with the document roles: "doc-endnotes" containers of list items with ids.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "readers/html/tree.hpp"

namespace brenk_readers::html::notes {

using NoteMap = std::map<std::string, std::vector<tree::Node>>;

// Adds the notes of one subtree; `inside` tells whether it lies in a "doc-endnotes" container.
void collect_from_node(const tree::Node& node, bool inside, NoteMap& map);

// A copy of the nodes without "doc-backlink" anchors, at any depth.
std::vector<tree::Node> strip_backlinks(const std::vector<tree::Node>& nodes);

}  // namespace brenk_readers::html::notes
