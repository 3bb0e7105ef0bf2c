/*
 * Runs each rendering inside a budget scope opened for its document, for text and bytes writers
 * alike. Metadata values are wrapped in a small document and take the same path through write().
 */
#include "core/writer.hpp"

#include "core/budget.hpp"

namespace brenk_core {

using brenk_ast::ast::Document;

std::string Writer::write(const Document& doc, const WriterOptions& options) const {
  return budget::scope(doc, [&] { return render_document(doc, options); });
}

namespace {
// Removes all trailing line feeds but leaves other white space.
std::string strip_line_feeds(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}
}  // namespace

std::string Writer::render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                        const WriterOptions& options) const {
  // The temporary document holds only these inlines, as one Plain block, and no metadata.
  Document doc;
  doc.blocks.emplace_back(brenk_ast::ast::Plain{inlines});
  return strip_line_feeds(write(doc, options));
}

std::string Writer::render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                       const WriterOptions& options) const {
  Document doc;
  doc.blocks = blocks;
  return strip_line_feeds(write(doc, options));
}

std::vector<std::uint8_t> BytesWriter::write(const Document& doc, const WriterOptions& options) const {
  return budget::scope(doc, [&] { return render_document(doc, options); });
}

}  // namespace brenk_core
