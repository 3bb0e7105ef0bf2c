// The DOCX writer ("docx"): a Word document as the bytes of one ZIP package.
#pragma once

#include <cstdint>
#include <vector>

#include "core/writer.hpp"

namespace brenk_writers::docx {

class DocxWriter : public brenk_core::BytesWriter {
 public:
  std::vector<std::uint8_t> render_document(const brenk_ast::ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const override;
};

}  // namespace brenk_writers::docx
