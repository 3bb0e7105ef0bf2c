// The OMML element tree of the translator and its compact rendering.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_writers::math::omml {

struct Node;

struct Element {
  std::vector<std::pair<const char*, std::string>> attrs;  // in the order they were added
  std::vector<Node> children;
  const char* name = "m:r";

  Element() = default;
  explicit Element(const char* n) : name(n) {}
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // Chains of scripts nest one element per script: children are taken apart without recursion.
  ~Element();

  Element&& attr(const char* n, std::string_view value) &&;
  Element&& child(Node node) &&;
  Element&& children_from(std::vector<Element> elements) &&;

  // Appends the element as compact XML; an element without children as "<name />".
  void render(std::string& out) const;
};

struct Node {
  std::variant<Element, std::string> value;

  Node(Element e) : value(std::move(e)) {}      // NOLINT
  Node(std::string t) : value(std::move(t)) {}  // NOLINT
  Element* element() { return std::get_if<Element>(&value); }
  const Element* element() const { return std::get_if<Element>(&value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
};

using Elements = std::vector<Element>;

}  // namespace brenk_writers::math::omml
