// The `json` writer: the document tree's own JSON form.
#include "writers/json/json.hpp"

#include "ast/codec/ser.hpp"
#include "ast/own_ranges.hpp"

namespace brenk_writers::json {

std::string JsonWriter::render_document(const brenk_ast::ast::Document& doc,
                                        const brenk_core::WriterOptions& options) const {
  // The JSON of a document read from lightweight markup runs about four times the input.
  std::string out;
  out.reserve(options.output_room(9));
  brenk_ast::ast::own_ranges::advise_large_pages(out.data(), out.capacity());
  brenk_ast::codec::ser::write_document(doc, out);
  return out;
}

}  // namespace brenk_writers::json
