// The `json` reader and writer: the document tree's own JSON form.
#include "ast/codec/json.hpp"

#include "ast/codec/de.hpp"
#include "ast/codec/ser.hpp"

namespace brenk_ast::codec {

ast::Document JsonReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  return from_json(text);
}

std::string JsonWriter::render_document(const ast::Document& doc,
                                        const brenk_core::WriterOptions&) const {
  return to_json(doc);
}

}  // namespace brenk_ast::codec
