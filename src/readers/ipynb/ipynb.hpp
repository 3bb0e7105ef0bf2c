// The Jupyter notebook reader: notebook format 4 and later, as JSON text.
#pragma once

#include "core/reader.hpp"

namespace brenk_readers::ipynb {

class IpynbReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
  // The document and the attachments and output images of the notebook.
  brenk_core::DocumentWithMedia read_media(std::string_view text,
                                           const brenk_core::ReaderOptions& options) const override;
};

}  // namespace brenk_readers::ipynb
