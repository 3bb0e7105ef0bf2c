// The HTML reader: pages (and EPUB chapters) read into the document tree.
#pragma once

#include <string>
#include <string_view>

#include "core/reader.hpp"

namespace brenk_readers::html {

class HtmlReader final : public brenk_core::Reader {
 public:
  brenk_ast::ast::Document read(std::string_view text,
                                const brenk_core::ReaderOptions& options) const override;
};

// A chapter's document, whether any link or image was made in it (see read_chapter), and whether
// any element had an attribute that gives an identifier or an EPUB role (`id`, `name`,
// `epub:type`, `data-epub:type`): without one, no block or inline of the document has an
// identifier (unless made by auto_identifiers) or an `epub:type` attribute.
struct Chapter {
  brenk_ast::ast::Document doc;
  bool has_targets = false;
  bool has_id_or_role = false;
};

// read(), except that a "doc-noteref" link to an id that no endnote carries stays a link: an
// EPUB chapter's footnotes are resolved by the EPUB reader. With `rewritten`, has_targets says
// whether a link or image target passes it: the targets the caller would rewrite.
Chapter read_chapter(std::string_view text, const brenk_core::ReaderOptions& options,
                     bool (*rewritten)(std::string_view url) = nullptr);

// The text without a byte order mark and with every line end a single LF. Returns the input
// itself when nothing changes (storage is then left empty).
std::string_view normalize(std::string_view text, std::string& storage);

}  // namespace brenk_readers::html
