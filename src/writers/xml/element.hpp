// The light XML element tree the formula writers build (MathML, OMML): a name, attributes in
// the order they were added, children that are elements or text, and a compact serialisation
// with the XML escapes. Names are static strings (the writers' own literals), so building an
// element copies no name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_writers::xml_out {

struct Node;

// How an element is written out; the defaults write every element as a pair of tags.
struct Form {
  bool self_close_empty = false;  // an element without children as "<name />"
  // The element whose lone text child, starting or ending with a blank, is marked
  // xml:space="preserve" (consumers drop such blanks otherwise); null for none.
  const char* preserve_blanks_in = nullptr;
};

struct Element {
  std::vector<std::pair<const char*, std::string>> attrs;  // in the order they were added
  std::vector<Node> children;
  const char* name;

  explicit Element(const char* n) : name(n) {}
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  // Chains of scripts nest one element per script: children are taken apart without recursion.
  ~Element();

  Element&& attr(const char* n, std::string_view value) &&;
  Element&& text(std::string_view t) &&;
  Element&& child(Node node) &&;
  Element&& children_from(std::vector<Element> elements) &&;
  Element& add_attr(const char* n, std::string_view value);
  bool has_attr(std::string_view n) const;
  bool is(std::string_view n) const { return n == name; }

  // Appends the element as compact XML (no blanks added between tags).
  void render(std::string& out, const Form& form = {}) const;
};

struct Node {
  std::variant<Element, std::string> value;

  Node(Element e) : value(std::move(e)) {}      // NOLINT
  Node(std::string t) : value(std::move(t)) {}  // NOLINT: character data
  Element* element() { return std::get_if<Element>(&value); }
  const Element* element() const { return std::get_if<Element>(&value); }
  const std::string* text() const { return std::get_if<std::string>(&value); }
};

using Nodes = std::vector<Node>;
using Elements = std::vector<Element>;

}  // namespace brenk_writers::xml_out
