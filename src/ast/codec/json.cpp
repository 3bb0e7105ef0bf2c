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
  // The JSON of a document read from lightweight markup runs about four times the input: room
  // made once spares the copies of a growing buffer, and the peak of one growth step (a large
  // buffer's pages that stay unused are never touched).
  std::string out;
  const std::size_t n = options.input_size;
  if (n && n < (std::size_t{1} << 36)) out.reserve(4 * n + n / 2 + 4096);
  ser::write_document(doc, out);
  return out;
}

}  // namespace brenk_ast::codec
