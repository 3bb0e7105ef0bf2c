// The writer: the body and the default template.
#include "template/defaults.hpp"
#include "writers/asciidoc/asciidoc.hpp"
#include "writers/asciidoc/state.hpp"

namespace brenk_writers::asciidoc {

using helpers::collect_fragments;

std::string AsciidocWriter::render_document(const ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const {
  // The state is local to the call, so depths, sections and references never carry over from one
  // document to the next.
  State st;
  st.wrap = options.wrap;
  // Runs before any block is rendered, because a link may come after the block it points at.
  collect_fragments(doc.blocks, st.referenced);
  std::string out = st.blocks(doc.blocks, options.columns_or_default());
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::optional<std::string_view> AsciidocWriter::default_template() const {
  return brenk_template::default_template(brenk_template::DefaultTemplate::Asciidoc);
}

}  // namespace brenk_writers::asciidoc
