// The Typst writer ("typst"): Typst markup with formulas as Typst math.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/writer.hpp"

namespace brenk_writers::typst {

class TypstWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool body_ends_with_newline() const override { return true; }
  bool toc_in_template() const override { return true; }
  bool numbering_in_template() const override { return true; }
  // "lang" and "region" are written inside Typst strings; Typst takes a language tag's
  // region apart ("en-US" gives lang "en" and region "US").
  bool is_attribute_variable(std::string_view name) const override;
  std::string escape_attribute(std::string rendered) const override;
  bool splits_language() const override { return true; }
};

}  // namespace brenk_writers::typst
