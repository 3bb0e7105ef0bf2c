// The Beamer writer ("beamer"): slides as frames, rendered by the LaTeX writer's renderers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "writers/latex/latex.hpp"

namespace brenk_writers::beamer {

// Everything but the body and the template answers as the LaTeX writer does.
class BeamerWriter : public brenk_writers::latex::LatexWriter {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  // Metadata values are LaTeX text, as the LaTeX writer renders them.
  std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                  const brenk_core::WriterOptions& options) const override;
  std::string render_meta_blocks(const brenk_ast::ast::Blocks& blocks,
                                 const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
};

}  // namespace brenk_writers::beamer
