// The write-only XML element builder every writer that builds elements uses (package parts,
// MathML and OMML formulas), and the XML escapes.
//
// Names are written as given (prefixes included); nothing is validated, resolved or reordered.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_core::container::xml {

template <class Name>
struct BasicNode;

// How an element is written out. The defaults are the package parts' form; the formula writers
// ask for theirs (MathML writes every element as a pair of tags).
struct Form {
  bool self_close_empty = true;  // an element without children as "<name />"
  // The element whose lone text child, starting or ending with a blank, is marked
  // xml:space="preserve" (consumers drop such blanks otherwise); empty for none.
  std::string_view preserve_blanks_in;
};

// Character data, escaped when rendered.
struct Text {
  std::string text;
};

// Markup written unchanged.
struct Raw {
  std::string markup;
};

// One builder over two ways of holding names: `Element` owns them (std::string: the package
// parts build some from data), `StaticElement` views names that live as long as the program
// (the formula writers' literals), so building one of their many small elements copies no name.
template <class Name>
class BasicElement {
  static constexpr bool kOwned = std::is_same_v<Name, std::string>;

 public:
  // What the builders take as a name: any text for owned names, a literal (never a string that
  // could die first) for viewed ones.
  using NameArg = std::conditional_t<kOwned, std::string_view, const char*>;
  using Node = BasicNode<Name>;

  Name name;
  std::vector<std::pair<Name, std::string>> attributes;
  std::vector<Node> children;

  explicit BasicElement(std::conditional_t<kOwned, std::string, const char*> element_name);
  // Frees deep trees without recursion. Inline: a chain of builders leaves one emptied element
  // per step, and those go without a call.
  ~BasicElement();
  BasicElement(const BasicElement&);
  BasicElement(BasicElement&&) noexcept;
  BasicElement& operator=(const BasicElement&);
  BasicElement& operator=(BasicElement&&) noexcept;

  // Chaining builders: on a temporary they hand the element on, on a named one they change it.
  BasicElement attr(NameArg attr_name, std::string_view value) &&;
  BasicElement& attr(NameArg attr_name, std::string_view value) &;
  BasicElement text(std::string_view content) &&;
  BasicElement& text(std::string_view content) &;
  BasicElement child(BasicElement element) &&;
  BasicElement& child(BasicElement element) &;
  BasicElement child(Node node) &&;  // an element or text built elsewhere
  BasicElement& child(Node node) &;
  BasicElement children_from(std::vector<BasicElement> elements) &&;

  void push(BasicElement element);
  void push_raw(std::string markup);

  bool is(std::string_view element_name) const { return std::string_view(name) == element_name; }
  bool has_attr(std::string_view attr_name) const;

  // The name of the last child that is an element, skipping trailing text and raw children.
  std::optional<std::string_view> last_child_element_name() const;

  // The declaration and the compact form (no line feed at the end).
  std::string render_document() const;
  // The declaration, the indented form and one final line feed.
  std::string render_document_pretty() const;

  // The compact form (no blanks added between tags).
  void render_into(std::string& out, const Form& form = {}) const;
  // The children alone, as render_into writes them between the tags: a part too large to hold
  // as one tree can be written a piece at a time under an opening written by render_open_tag.
  void render_children_into(std::string& out, const Form& form = {}) const;
  void render_pretty(std::string& out, std::size_t depth) const;
  void render_open_tag(std::string& out) const;

 private:
  struct SameName {};
  BasicElement(SameName, const Name& element_name) : name(element_name) {}
  void free_children() noexcept;
};

template <class Name>
struct BasicNode {
  using Element = BasicElement<Name>;
  std::variant<Element, Text, Raw> value;

  BasicNode(Element&& e) : value(std::move(e)) {}          // NOLINT: a child element
  BasicNode(const Element& e) : value(e) {}                // NOLINT
  BasicNode(Text t) : value(std::move(t)) {}               // NOLINT
  BasicNode(Raw r) : value(std::move(r)) {}                // NOLINT
  BasicNode(std::string t) : value(Text{std::move(t)}) {}  // NOLINT: character data

  Element* element() { return std::get_if<Element>(&value); }
  const Element* element() const { return std::get_if<Element>(&value); }
  // The character data of a text child; null for an element or raw markup.
  const std::string* text() const {
    const Text* t = std::get_if<Text>(&value);
    return t ? &t->text : nullptr;
  }
};

using Element = BasicElement<std::string>;
using Node = BasicNode<std::string>;
using StaticElement = BasicElement<std::string_view>;
using StaticNode = BasicNode<std::string_view>;

template <class Name>
inline BasicElement<Name>::~BasicElement() {
  if (!children.empty()) free_children();
}
template <class Name>
inline BasicElement<Name>::BasicElement(BasicElement&&) noexcept = default;
template <class Name>
inline BasicElement<Name>& BasicElement<Name>::operator=(BasicElement&&) noexcept = default;

// The builders are inline: the formula writers build many small elements in long chains. Each
// chaining form on a temporary changes it as the named form does and hands it on.
template <class Name>
inline BasicElement<Name>::BasicElement(std::conditional_t<kOwned, std::string, const char*> element_name)
    : name(std::move(element_name)) {}
template <class Name>
inline BasicElement<Name>& BasicElement<Name>::attr(NameArg attr_name, std::string_view value) & {
  attributes.emplace_back(attr_name, value);
  return *this;
}
template <class Name>
inline BasicElement<Name>& BasicElement<Name>::text(std::string_view content) & {
  children.emplace_back(Text{std::string(content)});
  return *this;
}
template <class Name>
inline BasicElement<Name>& BasicElement<Name>::child(BasicElement element) & {
  children.emplace_back(std::move(element));
  return *this;
}
template <class Name>
inline BasicElement<Name>& BasicElement<Name>::child(Node node) & {
  children.push_back(std::move(node));
  return *this;
}
template <class Name>
inline BasicElement<Name> BasicElement<Name>::attr(NameArg attr_name, std::string_view value) && {
  return std::move(attr(attr_name, value));
}
template <class Name>
inline BasicElement<Name> BasicElement<Name>::text(std::string_view content) && {
  return std::move(text(content));
}
template <class Name>
inline BasicElement<Name> BasicElement<Name>::child(BasicElement element) && {
  return std::move(child(std::move(element)));
}
template <class Name>
inline BasicElement<Name> BasicElement<Name>::child(Node node) && {
  return std::move(child(std::move(node)));
}
template <class Name>
inline BasicElement<Name> BasicElement<Name>::children_from(std::vector<BasicElement> elements) && {
  for (BasicElement& e : elements) children.emplace_back(std::move(e));
  return std::move(*this);
}
template <class Name>
inline void BasicElement<Name>::push(BasicElement element) {
  children.emplace_back(std::move(element));
}

extern template class BasicElement<std::string>;
extern template class BasicElement<std::string_view>;

inline constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// "&", "<", ">" escaped; characters outside XML 1.0's Char production dropped.
std::string escape_text(std::string_view text);
void escape_text_into(std::string& out, std::string_view text);
// As escape_text, and also '"', tab, line feed and carriage return as references.
std::string escape_attribute(std::string_view text);
void escape_attribute_into(std::string& out, std::string_view text);
// XML 1.0 Char: 0x9, 0xA, 0xD, 0x20-0xD7FF, 0xE000-0xFFFD, 0x10000 and above.
bool is_xml_char(char32_t c);

}  // namespace brenk_core::container::xml
