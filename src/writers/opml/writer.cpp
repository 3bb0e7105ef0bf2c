// The OPML writer: sections found in one pass over the top-level blocks, written as outlines.
#include "writers/opml/opml.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "base/budget.hpp"
#include "core/container/xml.hpp"
#include "core/extensions.hpp"
#include "base/stack/segment.hpp"
#include "template/defaults.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/epub/metadata.hpp"
#include "writers/html/html.hpp"
#include "writers/markdown/markdown.hpp"

namespace brenk_writers::opml {

namespace ast = brenk_ast::ast;

namespace writer_detail {

struct Section {
  const ast::Header* header = nullptr;
  // The blocks between the header and the next one, in place in the document.
  std::span<const ast::Block> own;
  std::vector<std::size_t> children;
};

// The sections of a block list: each heading opens one; it holds the blocks up to the next
// heading, and the headings of higher levels up to the next one of its level or lower.
std::vector<Section> sectionize(const ast::Blocks& blocks, std::vector<std::size_t>& top) {
  std::vector<Section> sections;
  std::vector<std::size_t> open;
  for (const auto& b : blocks) {
    if (const auto* h = b.get_if<ast::Header>()) {
      while (!open.empty() && sections[open.back()].header->level >= h->level) open.pop_back();
      sections.push_back(Section{h, std::span<const ast::Block>(&b + 1, 0), {}});
      std::size_t index = sections.size() - 1;
      if (open.empty()) top.push_back(index);
      else sections[open.back()].children.push_back(index);
      open.push_back(index);
    } else if (!open.empty()) {
      // The open section is the last one made: its blocks are the ones since its header.
      std::span<const ast::Block>& own = sections[open.back()].own;
      own = std::span<const ast::Block>(own.data(), own.size() + 1);
    }
  }
  return sections;
}

struct Render {
  const std::vector<Section>& sections;
  markdown::Dialect dialect;
  std::size_t columns;
  brenk_core::WrapMode wrap;
  std::string out;

  void put(std::size_t start) { brenk_base::budget::charge(out.size() - start); }

  // One outline: its text, its note when the blocks give one, and what `children` writes.
  template <class F>
  void outline(std::size_t depth, const ast::Inlines& text, std::span<const ast::Block> own, F&& children) {
    std::size_t start = out.size();
    out.append(2 * depth, ' ');
    out += "<outline text=\"";
    brenk_core::container::xml::escape_attribute_into(out, html::render_inline_line(text));
    out += '"';
    if (!own.empty()) {
      std::string note = markdown::render_blocks(own, dialect, columns, wrap);
      if (!note.empty()) {
        out += " _note=\"";
        brenk_core::container::xml::escape_attribute_into(out, note);
        out += '"';
      }
    }
    out += ">\n";
    put(start);
    children();
    start = out.size();
    out.append(2 * depth, ' ');
    out += "</outline>\n";
    put(start);
  }

  void section(std::size_t index, std::size_t depth) {
    brenk_base::stack::grow([&] {
      if (brenk_base::budget::exhausted()) return;
      const Section& s = sections[index];
      outline(depth, s.header->content, s.own, [&] {
        for (std::size_t child : s.children) {
          if (brenk_base::budget::exhausted()) return;
          section(child, depth + 1);
        }
      });
    });
  }
};

markdown::Dialect markdown_dialect() {
  return {brenk_core::extensions::default_extensions("markdown"), false};
}

// Template values: escaped, and without the characters XML 1.0 forbids.
std::string escape_text(std::string text) {
  return common::html_attr::escape_xml(html::strip_xml_invalid(std::move(text)), false);
}

}  // namespace writer_detail

using namespace writer_detail;

std::string OpmlWriter::render_document(const ast::Document& doc,
                                        const brenk_core::WriterOptions& options) const {
  std::vector<std::size_t> top;
  std::vector<Section> sections = sectionize(doc.blocks, top);
  Render r{sections, markdown_dialect(), options.columns_or_default(), options.wrap, {}};
  // What stands before the first heading opens the outline, under the document's title.
  std::size_t lead = 0;
  while (lead < doc.blocks.size() && !doc.blocks[lead].is<ast::Header>()) ++lead;
  if (lead > 0) {
    ast::Inlines title;
    if (auto it = doc.meta.find("title"); it != doc.meta.end()) title = epub::metadata::meta_inlines(it->second);
    r.outline(0, title, std::span<const ast::Block>(doc.blocks.data(), lead), [] {});
  }
  for (std::size_t index : top) {
    if (brenk_base::budget::exhausted()) break;
    r.section(index, 0);
  }
  if (brenk_base::budget::exhausted()) return {};
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return std::move(r.out);
}

std::string OpmlWriter::render_meta_blocks(const ast::Blocks& blocks,
                                           const brenk_core::WriterOptions& options) const {
  return escape_text(markdown::render_blocks(blocks, markdown_dialect(), options.columns_or_default(),
                                             options.wrap));
}

std::string OpmlWriter::render_meta_inlines(const ast::Inlines& inlines,
                                            const brenk_core::WriterOptions& options) const {
  ast::Blocks blocks;
  blocks.push_back(ast::Plain{inlines});
  return render_meta_blocks(blocks, options);
}

std::optional<std::string_view> OpmlWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Opml);
}

}  // namespace brenk_writers::opml
