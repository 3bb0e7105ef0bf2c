/*
 * Gives text and bytes readers one way to return a document together with its media.
 */
#include "core/reader.hpp"

#include "base/error.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_core {

DocumentWithMedia Reader::read_media(std::string_view text, const ReaderOptions& options) const {
  return {read(text, options), MediaBag{}};
}

DocumentWithMedia AnyReader::read_media(Bytes input, const ReaderOptions& options) const {
  if (auto* text = std::get_if<std::unique_ptr<Reader>>(&reader)) {
    std::string_view s(reinterpret_cast<const char*>(input.data()), input.size());
    // The check must come before the call, because Reader takes its text as already valid UTF-8; a
    // bad sequence ends in an exception.
    if (auto err = brenk_base::utf8::validate(s)) throw brenk_base::Error::invalid_utf8(*err);
    return (*text)->read_media(s, options);
  }
  return std::get<std::unique_ptr<BytesReader>>(reader)->read_media(input, options);
}

}  // namespace brenk_core
