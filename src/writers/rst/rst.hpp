// The reStructuredText writer ("rst").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::rst {

// Plugs reStructuredText output into the common Writer interface: render_document returns the
// rendered text, and the two optional results may be absent. The class has no data members and its
// methods are const, so whatever changes during a render must live elsewhere.
class RstWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  std::optional<std::string> title_block(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const override;
  bool body_ends_with_newline() const override { return true; }
  bool toc_in_template() const override { return true; }
  bool toc_link_anchors() const override { return true; }
  bool numbering_in_template() const override { return true; }
};

}  // namespace brenk_writers::rst
