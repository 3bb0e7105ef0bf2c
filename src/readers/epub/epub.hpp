// The EPUB reader: an EPUB 2 or 3 publication (a ZIP archive) read into one document.
#pragma once

#include "core/reader.hpp"

namespace brenk_readers::epub {

class EpubReader final : public brenk_core::BytesReader {
 public:
  brenk_ast::ast::Document read(brenk_core::Bytes input,
                                const brenk_core::ReaderOptions& options) const override;
  brenk_core::DocumentWithMedia read_media(brenk_core::Bytes input,
                                           const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::epub
