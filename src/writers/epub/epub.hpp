// The EPUB writers ("epub" and "epub3": EPUB 3; "epub2": EPUB 2): the whole book as one ZIP archive.
#pragma once

#include <cstdint>
#include <vector>

#include "core/writer.hpp"

namespace brenk_writers::epub {

enum class EpubVersion : std::uint8_t { Epub2, Epub3 };

// The archive of the book. Fails only with the container error (a refused subdirectory or a
// ZIP limit).
std::vector<std::uint8_t> write_epub(EpubVersion version, const brenk_ast::ast::Document& doc,
                                     const brenk_core::WriterOptions& options);
// The same for a document the caller is done with: its blocks are reworked where they are
// instead of in a copy.
std::vector<std::uint8_t> write_epub(EpubVersion version, brenk_ast::ast::Document&& doc,
                                     const brenk_core::WriterOptions& options);

template <EpubVersion V>
class EpubWriter : public brenk_core::BytesWriter {
 public:
  std::vector<std::uint8_t> render_document(const brenk_ast::ast::Document& doc,
                                            const brenk_core::WriterOptions& options) const override {
    return write_epub(V, doc, options);
  }
  std::vector<std::uint8_t> write_taking(brenk_ast::ast::Document&& doc,
                                         const brenk_core::WriterOptions& options) const override;
};

using Epub2Writer = EpubWriter<EpubVersion::Epub2>;
using Epub3Writer = EpubWriter<EpubVersion::Epub3>;

}  // namespace brenk_writers::epub
