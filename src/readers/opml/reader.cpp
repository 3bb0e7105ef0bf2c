/*
 * Turns an OPML outline into a flat list of headings plus title, author and date metadata. The
 * text is parsed into an XML tree, in which the head and body sections are looked up; the body is
 * then walked depth first, and nesting survives only as the heading level. An outline's text goes
 * through the HTML reader and its note through the Markdown reader, while metadata is split into
 * plain words and breaks. The section pointers refer into the tree, which has to outlive them.
 */
#include "readers/opml/opml.hpp"

#include <string>
#include <utility>

#include "core/extensions.hpp"
#include "base/stack/segment.hpp"
#include "readers/commonmark/reader.hpp"
#include "readers/html/convert/converter.hpp"
#include "readers/html/html.hpp"
#include "readers/html/tokenize.hpp"
#include "readers/html/tree.hpp"
#include "readers/opml/smart.hpp"
#include "base/text/utf8.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::opml {

namespace ast = brenk_ast::ast;

namespace {

using xml::Element;

// Outline files name their elements and attributes without prefixes: names match whole.
const Element* child_named(const Element& e, std::string_view name) {
  // A text node keeps its characters in name, so without the is_text test a text reading "title"
  // would pass for the element.
  for (const Element& c : e.children)
    if (!c.is_text && c.name == name) return &c;
  return nullptr;
}

// An attribute written twice counts with its last value.
std::optional<std::string_view> attribute(const Element& e, std::string_view name) {
  const auto attrs = e.attributes();
  for (auto it = attrs.rbegin(); it != attrs.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

// Looks at the top-level nodes and their direct children, in document order, so body is found both
// inside an enclosing element and standing alone at the top.
const Element* find_section(const Element& root, std::string_view name) {
  for (const Element& r : root.children) {
    if (r.is_text) continue;
    if (r.name == name) return &r;
    if (const Element* c = child_named(r, name)) return c;
  }
  return nullptr;
}

// Plain text to words and breaks: a run of white space with a line end is a SoftBreak.
ast::Inlines tokenize_meta(std::string_view text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n;
    bool white = brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(text, i, &n));
    std::size_t start = i;
    bool line = false;
    // Starts again at the character just classified, so a run holds at least that one. "a\n b"
    // gives Str, SoftBreak, Str.
    while (i < text.size()) {
      std::size_t m;
      char32_t c = brenk_base::utf8::decode_at(text, i, &m);
      if (brenk_base::utf8::is_white_space(c) != white) break;
      line = line || c == '\n' || c == '\r';
      i += m;
    }
    if (!white) out.push_back(ast::Str{std::string(text.substr(start, i - start))});
    else if (line) out.push_back(ast::SoftBreak{});
    else out.push_back(ast::Space{});
  }
  return out;
}

// The character data directly inside an element; an element without any takes the value of an
// attribute named "__text", as outline readers have always done.
std::string text_of(const Element* e) {
  if (!e) return {};
  std::string out;
  for (const Element& c : e->children)
    if (c.is_text) out += c.name;
  // White space counts as character data too, so the attribute is consulted only when the element
  // holds no text at all.
  if (!out.empty()) return out;
  return std::string(attribute(*e, "__text").value_or(std::string_view()));
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The attribute's value is read as HTML, so markup in it becomes inline formatting. The normalized
// view may point into storage, which therefore stays alive until the nodes are converted.
ast::Inlines heading_inlines(std::string_view text) {
  std::string storage;
  std::string_view normal = html::normalize(text, storage);
  html::tree::Nodes nodes = html::tree::build_tree(html::tokenize::tokenize(normal));
  return smart_inlines(html::convert::inlines_from_nodes(nodes));
}

void emit_outline(ast::Blocks& blocks, const Element& e, std::int64_t level) {
  brenk_base::stack::grow([&] {
    // Leaves only the lambda; an element with another name is skipped together with everything
    // nested in it.
    if (e.is_text || e.name != "outline") return;
    ast::Inlines inlines;
    if (auto text = attribute(e, "text")) inlines = heading_inlines(*text);
    // The whole heading text becomes the link's content; without a url attribute the target is
    // empty.
    if (auto type = attribute(e, "type"); type && equals_ignoring_ascii_case(*type, "link")) {
      auto url = attribute(e, "url");
      ast::Inlines link;
      link.push_back(ast::Link(ast::Attr{}, std::move(inlines), ast::Target{std::string(url.value_or(std::string_view())), {}}));
      inlines = std::move(link);
    }
    ast::Header h;
    h.level = level;
    h.content = std::move(inlines);
    blocks.push_back(std::move(h));
    // The note's blocks follow its heading and come before the nested outlines. Only the blocks
    // are taken over, and headings inside a note keep their own levels rather than being shifted
    // by level.
    if (auto note = attribute(e, "_note")) {
      brenk_core::ReaderOptions options;
      options.extensions = brenk_core::extensions::reader_default_extensions("markdown");
      options.greedy_paragraphs = true;
      ast::Document doc = commonmark::CommonmarkReader().read(*note, options);
      for (ast::Block& b : doc.blocks) blocks.push_back(std::move(b));
    }
    // Levels have no upper cap: a direct child of body gets 1, and an outline seven deep gets 7.
    for (const Element& c : e.children) emit_outline(blocks, c, level + 1);
  });
}

}  // namespace

ast::Document OpmlReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  // Outlines nest without a limit of their own: the parser keeps its open elements on a list and
  // the walk below grows its stack in segments.
  xml::Tree tree = xml::parse(std::string(text), xml::Options{static_cast<std::size_t>(-1), xml::References::Xml,
                                                               false, xml::Tolerance::Feed});
  const Element* head = find_section(tree.root(), "head");
  const Element* body = find_section(tree.root(), "body");
  ast::Document doc;
  // Without a body the document has no blocks, but the metadata below is still filled in.
  if (body)
    for (const Element& c : body->children) emit_outline(doc.blocks, c, 1);
  doc.meta["title"] = ast::MetaValue{tokenize_meta(text_of(head ? child_named(*head, "title") : nullptr))};
  // The author entry is a list even when ownerName is absent, and then it is empty; an ownerName
  // without text gives one empty entry.
  ast::MetaList authors;
  if (const Element* owner = head ? child_named(*head, "ownerName") : nullptr)
    authors.push_back(ast::MetaValue{tokenize_meta(text_of(owner))});
  doc.meta["author"] = ast::MetaValue{std::move(authors)};
  doc.meta["date"] = ast::MetaValue{tokenize_meta(text_of(head ? child_named(*head, "dateModified") : nullptr))};
  return doc;
}

}  // namespace brenk_readers::opml
