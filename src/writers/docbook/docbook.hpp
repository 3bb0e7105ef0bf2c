// The DocBook writer ("docbook", "docbook5"): documents as DocBook 5 XML.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::docbook {

class DocbookWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                  const brenk_core::WriterOptions& options) const override;
  std::string render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                 const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  // A metadata value rendered like a body with standalone off, trailing line feeds removed.
  std::string render_fragment(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const;
};

}  // namespace brenk_writers::docbook
