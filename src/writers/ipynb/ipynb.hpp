// The Jupyter notebook writer ("ipynb"): nbformat 4.5 with code, raw and Markdown cells.
#pragma once

#include <string>

#include "core/writer.hpp"

namespace brenk_writers::ipynb {

class IpynbWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
};

}  // namespace brenk_writers::ipynb
