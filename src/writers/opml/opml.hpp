// The OPML writer ("opml"): headings as nested outlines, the text under each as a Markdown note.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::opml {

class OpmlWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  // Metadata as Markdown text, escaped for the XML elements of the template.
  std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                  const brenk_core::WriterOptions& options) const override;
  std::string render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                 const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
};

}  // namespace brenk_writers::opml
