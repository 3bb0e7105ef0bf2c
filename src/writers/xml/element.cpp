/*
 * Builds an XML element tree and writes it as compact text. The chaining methods work on an
 * expiring element and hand the same object on, while add_attr does so for a named one. render
 * then walks the tree depth first, escaping attribute values and text but writing names as they
 * stand. Destruction and move assignment share dismantle, which takes a tree apart with a work
 * list.
 */
#include "writers/xml/element.hpp"

#include "base/stack/segment.hpp"
#include "core/container/xml.hpp"

namespace brenk_writers::xml_out {

namespace escape = brenk_core::container::xml;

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
      // The children move to the work list before `n` dies, so its destructor finds none and does
      // not call dismantle again.
      for (Node& c : e->children) work.push_back(std::move(c));
      e->children.clear();
    }
  }
}

bool xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

Element::~Element() {
  if (!children.empty()) dismantle(children);
}

Element& Element::operator=(Element&& o) noexcept {
  // Assigning an element to itself would otherwise dismantle the children it is meant to keep. For
  // the same reason `o` must not be a descendant of this element.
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

Element&& Element::text(std::string_view t) && {
  children.emplace_back(std::string(t));
  return std::move(*this);
}

Element&& Element::child(Node node) && {
  children.push_back(std::move(node));
  return std::move(*this);
}

Element&& Element::children_from(std::vector<Element> elements) && {
  for (Element& e : elements) children.emplace_back(std::move(e));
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

void Element::render(std::string& out, const Form& form) const {
  brenk_base::stack::grow([&] {
    out += '<';
    out += name;
    for (const auto& [n, v] : attrs) {
      out += ' ';
      out += n;
      out += "=\"";
      escape::escape_attribute_into(out, v);
      out += '"';
    }
    // Only a lone text child counts: " x" in the named element gets the attribute, "x" does not.
    // It must be added here, while the start tag is still open.
    if (form.preserve_blanks_in && children.size() == 1 && is(form.preserve_blanks_in)) {
      const std::string* t = children[0].text();
      if (t && !t->empty() && (xml_blank(t->front()) || xml_blank(t->back()))) out += " xml:space=\"preserve\"";
    }
    if (children.empty() && form.self_close_empty) {
      out += " />";
      // Leaves only the lambda, but nothing follows it in render, so no end tag is written.
      return;
    }
    out += '>';
    for (const Node& c : children) {
      if (const std::string* t = c.text()) escape::escape_text_into(out, *t);
      else c.element()->render(out, form);
    }
    out += "</";
    out += name;
    out += '>';
  });
}

}  // namespace brenk_writers::xml_out
