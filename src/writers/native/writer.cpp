// The `native` writer: the body as one list of blocks, the standalone form as a Roruzu value.
#include "writers/native/native.hpp"

#include "core/budget.hpp"
#include "writers/native/doc.hpp"

namespace brenk_writers::native {

namespace ast = brenk_ast::ast;

std::string NativeWriter::render_document(const ast::Document& doc,
                                          const brenk_core::WriterOptions& options) const {
  // The native form of a document read from lightweight markup runs about four times the input.
  return print_blocks(doc.blocks, options.output_room(9));
}

std::optional<std::string> NativeWriter::standalone_document(const ast::Document& doc,
                                                             const brenk_core::WriterOptions&) const {
  // Deep nesting makes the layout's indentation grow with depth; the budget bounds it here as
  // in the body, also when the caller runs no budget of its own.
  return brenk_core::budget::scope(doc, [&] {
    std::string out = print(standalone_doc(doc));
    out.push_back('\n');
    return out;
  });
}

}  // namespace brenk_writers::native
