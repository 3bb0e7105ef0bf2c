// The HTML element tree: one stack of open elements, implied end tags and void elements.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "readers/html/tokenize.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::html::tree {

// Whether two texts are the same bytes. Names and class values are a few bytes long, where a
// plain loop costs less than the library compare and memcmp calls.
inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

using tokenize::TreeText;

struct Node;
// Lists, names and texts of the tree live in its arena (see memory.hpp).
using Nodes = std::vector<Node, memory::Allocator<Node>>;

struct Element {
  TreeText name;
  tokenize::Attributes attributes;
  Nodes children;
  bool void_ = false;   // a void name written without "/>"
  bool closed = false;  // its end was seen
  bool stray = false;   // made from an end tag that matched nothing

  // Whether this is the element of that (lower-case) name: sizes first, no call for a literal.
  bool is(std::string_view n) const { return same_text(name, n); }

  Element() = default;
  Element(TreeText&& n, tokenize::Attributes&& a) : name(std::move(n)), attributes(std::move(a)) {}
  Element(const Element&);
  Element(Element&&) noexcept = default;
  Element& operator=(const Element&);
  Element& operator=(Element&&) noexcept;
  // Deep subtrees are taken apart without recursion. Most elements that go are empty: moved
  // into their parent's list, or leaves; for them this is a test in line.
  ~Element() {
    if (!children.empty()) take_apart();
  }

 private:
  void take_apart() noexcept;
};

struct TextNode { tokenize::TreeText text; };
struct CommentNode { TreeText markup; };

struct Node {
  using Variant = std::variant<Element, TextNode, CommentNode>;
  Variant v;

  Node() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Node>>>
  Node(T&& node) : v(std::forward<T>(node)) {}  // NOLINT
  // The node made where the Node lies, with no node built first and moved in.
  template <class T, class... A>
  explicit Node(std::in_place_type_t<T> kind, A&&... args) : v(kind, std::forward<A>(args)...) {}

  const Element* element() const { return std::get_if<Element>(&v); }
  const TextNode* text() const { return std::get_if<TextNode>(&v); }
  const CommentNode* comment() const { return std::get_if<CommentNode>(&v); }
};

using NodeRefs = std::vector<const Node*>;

// A name, value or text of the tree as a string of its own.
inline std::string own(std::string_view s) { return std::string(s); }

// Whether any child is an element: a walk below one without goes no further down.
inline bool has_element_child(const Element& e) {
  for (const Node& c : e.children)
    if (c.element()) return true;
  return false;
}

Nodes build_tree(std::vector<tokenize::Token> tokens);
// The same tree, built as the text is tokenized.
Nodes build_tree(std::string_view text);
// What a page lacks, found while its tree is built, so that the converter need not look for it.
struct Facts {
  bool has_input = false;  // an `input` element anywhere
  bool has_id = false;     // an `id` attribute anywhere
  bool has_endnotes = false;  // a `role` attribute of "doc-endnotes" anywhere
  // An attribute that can give the document an identifier or an EPUB role: `id`, `name`,
  // `epub:type` or `data-epub:type`.
  bool has_id_or_role = false;
};
// The same, made in the open arena and never taken apart: the arena drops it whole. Without an
// arena held, the tree is built and dropped as usual, through `owner`.
const Nodes& build_kept_tree(std::string_view text, memory::Arena& arena, Nodes& owner, Facts& facts);

std::optional<std::string> attr_value(const Element& e, std::string_view name);
const TreeText* find_attr(const Element& e, std::string_view name);
// All text below the nodes, in order; with `breaks`, a br element adds a line feed (the text of
// preformatted code, whose lines a br may end).
void gather_text(const Nodes& nodes, std::string& out, bool breaks = false);
std::string collect_text(const Element& e);
// The element and everything below it as an XML tree whose document element it is: names and
// texts as they are, comments left out (for the MathML converter, which reads that tree).
xml::Tree as_xml(const Element& e);
std::optional<std::string> style_property(std::string_view style, std::string_view property);
bool is_void(std::string_view name);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

struct Located {
  const Element* head = nullptr;
  NodeRefs body;
};
Located locate(const Nodes& nodes);

// The element as markup: attribute values quoted and escaped, then the text of its content.
std::string serialize_element(const Element& e);

}  // namespace brenk_readers::html::tree
