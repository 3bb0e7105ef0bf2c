// Placeholder until the template engine lands: the body stands alone.
#include "pipeline/standalone.hpp"

namespace brenk::standalone {

void merge_metadata(brenk_ast::ast::Document& doc, const brenk_ast::ast::MetaMap& metadata) {
  // Indexing with the key adds a missing entry and overwrites an existing one; entries under other
  // keys stay.
  for (const auto& [k, v] : metadata) doc.meta[k] = v;
}

std::optional<brenk_core::Slot> body_slot(std::string_view) { return std::nullopt; }

std::string make_standalone(const brenk_core::Writer& writer, const brenk_core::WriterOptions& options,
                            std::string body, const brenk_ast::ast::Document& doc, TocSource,
                            std::string_view) {
  // The writer is asked first: a document of its own replaces the body, otherwise the body is
  // returned unchanged.
  if (auto own = writer.standalone_document(doc, options)) return *own;
  return body;
}

}  // namespace brenk::standalone
