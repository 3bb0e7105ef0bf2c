// Wrapping a rendered body into a whole document with a template.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "core/writer.hpp"

namespace brenk::standalone {

// The table of contents handed over by the pipeline: not built, or built (possibly empty).
struct TocSource {
  bool built = false;
  std::optional<brenk_ast::ast::Block> toc;
};

// Option metadata replaces document entries of the same key.
void merge_metadata(brenk_ast::ast::Document& doc, const brenk_ast::ast::MetaMap& metadata);

// Where the body variable stands in a template text; nullopt when it cannot be told.
std::optional<brenk_core::Slot> body_slot(std::string_view template_text);

// The standalone document: the writer's own, or the body placed into the template.
std::string make_standalone(const brenk_core::Writer& writer, const brenk_core::WriterOptions& options,
                            std::string body, const brenk_ast::ast::Document& doc, TocSource toc,
                            std::string_view format);

}  // namespace brenk::standalone
