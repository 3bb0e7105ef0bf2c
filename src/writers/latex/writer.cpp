// The LaTeX writer: the body renderer's entry and the default template.
#include "writers/latex/latex.hpp"

#include "template/defaults.hpp"
#include "writers/latex/render.hpp"

namespace brenk_writers::latex {

// Copies the width, wrapping, smart and highlighting options into a LatexSettings, has
// render_blocks turn the document's blocks into LaTeX, and returns that text without its trailing
// newlines.
std::string LatexWriter::render_document(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const {
  LatexSettings s;
  s.width = options.columns_or_default();
  s.wrap = options.wrap;
  s.smart = options.has(brenk_core::Extension::smart);
  // The settings borrow the highlighter from options through a raw pointer, and it is null while
  // highlighting is not enabled.
  s.highlighter = options.highlight.enabled() ? options.highlight.highlighter.get() : nullptr;
  s.idiomatic = options.highlight.idiomatic;
  std::string out = render_blocks(doc.blocks, s);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string_view> LatexWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Latex);
}

}  // namespace brenk_writers::latex
