/*
 * Builds, takes apart and prints a tree whose nodes are either elements or text. The
 * rvalue-qualified builders append to the element and hand the same object on, so calls chain on a
 * temporary. Rendering walks the tree depth first through stack::grow and escapes text and
 * attribute values on the way out. Teardown uses a work list on the heap instead of nested
 * destructor calls.
 */
#include "writers/math/mathml/element.hpp"

#include "core/container/xml.hpp"
#include "base/stack/segment.hpp"

namespace brenk_writers::math::mathml {

namespace xml = brenk_core::container::xml;

namespace {

// Moves the descendants of `children` into a flat list before they die, so that no destructor
// recurses.
void dismantle(std::vector<Node>& children) {
  std::vector<Node> work;
  work.swap(children);
  while (!work.empty()) {
    Node n = std::move(work.back());
    work.pop_back();
    if (Element* e = n.element()) {
      for (Node& c : e->children) work.push_back(std::move(c));
      // With its list emptied, n is destroyed at the end of this pass without another dismantle
      // call from its destructor.
      e->children.clear();
    }
  }
}

}  // namespace

Element::~Element() {
  if (!children.empty()) dismantle(children);
}

Element& Element::operator=(Element&& o) noexcept {
  // Without this test a self-assignment would dismantle the very children it is about to move.
  if (this != &o) {
    if (!children.empty()) dismantle(children);
    attrs = std::move(o.attrs);
    children = std::move(o.children);
    name = o.name;
  }
  return *this;
}

// Stores the name as a bare pointer, which must outlive the element; the value is copied.
Element&& Element::attr(const char* n, std::string_view value) && {
  attrs.emplace_back(n, std::string(value));
  return std::move(*this);
}

Element&& Element::text(std::string_view t) && {
  children.emplace_back(std::string(t));
  return std::move(*this);
}

Element&& Element::node(Node child) && {
  children.push_back(std::move(child));
  return std::move(*this);
}

Element& Element::add_attr(const char* n, std::string_view value) {
  attrs.emplace_back(n, std::string(value));
  return *this;
}

bool Element::has_attr(std::string_view n) const {
  for (const auto& a : attrs) {
    if (n == a.first) return true;
  }
  return false;
}

void Element::render(std::string& out) const {
  brenk_base::stack::grow([&] {
    out += '<';
    out += name;
    for (const auto& [n, v] : attrs) {
      out += ' ';
      out += n;
      out += "=\"";
      xml::escape_attribute_into(out, v);
      out += '"';
    }
    out += '>';
    for (const Node& c : children) {
      if (const std::string* t = c.text()) xml::escape_text_into(out, *t);
      else c.element()->render(out);
    }
    out += "</";
    out += name;
    out += '>';
  });
}

}  // namespace brenk_writers::math::mathml
