// The DocBook reader's own parser and element tree: tabs expanded, internal-subset entities
// substituted as text, HTML character references decoded, at most 512 elements open.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_readers::docbook {

struct Node;

struct Element {
  std::string name;  // as written, prefix included; empty for the document root
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Node> children;

  std::optional<std::string> attr(std::string_view local) const;
  const Element* child(std::string_view local) const;
  std::vector<const Element*> elements() const;
  std::string text() const;
  std::string_view local() const;
};

struct Node {
  std::variant<Element, std::string> v;
  const Element* element() const { return std::get_if<Element>(&v); }
  const std::string* text() const { return std::get_if<std::string>(&v); }
};

inline constexpr std::size_t kMaxOpen = 512;
inline constexpr std::size_t kEntityBudget = std::size_t{4} << 20;
inline constexpr int kEntityPasses = 8;

using Entities = std::map<std::string, std::string>;

std::string_view local_name(std::string_view name);
Entities declared_entities(std::string_view text);
// The declared entities replaced; `storage` receives the text only when something changed.
std::string_view substitute_entities(std::string_view text, const Entities& entities, std::size_t& budget,
                                     std::string& storage);
std::string decode_entities(std::string_view text);
// Steps 1 to 6 of reading: tabs, entities, byte order mark, parsing into the document root.
Element parse_document(std::string_view text, std::size_t tab_stop);

}  // namespace brenk_readers::docbook
