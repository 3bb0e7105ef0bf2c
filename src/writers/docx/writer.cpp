// The DOCX writer: the package, entry by entry, in its fixed order.
#include <exception>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/container/zip.hpp"
#include "highlight/style.hpp"
#include "writers/docx/docx.hpp"
#include "writers/docx/document/body.hpp"
#include "writers/docx/metadata.hpp"
#include "writers/docx/notes.hpp"
#include "writers/docx/styles.hpp"

namespace brenk_writers::docx {

namespace zip = brenk_core::container::zip;

namespace {

// word/document.xml deflated on a thread of its own. Each deflate stands alone, so the bytes are
// those of deflating it in its turn; where no thread can be started it is deflated at once, here.
// A failure of the deflate is kept and thrown by wait(), on the thread that waits.
class DocumentPacker {
 public:
  explicit DocumentPacker(std::string text) : text_(std::move(text)) {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      run();
    }
  }
  ~DocumentPacker() {
    if (worker_.joinable()) worker_.join();
  }
  DocumentPacker(const DocumentPacker&) = delete;
  DocumentPacker& operator=(const DocumentPacker&) = delete;

  // The packed document, once the deflate is done.
  const zip::ZipArchive::Packed& wait() {
    if (worker_.joinable()) worker_.join();
    if (error_) std::rethrow_exception(error_);
    return packed_;
  }

 private:
  void run() noexcept {
    try {
      packed_ = zip::ZipArchive::pack_alone(
          "word/document.xml",
          std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()));
    } catch (...) {
      error_ = std::current_exception();
    }
    std::string().swap(text_);  // let go of the text as soon as it is packed
  }

  std::string text_;
  zip::ZipArchive::Packed packed_;
  std::exception_ptr error_;
  std::thread worker_;
};

}  // namespace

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

  // The document is the package's bulk: it is deflated on a thread of its own while the other
  // parts are built and deflated here, and added in its place once both are done.
  zip::ZipArchive archive;
  DocumentPacker document(std::move(parts.document));
  std::vector<std::pair<std::string_view, zip::ZipArchive::Packed>> later;
  try {
    archive.deflate("[Content_Types].xml", package::content_types(parts.media));
    archive.deflate("_rels/.rels", package::root_rels());
    archive.deflate("word/_rels/document.xml.rels", package::document_rels(parts.media, parts.hyperlinks));
    archive.deflate("word/_rels/footnotes.xml.rels", package::footnotes_rels(parts.hyperlinks));
    later.reserve(11);
    later.emplace_back("word/footnotes.xml",
                       archive.pack("word/footnotes.xml", notes::footnotes_xml(std::move(parts.footnotes))));
    later.emplace_back("word/comments.xml",
                       archive.pack("word/comments.xml", notes::comments_xml(std::move(parts.comments))));
    later.emplace_back("word/numbering.xml",
                       archive.pack("word/numbering.xml", numbering::numbering_xml(parts.lists)));
    std::string styles_text;
    if (highlighter && options.highlight.theme) styles_text = styles::styles_with_highlighting(*options.highlight.theme);
    else styles_text = std::string(styles::kBuiltinStyles);
    auto style_part = [&](std::string_view name, std::string_view builtin) {
      later.emplace_back(name, styling(archive, reference, name, builtin));
    };
    style_part("word/styles.xml", styles_text);
    style_part("word/settings.xml", styles::kBuiltinSettings);
    style_part("word/webSettings.xml", styles::kBuiltinWebSettings);
    style_part("word/fontTable.xml", styles::kBuiltinFontTable);
    style_part("word/theme/theme1.xml", styles::kBuiltinTheme);
    later.emplace_back("docProps/core.xml",
                       archive.pack("docProps/core.xml", metadata::core_xml(doc.meta, options.timestamp.value_or(1))));
    later.emplace_back("docProps/app.xml", archive.pack("docProps/app.xml", metadata::app_xml()));
    later.emplace_back("docProps/custom.xml", archive.pack("docProps/custom.xml", metadata::custom_xml(doc.meta)));
  } catch (...) {
    // The document was deflated first: its failure is the one a conversion meets.
    document.wait();
    throw;
  }
  archive.add("word/document.xml", document.wait());
  for (std::size_t i = 0; i < 3; ++i) archive.add(later[i].first, later[i].second);
  for (const auto& m : parts.media) archive.store("word/media/" + m.file_name, std::span<const std::uint8_t>(m.bytes));
  for (std::size_t i = 3; i < later.size(); ++i) archive.add(later[i].first, later[i].second);
  return archive.finish();
}

}  // namespace brenk_writers::docx
