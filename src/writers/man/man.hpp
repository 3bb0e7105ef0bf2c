// The man writer ("man"): manual pages in roff with the man macros.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::man {

class ManWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  // One unwrapped line without sentence breaks: values stand inside the quoted arguments of
  // the .TH request.
  std::string render_meta_inlines(const brenk_ast::ast::Inlines& inlines,
                                  const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool separate_meta_json() const override { return true; }
};

}  // namespace brenk_writers::man
