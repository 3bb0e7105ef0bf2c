// Wrapping a rendered body into a whole document with a template.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"
#include "core/options.hpp"
#include "core/writer.hpp"

namespace brenk_template::standalone {

// The table of contents prepare() built from the tree before numbering: not built, or built
// (possibly empty).
struct TocSource {
  bool built = false;
  std::optional<brenk_ast::ast::Block> toc;
};

// Option metadata replaces document entries of the same key.
void merge_metadata(brenk_ast::ast::Document& doc, const brenk_ast::ast::MetaMap& metadata);

// Where the body variable stands in a template text; nullopt when it cannot be told (also when
// the text does not parse: rendering reports that).
std::optional<brenk_core::Slot> body_slot(std::string_view template_text);
// The same for the template the standalone step would use: the given one, else the writer's.
std::optional<brenk_core::Slot> body_slot(const brenk_core::Writer& writer,
                                          const brenk_core::WriterOptions& options);

// Before the writer runs. For a standalone document, where its body will stand in the template
// (options.body_slot). For a writer that numbers the sections in the tree, the numbering: the
// table of contents a standalone template receives is built first, from the tree before it, and
// returned.
TocSource prepare(const brenk_core::Writer& writer, brenk_core::WriterOptions& options,
                  brenk_ast::ast::Document& doc, bool standalone);

// The standalone document: the writer's own, or the body placed into the template (the given
// one, else the writer's default; without either the body itself). `format` is the output
// format name, the extension of partial files named without one. Throws brenk_base::Error.
std::string make_standalone(const brenk_core::Writer& writer, const brenk_core::WriterOptions& options,
                            std::string body, const brenk_ast::ast::Document& doc, TocSource toc,
                            std::string_view format);

// Reads the partial `name` from `dir`: only a regular file holding UTF-8 text counts.
std::optional<std::string> load_partial(const std::optional<std::string>& dir, std::string_view name,
                                        std::string_view format);

}  // namespace brenk_template::standalone
