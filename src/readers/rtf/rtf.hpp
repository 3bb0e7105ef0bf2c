// The RTF reader: Rich Text Format bytes to a document and the pictures it holds.
#pragma once

#include "core/reader.hpp"

namespace brenk_readers::rtf {

class RtfReader final : public brenk_core::BytesReader {
 public:
  brenk_ast::ast::Document read(brenk_core::Bytes input, const brenk_core::ReaderOptions& options) const override;
  brenk_core::DocumentWithMedia read_media(brenk_core::Bytes input,
                                           const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::rtf
