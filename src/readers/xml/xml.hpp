// The tolerant XML tree: any text parses, namespaces are not resolved, queries go by local
// name. Callers give UTF-8 text (decoded lossily where it comes from a package) and a nesting
// limit: deeper elements get no children. Package parts, DocBook and MathML all read into it;
// what differs between them (which references decode, how a document type declaration ends)
// is chosen by the options.
//
// A Tree owns the text it was parsed from and one arena for its nodes: names, attribute values
// and texts are views into the text (references are decoded in place, as a decoded reference is
// never longer than the reference), and every node list is one array of the arena, so a parse
// makes a few large allocations instead of several per node, and frees them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/container/owned_text.hpp"

namespace brenk_readers::xml {

using brenk_core::container::OwnedText;

struct Element;
class Arena;
using Attribute = std::pair<std::string_view, std::string_view>;

// The name after the last ':' (the whole name when there is none); inline, as converters ask for
// it for every child they look at.
inline std::string_view local_name(std::string_view qualified) {
  for (std::size_t i = qualified.size(); i > 0; --i)
    if (qualified[i - 1] == ':') return {qualified.data() + i, qualified.size() - i};  // no range check to call
  return qualified;
}

// Whether two names are the same. Names are a few bytes long: a byte loop the compiler keeps
// inline beats a call to the library's comparison for each of the many children and attributes
// a converter looks through.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Whether the name after the last ':' of `qualified` is `local`, compared from the end without
// first looking for the colon: most names a converter looks through differ in their last bytes.
inline bool has_local_name(std::string_view qualified, std::string_view local) {
  const std::size_t n = local.size();
  if (qualified.size() < n || (qualified.size() > n && qualified[qualified.size() - n - 1] != ':')) return false;
  if (!same_name(qualified.substr(qualified.size() - n), local)) return false;
  for (char c : local)  // a local name never holds a ':', so a `local` with one matches nothing
    if (c == ':') return false;
  return true;
}

// An element, or a text node (a text node's text is its `name`; it has no attributes or children).
//
// A parsed element's attributes are read from its tag the first time they are asked for (unless
// the parse is told to read them with the tag): most elements of a word-processing part are
// converted without looking at their attributes, so the parse only finds where each tag ends. The
// list read is kept in the tree (the element caches where it is).
struct Element {
  std::string_view name;  // qualified, as written
  std::span<const Element> children;
  bool is_text = false;
  // Set on a child of a streamed list whose content is, byte for byte, that of the child handed
  // out just before it (both remembered, StreamPath::repeated): the same children, and spans of
  // them that are equal. Its own tag may differ.
  bool repeats_previous = false;

  std::span<const Attribute> attributes() const {
    if (raw_) return read_attributes();
    return {static_cast<const Attribute*>(attr_data_), attr_size_};
  }

  const Element* element() const { return is_text ? nullptr : this; }
  const std::string_view* text_node() const { return is_text ? &name : nullptr; }

  std::string_view local() const;
  const Element* child(std::string_view local) const;
  // The element children, in order.
  std::vector<const Element*> elements() const;
  const Element* descendant(std::string_view local) const;
  std::optional<std::string_view> attr(std::string_view local) const;
  std::optional<std::string_view> attr_qualified(std::string_view qualified, std::string_view local) const;
  // False only when the attribute list is still unread and its tag's text holds neither `word`
  // nor a reference (which could spell it): then no attribute value can contain `word`, and a
  // caller looking for a rare value is spared reading the list.
  bool may_mention(std::string_view word) const;
  // While the attribute list is unread, the tag's text after its name (to its end, "/>" or ">"
  // included): two elements whose texts are equal have equal attributes. Absent once the list is
  // read, but for an element remembered by a streaming parse (StreamPath::repeated).
  std::optional<std::string_view> unread_tag() const {
    if (!raw_) return std::nullopt;
    return std::string_view(static_cast<const char*>(attr_data_), attr_size_);
  }
  void collect_text(std::string& out) const;
  std::string text() const;

 private:
  friend class Parser;
  friend class Builder;
  void set_attributes(std::span<const Attribute> list) {
    attr_data_ = list.data();
    attr_size_ = static_cast<std::uint32_t>(list.size());
    raw_ = false;
  }
  std::span<const Attribute> read_attributes() const;

  // While raw_: the tag's text after its name (up to its end) and the arena the list goes to;
  // after: the list. An element remembered by a streaming parse (StreamPath::repeated) keeps its
  // text, and its arena the list read from it.
  mutable bool raw_ = false;
  mutable std::uint32_t attr_size_ = 0;
  mutable const void* attr_data_ = nullptr;
  Arena* arena_ = nullptr;
};

// Children are elements and text nodes alike.
using Node = Element;

struct TreeBuilder;
class Builder;

// A parsed text: its synthetic root (empty name) holds the document's top-level nodes. As the
// result of parse() it stands for the first top-level element: false when there is none.
class Tree {
 public:
  Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  ~Tree();

  const Element& root() const { return *root_; }
  const Element* document_element() const;
  explicit operator bool() const { return document_element() != nullptr; }
  bool has_value() const { return document_element() != nullptr; }
  const Element& operator*() const { return *document_element(); }
  const Element* operator->() const { return document_element(); }

 private:
  friend struct TreeBuilder;
  friend class Builder;
  std::unique_ptr<std::string> text_;
  OwnedText owned_;  // the text instead, when it came in a buffer of its own
  std::unique_ptr<Arena> arena_;
  // Where attribute lists of elements outside a streamed list go when first read: the arena
  // itself is taken back after each streamed child.
  std::unique_ptr<Arena> side_;
  const Element* root_;
};

// Which character references decode in text and attribute values (";" is always required;
// anything else stays as written):
//  - Xml: the five predefined names and numeric references; a number naming no character
//    (a surrogate, beyond U+10FFFF) stays literal, and U+0000 reads as U+FFFD.
//  - Html: every HTML5 name and numeric references; U+0000, surrogates and numbers beyond
//    U+10FFFF read as U+FFFD (hand-written DocBook uses HTML's names freely).
enum class References { Xml, Html };

// How far markup may stray from XML:
//  - Markup: the tolerance of package parts and DocBook (any text parses; see parse.cpp).
//  - Feed: hand-written outlines and feed lists, read as the outline formats' own readers do:
//    names end at any Unicode white space; a '/' ends a start tag; an attribute value whose
//    closing quote is followed by more name characters, and which holds a tag, is read again
//    with the quotes inside its tags paired (feeds put raw HTML into attributes); CDATA sections
//    and tags without a name are skipped, a processing instruction ends at "?>"; text outside
//    elements is dropped, and a tag without a name there (a stray end tag) ends the document.
enum class Tolerance { Markup, Feed };

// When an element's attribute list is read (Markup tolerance; feeds read theirs with the tag):
//  - OnDemand: the first time it is asked for; the parse only finds where each tag ends. For
//    parts most of whose elements are converted without a look at their attributes.
//  - WithTag: as the tag is parsed, in the same pass. For parts whose converter asks nearly every
//    element for an attribute, where reading the tag twice costs more than it saves.
enum class Attributes { OnDemand, WithTag };

struct Options {
  std::size_t limit;  // elements open at once, the document counted: deeper ones get no children
  References references = References::Xml;
  // A document type declaration ends at the first '>' outside quotes and its internal subset
  // (else at the first '>'), and when it never ends, parsing stops there.
  bool doctype_subset = false;
  Tolerance tolerance = Tolerance::Markup;
  Attributes attributes = Attributes::OnDemand;
};

Tree parse(std::string text, const Options& options);
Tree parse_tolerant(std::string text, std::size_t limit);
// The same tree; its first top-level element is what the tree stands for.
Tree parse(std::string text, std::size_t limit);
// The same, parsing the buffer where it lies (package parts).
Tree parse(OwnedText text, const Options& options);
Tree parse(OwnedText text, std::size_t limit);

// Builds a tree node by node, from markup another parser has read (MathML inside HTML): names
// and texts are copied into the tree, nothing is decoded.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  void open(std::string_view name);
  // An attribute of the element opened last, given before its children.
  void attribute(std::string_view name, std::string_view value);
  void text(std::string_view text);
  void close();
  // The tree, with whatever is still open closed.
  Tree finish();

 private:
  std::string_view keep(std::string_view bytes);

  struct Open {
    Element element;
    std::size_t first_child;
    std::size_t first_attribute;
  };
  Tree tree_;
  std::vector<Open> open_;
  std::vector<Element> pending_;
  std::vector<Attribute> attributes_;
};

// Where the long list of a large part stands, by local names: `path` names the element whose
// children are streamed, each step the first child element of that name of the element before it
// (the first step a child of the first top-level element). With `anywhere`, the single step is
// the first element of that name anywhere below the first top-level element instead. With
// `top`, the path is not looked at: the children of the first top-level element itself are
// streamed (a part that is one long list, as a numbering or relationships part), and `opened` is
// not called.
//
// Elements of a local name in `repeated` (three bytes or longer) inside the streamed list, the
// list's own children among them, are remembered, the last few of each name: one whose content
// (from the end of its start tag through its end tag) is, byte for byte, that of a remembered one
// read at the same depth is given that one's children (kept apart from the list's) instead of
// being parsed again, as equal text parses to equal children. For parts that write the same
// properties or definitions over and over.
struct StreamPath {
  std::vector<std::string_view> path;
  bool anywhere = false;
  bool top = false;
  std::vector<std::string_view> repeated;
};

// Parses like parse() and hands the children of the element `where` names to `each`, one at a
// time and in order, without keeping them: a child and everything below it lives until `each`
// returns. When that element opens, `opened` is first given the first top-level element with the
// children it has completed so far (for what a part declares before its long list). For the one
// long list of a large part (a document body), whose elements are converted one after another.
// `attributes` says how the list's elements (and what follows them) have their attribute lists
// read; the elements before the list have theirs read on demand. Returns false when the text has
// no top-level element.
bool for_each_child_of(std::string text, std::size_t limit, const StreamPath& where,
                       const std::function<void(const Element&)>& opened,
                       const std::function<void(const Element&)>& each,
                       Attributes attributes = Attributes::OnDemand);
bool for_each_child_of(OwnedText text, std::size_t limit, const StreamPath& where,
                       const std::function<void(const Element&)>& opened,
                       const std::function<void(const Element&)>& each,
                       Attributes attributes = Attributes::OnDemand);

// Whether parse() of the text finds a top-level element, without building the tree.
bool has_element(std::string_view text);

// The end of a document type declaration starting at `start` (just after it), or npos: quoted
// parts and the internal subset may hold '>'.
std::size_t doctype_end(std::string_view text, std::size_t start);
std::optional<std::string_view> slice_str(std::string_view text, std::size_t start, std::size_t end);

}  // namespace brenk_readers::xml
