// The reveal.js slide writer ("revealjs").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::revealjs {

// Turns a document into a reveal.js deck. The class has no fields of its own, so calls share
// nothing through it; deck state is created anew in render_document.
class RevealjsWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  // Metadata is rendered as html5, by the HTML writer.
  std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                  const brenk_core::WriterOptions& options) const override;
  std::string render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                 const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  brenk_core::MetaVarStyle meta_var_style() const override { return brenk_core::MetaVarStyle::Html; }
  // Names accepted here are those whose values stand in attributes; escape_attribute is the
  // matching step that prepares the rendered value for such a place.
  bool is_attribute_variable(std::string_view name) const override;
  std::string escape_attribute(std::string rendered) const override;
};

}  // namespace brenk_writers::revealjs
