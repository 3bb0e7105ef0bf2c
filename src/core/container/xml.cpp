#include "core/container/xml.hpp"

#include <array>

#include "base/text/xml_escape.hpp"

namespace brenk_core::container::xml {

namespace detail_xml {

// Text drops what XML cannot write; an attribute value also keeps its quotes, tabs and line ends
// as references.
constexpr unsigned kTextEscape = brenk_base::xml_escape::kDropForbidden;
constexpr unsigned kAttributeEscape =
    kTextEscape | brenk_base::xml_escape::kQuotes | brenk_base::xml_escape::kLineRefs;

template <bool kAttribute>
void escape_into(std::string& out, std::string_view s) {
  brenk_base::xml_escape::escape_into<kAttribute ? kAttributeEscape : kTextEscape>(out, s);
}

void append_indent(std::string& out, std::size_t depth) { out.append(2 * depth, ' '); }

template <class E>
void append_close_tag(std::string& out, const E& e) {
  out += "</";
  out += e.name;
  out += '>';
}

bool xml_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The opening tag without its closing ">": the attributes, then the form's blank mark.
template <class E>
void open_tag(std::string& out, const E& e, const Form& form) {
  e.render_open_tag(out);
  if (!form.preserve_blanks_in.empty() && e.children.size() == 1 && e.is(form.preserve_blanks_in)) {
    const std::string* t = e.children[0].text();
    if (t && !t->empty() && (xml_blank(t->front()) || xml_blank(t->back()))) out += " xml:space=\"preserve\"";
  }
}

// Writes "/>" for an empty element where the form closes it so (true: nothing follows), or ">".
template <class E>
bool end_open_tag(std::string& out, const E& e, const Form& form) {
  if (e.children.empty() && form.self_close_empty) {
    out += " />";
    return true;
  }
  out += '>';
  return false;
}

template <class E>
bool only_text_children(const E& e) {
  for (const auto& c : e.children) {
    if (!std::holds_alternative<Text>(c.value)) return false;
  }
  return true;
}

template <class E>
struct Frame {
  const E* element;
  std::size_t next;
  std::size_t depth;
};

}  // namespace detail_xml

using namespace detail_xml;

template <class Name>
void BasicElement<Name>::free_children() noexcept {
  // Children without element children of their own go with the vector (each frees only text
  // and markup); only deeper ones need the work list.
  auto deep = [&] {
    for (const Node& c : children) {
      if (const auto* e = std::get_if<BasicElement>(&c.value))
        for (const Node& g : e->children)
          if (std::holds_alternative<BasicElement>(g.value)) return true;
    }
    return false;
  };
  if (!deep()) return;
  // A work list of child lists, so that no destructor recurses: each list's elements hand their
  // own children on before the list goes, and then each goes without children of its own.
  // Moving whole lists, not nodes, keeps the work to one move per element with children.
  std::vector<std::vector<Node>> work;
  work.push_back(std::move(children));
  while (!work.empty()) {
    std::vector<Node> level = std::move(work.back());
    work.pop_back();
    for (Node& c : level) {
      if (auto* e = std::get_if<BasicElement>(&c.value); e && !e->children.empty())
        work.push_back(std::move(e->children));  // leaves e->children empty
    }
  }
}

// Level by level with a work list, for the same reason as the destructor.
template <class Name>
BasicElement<Name>::BasicElement(const BasicElement& other) : name(other.name), attributes(other.attributes) {
  std::vector<std::pair<const BasicElement*, BasicElement*>> work{{&other, this}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    // Reserved up front, so the addresses taken below stay valid while siblings are added.
    dst->children.reserve(src->children.size());
    for (const Node& c : src->children) {
      if (const auto* e = std::get_if<BasicElement>(&c.value)) {
        BasicElement shallow(SameName{}, e->name);
        shallow.attributes = e->attributes;
        dst->children.push_back(Node{std::move(shallow)});
        work.emplace_back(e, &std::get<BasicElement>(dst->children.back().value));
      } else {
        dst->children.push_back(c);
      }
    }
  }
}

template <class Name>
BasicElement<Name>& BasicElement<Name>::operator=(const BasicElement& other) {
  if (this != &other) *this = BasicElement(other);
  return *this;
}

template <class Name>
bool BasicElement<Name>::has_attr(std::string_view attr_name) const {
  for (const auto& a : attributes) {
    if (std::string_view(a.first) == attr_name) return true;
  }
  return false;
}

template <class Name>
void BasicElement<Name>::push_raw(std::string markup) { children.push_back(Node{Raw{std::move(markup)}}); }

template <class Name>
std::optional<std::string_view> BasicElement<Name>::last_child_element_name() const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (const auto* e = std::get_if<BasicElement>(&it->value)) return std::string_view(e->name);
  }
  return std::nullopt;
}

template <class Name>
void BasicElement<Name>::render_open_tag(std::string& out) const {
  out += '<';
  out += name;
  for (const auto& [key, value] : attributes) {
    out += ' ';
    out += key;
    out += "=\"";
    escape_attribute_into(out, value);
    out += '"';
  }
}

template <class Name>
void BasicElement<Name>::render_into(std::string& out, const Form& form) const {
  open_tag(out, *this, form);
  if (end_open_tag(out, *this, form)) return;
  render_children_into(out, form);
  append_close_tag(out, *this);
}

// Iterative, so that trees as deep as the documents they come from render on any stack.
template <class Name>
void BasicElement<Name>::render_children_into(std::string& out, const Form& form) const {
  std::vector<Frame<BasicElement>> stack;
  stack.reserve(16);  // most trees are shallower: one allocation
  stack.push_back({this, 0, 0});
  while (!stack.empty()) {
    Frame<BasicElement>& top = stack.back();
    if (top.next == top.element->children.size()) {
      if (stack.size() > 1) append_close_tag(out, *top.element);
      stack.pop_back();
      continue;
    }
    const Node& node = top.element->children[top.next++];
    if (const auto* e = std::get_if<BasicElement>(&node.value)) {
      open_tag(out, *e, form);
      if (!end_open_tag(out, *e, form)) {
        if (e->children.empty()) append_close_tag(out, *e);
        else stack.push_back({e, 0, 0});
      }
    } else if (const auto* t = std::get_if<Text>(&node.value)) {
      escape_text_into(out, t->text);
    } else {
      out += std::get<Raw>(node.value).markup;
    }
  }
}

template <class Name>
void BasicElement<Name>::render_pretty(std::string& out, std::size_t depth) const {
  std::vector<Frame<BasicElement>> stack;
  // Writes an element's opening (or all of it, when it stays on one line); returns whether its
  // children still have to follow on lines of their own.
  auto open = [&](const BasicElement& e, std::size_t d) {
    append_indent(out, d);
    e.render_open_tag(out);
    if (e.children.empty()) {
      out += " />";
      return false;
    }
    out += '>';
    if (only_text_children(e)) {
      for (const Node& c : e.children) escape_text_into(out, std::get<Text>(c.value).text);
      append_close_tag(out, e);
      return false;
    }
    out += '\n';
    stack.push_back({&e, 0, d});
    return true;
  };
  open(*this, depth);
  while (!stack.empty()) {
    Frame<BasicElement>& top = stack.back();
    if (top.next == top.element->children.size()) {
      append_indent(out, top.depth);
      append_close_tag(out, *top.element);
      stack.pop_back();
      if (!stack.empty()) out += '\n';
      continue;
    }
    const Node& node = top.element->children[top.next++];
    const std::size_t d = top.depth + 1;
    if (const auto* e = std::get_if<BasicElement>(&node.value)) {
      if (!open(*e, d)) out += '\n';  // `top` may dangle from here on
    } else if (const auto* t = std::get_if<Text>(&node.value)) {
      append_indent(out, d);
      escape_text_into(out, t->text);
      out += '\n';
    } else {
      append_indent(out, d);
      out += std::get<Raw>(node.value).markup;
      out += '\n';
    }
  }
}

template <class Name>
std::string BasicElement<Name>::render_document() const {
  std::string out(kDeclaration);
  render_into(out);
  return out;
}

template <class Name>
std::string BasicElement<Name>::render_document_pretty() const {
  std::string out(kDeclaration);
  render_pretty(out, 0);
  out += '\n';
  return out;
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into<false>(out, text);
  return out;
}

void escape_text_into(std::string& out, std::string_view text) { escape_into<false>(out, text); }

std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into<true>(out, text);
  return out;
}

void escape_attribute_into(std::string& out, std::string_view text) { escape_into<true>(out, text); }

template class BasicElement<std::string>;
template class BasicElement<std::string_view>;

bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace brenk_core::container::xml
