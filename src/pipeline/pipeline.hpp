// The road of one conversion: read, then render on a large stack.
#pragma once

#include <string_view>

#include "core/options.hpp"
#include "core/reader.hpp"
#include "core/writer.hpp"

namespace brenk {

// Throws brenk_base::Error.
brenk_core::Output convert(std::string_view from_spec, std::string_view to_spec, brenk_core::Bytes input,
                           const brenk_core::ReaderOptions& reader_options,
                           const brenk_core::WriterOptions& writer_options);
// As above; `after_read` runs once the document is read and the input is no longer needed, so
// that a caller can release a temporary form of it before the document is written.
brenk_core::Output convert(std::string_view from_spec, std::string_view to_spec, brenk_core::Bytes input,
                           const brenk_core::ReaderOptions& reader_options,
                           const brenk_core::WriterOptions& writer_options, void (*after_read)(void*),
                           void* context);

// What a caller may do at two points of a conversion: `after_read` once the document is read and
// the input is no longer needed (a temporary form of it can go before the document is written);
// `after_write` once the output is made, while the document is still held.
struct ConvertHooks {
  void (*after_read)(void* context) = nullptr;
  void (*after_write)(const brenk_core::Output& out, void* context) = nullptr;
  void* context = nullptr;
};
brenk_core::Output convert(std::string_view from_spec, std::string_view to_spec, brenk_core::Bytes input,
                           const brenk_core::ReaderOptions& reader_options,
                           const brenk_core::WriterOptions& writer_options, const ConvertHooks& hooks);

// Throws the binary-format error when the input format names a reader of packages (DOCX, ODT,
// EPUB): for a caller that holds the input as text, which such a reader cannot take. A format
// spec that does not parse throws as convert() would.
void require_text_reader(std::string_view from_spec);

brenk_core::DocumentWithMedia read_document(std::string_view from_spec, brenk_core::Bytes input,
                                            const brenk_core::ReaderOptions& options);

// With `untrusted`, an HTML writer gets the document without what could run as script.
brenk_core::Output render_body(std::string_view to_spec, brenk_ast::ast::Document doc,
                               brenk_core::MediaBag media, const brenk_core::WriterOptions& options,
                               bool untrusted = false, std::size_t input_size = 0,
                               const ConvertHooks* hooks = nullptr);

}  // namespace brenk
