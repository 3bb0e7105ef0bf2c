// The `json` reader: the document tree's own JSON form.
#include "readers/json/json.hpp"

#include "ast/codec/de.hpp"

namespace brenk_readers::json {

brenk_ast::ast::Document JsonReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  return brenk_ast::codec::from_json(text);
}

}  // namespace brenk_readers::json
