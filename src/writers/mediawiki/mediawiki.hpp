// The MediaWiki writer ("mediawiki").
#pragma once

#include <string>

#include "core/writer.hpp"

namespace brenk_writers::mediawiki {

// Puts the MediaWiki renderer behind the common Writer interface: render_document returns the
// finished text, and two constant answers describe how this format behaves.
class MediawikiWriter : public brenk_core::Writer {
 public:
  std::string render_document(const brenk_ast::ast::Document& doc,
                              const brenk_core::WriterOptions& options) const override;
  bool body_ends_with_newline() const override { return true; }
  bool toc_link_anchors() const override { return true; }
};

}  // namespace brenk_writers::mediawiki
