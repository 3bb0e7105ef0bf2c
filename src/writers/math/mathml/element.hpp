// The small MathML element tree of the translator and its compact rendering.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_writers::math::mathml {

struct Node;

struct Element {
  std::vector<std::pair<const char*, std::string>> attrs;  // in the order they were added
  std::vector<Node> children;
  const char* name = "mrow";

  Element() = default;
  explicit Element(const char* n) : name(n) {}
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // Script chains nest one element per script: children are taken apart without recursion.
  ~Element();

  Element&& attr(const char* n, std::string_view value) &&;
  Element&& text(std::string_view t) &&;
  Element&& node(Node child) &&;
  Element& add_attr(const char* n, std::string_view value);
  bool has_attr(std::string_view n) const;
  bool is(std::string_view n) const { return n == name; }

  // Appends the element as compact XML (no self-closing tags).
  void render(std::string& out) const;
};

struct Node {
  std::variant<Element, std::string> value;

  Node(Element e) : value(std::move(e)) {}          // NOLINT
  Node(std::string t) : value(std::move(t)) {}      // NOLINT
  Element* element() { return std::get_if<Element>(&value); }
  const Element* element() const { return std::get_if<Element>(&value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
};

using Nodes = std::vector<Node>;

}  // namespace brenk_writers::math::mathml
