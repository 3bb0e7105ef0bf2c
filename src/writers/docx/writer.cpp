// The DOCX writer: the package, entry by entry, in its fixed order.
#include <span>

#include "core/container/zip.hpp"
#include "highlight/style.hpp"
#include "writers/docx/docx.hpp"
#include "writers/docx/document/body.hpp"
#include "writers/docx/metadata.hpp"
#include "writers/docx/notes.hpp"
#include "writers/docx/styles.hpp"

namespace brenk_writers::docx {

namespace zip = brenk_core::container::zip;

std::vector<std::uint8_t> DocxWriter::render_document(const brenk_ast::ast::Document& doc,
                                                      const brenk_core::WriterOptions& options) const {
  // A reference document is outside input: read with the archive reader's bounds, and a bad one
  // fails before anything is rendered.
  std::optional<ReferenceEntries> reference;
  if (options.docx.reference_doc) reference = zip::read(std::span<const std::uint8_t>(*options.docx.reference_doc));

  auto* highlighter = options.highlight.highlighter.get();
  DocumentParts parts = document_xml(doc.blocks, doc.meta, options.media,
                                     options.has(brenk_core::Extension::empty_paragraphs),
                                     options.has(brenk_core::Extension::native_numbering), highlighter,
                                     options.toc ? std::optional<std::uint32_t>(options.toc_depth_or_default())
                                                 : std::nullopt,
                                     // about four and a half times a lightweight markup input
                                     options.output_room(9));

  // The document is the package's bulk: it is compressed first and its text let go, so that
  // the parts written before it in the archive are not built beside it.
  zip::ZipArchive archive;
  const zip::ZipArchive::Packed document = archive.pack("word/document.xml", parts.document);
  std::string().swap(parts.document);
  archive.deflate("[Content_Types].xml", package::content_types(parts.media));
  archive.deflate("_rels/.rels", package::root_rels());
  archive.deflate("word/_rels/document.xml.rels", package::document_rels(parts.media, parts.hyperlinks));
  archive.deflate("word/_rels/footnotes.xml.rels", package::footnotes_rels(parts.hyperlinks));
  archive.add("word/document.xml", document);
  archive.deflate("word/footnotes.xml", notes::footnotes_xml(std::move(parts.footnotes)));
  archive.deflate("word/comments.xml", notes::comments_xml(std::move(parts.comments)));
  archive.deflate("word/numbering.xml", numbering::numbering_xml(parts.lists));
  for (const auto& m : parts.media) archive.store("word/media/" + m.file_name, std::span<const std::uint8_t>(m.bytes));

  std::string styles_text;
  if (highlighter && options.highlight.theme) styles_text = styles::styles_with_highlighting(*options.highlight.theme);
  else styles_text = std::string(styles::kBuiltinStyles);
  styling(archive, reference, "word/styles.xml", styles_text);
  styling(archive, reference, "word/settings.xml", styles::kBuiltinSettings);
  styling(archive, reference, "word/webSettings.xml", styles::kBuiltinWebSettings);
  styling(archive, reference, "word/fontTable.xml", styles::kBuiltinFontTable);
  styling(archive, reference, "word/theme/theme1.xml", styles::kBuiltinTheme);

  archive.deflate("docProps/core.xml", metadata::core_xml(doc.meta, options.timestamp.value_or(1)));
  archive.deflate("docProps/app.xml", metadata::app_xml());
  archive.deflate("docProps/custom.xml", metadata::custom_xml(doc.meta));
  return archive.finish();
}

}  // namespace brenk_writers::docx
