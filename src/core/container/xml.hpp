// The write-only XML element builder every writer that builds elements uses (package parts,
// MathML and OMML formulas), and the XML escapes.
//
// Names are written as given (prefixes included); nothing is validated, resolved or reordered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_core::container::xml {

struct Node;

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

class Element {
 public:
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;

  explicit Element(std::string element_name);
  // Frees deep trees without recursion.
  ~Element();
  Element(const Element&);
  Element(Element&&) noexcept;
  Element& operator=(const Element&);
  Element& operator=(Element&&) noexcept;

  // Chaining builders: on a temporary they hand the element on, on a named one they change it.
  Element attr(std::string_view attr_name, std::string_view value) &&;
  Element& attr(std::string_view attr_name, std::string_view value) &;
  Element text(std::string_view content) &&;
  Element& text(std::string_view content) &;
  Element child(Element element) &&;
  Element& child(Element element) &;
  Element child(Node node) &&;  // an element or text built elsewhere
  Element& child(Node node) &;
  Element children_from(std::vector<Element> elements) &&;

  void push(Element element);
  void push_raw(std::string markup);

  bool is(std::string_view element_name) const { return name == element_name; }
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
};

struct Node {
  std::variant<Element, Text, Raw> value;

  Node(Element e) : value(std::move(e)) {}      // NOLINT: a child element
  Node(Text t) : value(std::move(t)) {}         // NOLINT
  Node(Raw r) : value(std::move(r)) {}          // NOLINT
  Node(std::string t) : value(Text{std::move(t)}) {}  // NOLINT: character data

  Element* element() { return std::get_if<Element>(&value); }
  const Element* element() const { return std::get_if<Element>(&value); }
  // The character data of a text child; null for an element or raw markup.
  const std::string* text() const {
    const Text* t = std::get_if<Text>(&value);
    return t ? &t->text : nullptr;
  }
};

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
