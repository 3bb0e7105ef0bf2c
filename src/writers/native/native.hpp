// The native form of the document tree, written: the `native` writer.
#pragma once

#include "core/writer.hpp"

namespace brenk_writers::native {

class NativeWriter final : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string> standalone_document(const brenk_ast::ast::Document& doc,
                                                 const brenk_core::WriterOptions& options) const override;
};

}  // namespace brenk_writers::native
