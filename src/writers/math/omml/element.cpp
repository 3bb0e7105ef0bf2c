/*
 * Builds, takes apart and prints the element tree for OMML. Chained builder calls fill an element,
 * and render then appends the finished tree to a string, escaping text and attribute values.
 * Elements without children are closed within their start tag, and text runs with blanks at an end
 * get an extra attribute. Teardown works through a heap list, while rendering recurses through
 * stack::grow.
 */
#include "writers/math/omml/element.hpp"

#include "core/container/xml.hpp"
#include "base/stack/segment.hpp"

namespace brenk_writers::math::omml {

namespace xml = brenk_core::container::xml;

namespace {

void dismantle(std::vector<Node>& children) {
  std::vector<Node> work;
  work.swap(children);
  while (!work.empty()) {
    Node n = std::move(work.back());
    work.pop_back();
    if (Element* e = n.element()) {
      for (Node& c : e->children) work.push_back(std::move(c));
      // Leaves nothing for the destructor of n to dismantle again.
      e->children.clear();
    }
  }
}

// Covers the four white space characters of XML; a no-break space does not count.
bool xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Element::~Element() {
  if (!children.empty()) dismantle(children);
}

Element& Element::operator=(Element&& o) noexcept {
  // Self-assignment must stop here, before the children are dismantled.
  if (this != &o) {
    if (!children.empty()) dismantle(children);
    attrs = std::move(o.attrs);
    children = std::move(o.children);
    name = o.name;
  }
  return *this;
}

Element&& Element::attr(const char* n, std::string_view value) && {
  attrs.emplace_back(n, std::string(value));
  return std::move(*this);
}

Element&& Element::child(Node node) && {
  children.push_back(std::move(node));
  return std::move(*this);
}

// Moves the elements out of the list in order and keeps the children already present.
Element&& Element::children_from(std::vector<Element> elements) && {
  for (Element& e : elements) children.emplace_back(std::move(e));
  return std::move(*this);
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
    // Consumers drop blanks at either end of a text run unless it is marked as preserved.
    if (std::string_view(name) == "m:t" && children.size() == 1) {
      const std::string* t = children[0].text();
      if (t && !t->empty() && (xml_blank(t->front()) || xml_blank(t->back()))) out += " xml:space=\"preserve\"";
    }
    if (children.empty()) {
      out += " />";
      // Leaves the lambda, and with it the rendering of this element.
      return;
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

}  // namespace brenk_writers::math::omml
