// The `json` reader and writer: the document tree's own JSON form.
#include "ast/codec/json.hpp"

#include "ast/codec/de.hpp"
#include "ast/codec/ser.hpp"

namespace brenk_ast::codec {

ast::Document JsonReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  return from_json(text);
}

std::string JsonWriter::render_document(const ast::Document& doc,
                                        const brenk_core::WriterOptions& options) const {
  // The JSON of a document read from lightweight markup runs about four times the input.
  std::string out;
  out.reserve(options.output_room(9));
  ser::write_document(doc, out);
  return out;
}

}  // namespace brenk_ast::codec
