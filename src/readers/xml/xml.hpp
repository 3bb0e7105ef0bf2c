// The tolerant XML tree: any text parses, namespaces are not resolved, queries go by local
// name. Callers give UTF-8 text (decoded lossily where it comes from a package) and a nesting
// limit: deeper elements get no children.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_readers::xml {

struct Node;

struct Element {
  std::string name;  // qualified, as written
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;

  Element() = default;
  Element(const Element&) = default;
  Element(Element&&) noexcept = default;
  Element& operator=(const Element&) = default;
  Element& operator=(Element&&) noexcept = default;
  // Frees the descendants from a list rather than by recursion: deep trees cannot overflow the stack.
  ~Element();

  const Element* child(std::string_view local) const;
  const Element* descendant(std::string_view local) const;
  std::optional<std::string_view> attr(std::string_view local) const;
  std::optional<std::string_view> attr_qualified(std::string_view qualified, std::string_view local) const;
  void collect_text(std::string& out) const;
  std::string text() const;
};

struct Node {
  std::variant<Element, std::string> v;
  const Element* element() const { return std::get_if<Element>(&v); }
  const std::string* text() const { return std::get_if<std::string>(&v); }
};

// The synthetic root (empty name) holding the document's top-level nodes.
Element parse_tolerant(std::string_view text, std::size_t limit);
// The first top-level element, if any.
std::optional<Element> parse(std::string_view text, std::size_t limit);

std::string_view local_name(std::string_view qualified);
std::optional<std::string_view> slice_str(std::string_view text, std::size_t start, std::size_t end);

}  // namespace brenk_readers::xml
