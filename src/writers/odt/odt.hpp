// The ODT writer ("odt"): an OpenDocument text package as one ZIP archive.
#pragma once

#include <cstdint>
#include <vector>

#include "core/writer.hpp"

namespace brenk_writers::odt {

// The archive of the document. Fails only with the container error of the ZIP writer.
std::vector<std::uint8_t> write_odt(const brenk_ast::ast::Document& doc, const brenk_core::WriterOptions& options);

class OdtWriter : public brenk_core::BytesWriter {
 public:
  std::vector<std::uint8_t> render_document(const brenk_ast::ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const override {
    return write_odt(doc, options);
  }
};

}  // namespace brenk_writers::odt
