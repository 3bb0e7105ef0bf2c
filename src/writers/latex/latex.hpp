// The LaTeX writer ("latex").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::latex {

// Answers the Writer interface for LaTeX: rendering and the default template are only declared
// here, while the fixed flags leave the table of contents and the numbering to the template and
// keep numbers out of the document tree.
class LatexWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  brenk_core::MetaVarStyle meta_var_style() const override { return brenk_core::MetaVarStyle::Latex; }
  bool toc_in_template() const override { return true; }
  bool toc_link_anchors() const override { return true; }
  bool numbering_in_template() const override { return true; }
  bool numbering_in_tree() const override { return false; }
};

}  // namespace brenk_writers::latex
