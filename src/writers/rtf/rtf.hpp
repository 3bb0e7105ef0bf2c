// The RTF writer ("rtf").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::rtf {

// Keeps no state of its own: both render methods are const and build a new State per call, so
// indentation, list depth or a pending marker can't carry over between calls.
class RtfWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                  const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
};

}  // namespace brenk_writers::rtf
