#include "readers/rtf/rtf.hpp"

#include "base/unicode/utf8.hpp"
#include "readers/rtf/parser.hpp"

namespace brenk_readers::rtf {

brenk_core::DocumentWithMedia RtfReader::read_media(brenk_core::Bytes input, const brenk_core::ReaderOptions&) const {
  std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  bool utf8 = !brenk_base::utf8::validate(text).has_value();
  Parser parser(text, utf8);
  parser.process();
  return parser.finish();
}

brenk_ast::ast::Document RtfReader::read(brenk_core::Bytes input, const brenk_core::ReaderOptions& options) const {
  return read_media(input, options).first;
}

}  // namespace brenk_readers::rtf
