// The JSON form of the document tree, written: the `json` writer.
#pragma once

#include "core/writer.hpp"

namespace brenk_writers::json {

class JsonWriter final : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
};

}  // namespace brenk_writers::json
