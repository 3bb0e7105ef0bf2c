// Stand-in until the JSON codec lands.
#include "ast/codec/json.hpp"
#include "core/error.hpp"

namespace brenk_ast::codec {
// Makes both JSON entry points throw the format-not-enabled error for "json", whatever they are
// given, so no document is read or written.
brenk_ast::ast::Document JsonReader::read(std::string_view, const brenk_core::ReaderOptions&) const {
  throw brenk_core::Error::format_not_enabled("json");
}
std::string JsonWriter::render_document(const brenk_ast::ast::Document&, const brenk_core::WriterOptions&) const {
  throw brenk_core::Error::format_not_enabled("json");
}
}  // namespace brenk_ast::codec
