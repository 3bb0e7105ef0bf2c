// The native form of the document tree: the `native` reader and writer.
#pragma once

#include "core/reader.hpp"
#include "core/writer.hpp"

namespace brenk_ast::codec {

// Declares the classes that offer the native form through the core Reader and Writer interfaces.
class NativeReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text, const brenk_core::ReaderOptions& options) const override;
};

class NativeWriter final : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  // The result is optional, so a caller has to be ready for no string, unlike with
  // render_document.
  std::optional<std::string> standalone_document(const brenk_ast::ast::Document& doc,
                                                 const brenk_core::WriterOptions& options) const override;
};

}  // namespace brenk_ast::codec
