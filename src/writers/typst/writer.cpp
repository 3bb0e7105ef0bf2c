// The Typst writer: the document's blocks rendered by one State.
#include "writers/typst/typst.hpp"

#include "writers/typst/state.hpp"

namespace brenk_writers::typst {

std::string TypstWriter::render_document(const brenk_ast::ast::Document& doc,
                                         const brenk_core::WriterOptions& options) const {
  detail::State state(options.has(brenk_core::Extension::smart), options.wrap, options.columns_or_default());
  state.blocks(doc.blocks);
  return state.take();
}

}  // namespace brenk_writers::typst
