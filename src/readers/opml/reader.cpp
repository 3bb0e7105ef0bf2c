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
#include "readers/opml/scan.hpp"
#include "readers/utf8.hpp"

namespace brenk_readers::opml {

namespace ast = brenk_ast::ast;

namespace {

const Element* find_section(const std::vector<Element>& roots, std::string_view name) {
  for (const Element& r : roots) {
    if (r.name == name) return &r;
    if (const Element* c = r.child(name)) return c;
  }
  return nullptr;
}

// Plain text to words and breaks: a run of white space with a line end is a SoftBreak.
ast::Inlines tokenize_meta(std::string_view text) {
  ast::Inlines out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n;
    bool white = utf8::is_white_space(utf8::decode_at(text, i, &n));
    std::size_t start = i;
    bool line = false;
    while (i < text.size()) {
      std::size_t m;
      char32_t c = utf8::decode_at(text, i, &m);
      if (utf8::is_white_space(c) != white) break;
      line = line || c == '\n' || c == '\r';
      i += m;
    }
    if (!white) out.push_back(ast::Str{std::string(text.substr(start, i - start))});
    else if (line) out.push_back(ast::SoftBreak{});
    else out.push_back(ast::Space{});
  }
  return out;
}

std::string text_of(const Element* e) {
  if (!e) return {};
  const std::string* t = e->attr("__text");
  return t ? *t : std::string();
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

ast::Inlines heading_inlines(const std::string& text) {
  std::string storage;
  std::string_view normal = html::normalize(text, storage);
  std::vector<html::tree::Node> nodes = html::tree::build_tree(html::tokenize::tokenize(normal));
  return smart_inlines(html::convert::inlines_from_nodes(nodes));
}

void emit_outline(ast::Blocks& blocks, const Element& e, std::int64_t level) {
  brenk_base::stack::grow([&] {
    if (e.name != "outline") return;
    ast::Inlines inlines;
    if (const std::string* text = e.attr("text")) inlines = heading_inlines(*text);
    if (const std::string* type = e.attr("type"); type && equals_ignoring_ascii_case(*type, "link")) {
      const std::string* url = e.attr("url");
      ast::Inlines link;
      link.push_back(ast::Link(ast::Attr{}, std::move(inlines), ast::Target{url ? *url : std::string(), {}}));
      inlines = std::move(link);
    }
    ast::Header h;
    h.level = level;
    h.content = std::move(inlines);
    blocks.push_back(std::move(h));
    if (const std::string* note = e.attr("_note")) {
      brenk_core::ReaderOptions options;
      options.extensions = brenk_core::extensions::reader_default_extensions("markdown");
      options.greedy_paragraphs = true;
      ast::Document doc = commonmark::CommonmarkReader().read(*note, options);
      for (ast::Block& b : doc.blocks) blocks.push_back(std::move(b));
    }
    for (const Element& c : e.children) emit_outline(blocks, c, level + 1);
  });
}

}  // namespace

ast::Document OpmlReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  std::vector<Element> roots = scan(text);
  const Element* head = find_section(roots, "head");
  const Element* body = find_section(roots, "body");
  ast::Document doc;
  if (body)
    for (const Element& c : body->children) emit_outline(doc.blocks, c, 1);
  doc.meta["title"] = ast::MetaValue{tokenize_meta(text_of(head ? head->child("title") : nullptr))};
  ast::MetaList authors;
  if (const Element* owner = head ? head->child("ownerName") : nullptr)
    authors.push_back(ast::MetaValue{tokenize_meta(text_of(owner))});
  doc.meta["author"] = ast::MetaValue{std::move(authors)};
  doc.meta["date"] = ast::MetaValue{tokenize_meta(text_of(head ? head->child("dateModified") : nullptr))};
  return doc;
}

}  // namespace brenk_readers::opml
