// How the DocBook reader reads its text into the XML tree: tabs expanded, internal-subset
// entities substituted as text, HTML character references decoded, at most 512 elements open.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "readers/xml/xml.hpp"

namespace brenk_readers::docbook {

using Element = xml::Element;
// Children are elements and text nodes alike.
using Node = xml::Element;
using Nodes = std::span<const Node>;
using xml::local_name;

inline constexpr std::size_t kMaxOpen = 512;
inline constexpr std::size_t kEntityBudget = std::size_t{4} << 20;
inline constexpr int kEntityPasses = 8;

using Entities = std::map<std::string, std::string>;

Entities declared_entities(std::string_view text);
// The declared entities replaced; `storage` receives the text only when something changed.
std::string_view substitute_entities(std::string_view text, const Entities& entities, std::size_t& budget,
                                     std::string& storage);
// Steps 1 to 6 of reading: tabs, entities, byte order mark, parsing; the tree's root holds the
// document's top-level nodes.
xml::Tree parse_document(std::string_view text, std::size_t tab_stop);

}  // namespace brenk_readers::docbook
