// write_odt: the title block, table of contents and body, then the package in its fixed order.
#include "core/container/xml.hpp"
#include "core/container/zip.hpp"
#include "writers/odt/builder.hpp"
#include "writers/odt/meta.hpp"
#include "writers/odt/odt.hpp"
#include "writers/odt/styles.hpp"

namespace brenk_writers::odt {

namespace zip = brenk_core::container::zip;

namespace writer_detail {

// Writes the rules for building the index, not its entries. depth is the deepest heading level the
// index takes in.
void table_of_contents(std::string& body, std::uint32_t depth) {
  body += "<text:table-of-content text:name=\"Table of Contents1\"><text:table-of-content-source text:outline-level=\"" +
          std::to_string(depth) +
          "\"><text:index-title-template text:style-name=\"Contents_20_Heading\"></text:index-title-template>";
  // All ten levels get a template, whatever the depth. Each names a Contents_20_n style, which
  // styles_xml defines for the same range 1 to 10, so the two loops must stay in step.
  for (int l = 1; l <= 10; ++l) {
    std::string k = std::to_string(l);
    body += "<text:table-of-content-entry-template text:outline-level=\"" + k + "\" text:style-name=\"Contents_20_" + k +
            "\"><text:index-entry-link-start text:style-name=\"Internet_20_link\" /><text:index-entry-chapter />"
            "<text:index-entry-text /><text:index-entry-link-end /><text:index-entry-tab-stop style:type=\"right\" "
            "style:leader-char=\".\" /><text:index-entry-link-start text:style-name=\"Internet_20_link\" />"
            "<text:index-entry-page-number /><text:index-entry-link-end /></text:table-of-content-entry-template>";
  }
  body += "</text:table-of-content-source></text:table-of-content>";
}

}  // namespace writer_detail

using namespace writer_detail;

// The body is rendered first because rendering is what collects the styles, images and formulas
// that the other parts list. Only then can the head of content.xml, the manifest and the archive
// be written.
std::vector<std::uint8_t> write_odt(const ast::Document& doc, const brenk_core::WriterOptions& options) {
  Builder b(options);
  // content.xml from lightweight markup runs under three times the input; the head that goes
  // before the body is known only once the body is written, and is put in front of it in place.
  b.body.reserve(options.output_room(6));
  const ast::MetaMap& metadata = doc.meta;
  if (auto t = meta::meta_inlines(metadata, "title")) b.paragraph("Title", *t);
  if (auto t = meta::meta_inlines(metadata, "subtitle")) b.paragraph("Subtitle", *t);
  for (const auto& a : meta::meta_authors(metadata)) b.paragraph("Author", a);
  if (auto t = meta::meta_inlines(metadata, "date")) b.paragraph("Date", *t);
  if (auto it = metadata.find("abstract"); it != metadata.end())
    for (const auto& para : meta::abstract_paragraphs(it->second)) b.paragraph("Abstract", para);
  // Stands after the title block and before the first block of the text.
  if (options.toc) table_of_contents(b.body, options.toc_depth_or_default());
  // The null pointer means that no paragraph style is imposed from outside; table cells pass one
  // instead.
  for (const auto& block : doc.blocks) b.render_block(block, nullptr);

  std::string content;
  content += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
  content += meta::kNamespaces;
  content += " office:version=\"1.3\"><office:scripts /><office:font-face-decls>";
  content += kFontCourier;
  content += "</office:font-face-decls><office:automatic-styles>";
  // Styles are numbered from 1 by their place in the vector, so the order the Builder left them in
  // must not change before this point.
  for (std::size_t i = 0; i < b.text_styles.size(); ++i) push_text_style(content, i + 1, b.text_styles[i]);
  for (std::size_t i = 0; i < b.paragraph_styles.size(); ++i)
    push_paragraph_key_style(content, i + 1, b.paragraph_styles[i]);
  // All tables share these two cell styles, which table_rows names in each cell it writes.
  if (b.table_count != 0)
    content += "<style:style style:name=\"TableHeaderRowCell\" style:family=\"table-cell\"><style:table-cell-properties "
               "fo:border=\"none\" /></style:style><style:style style:name=\"TableRowCell\" style:family=\"table-cell\">"
               "<style:table-cell-properties fo:border=\"none\" /></style:style>";
  content += b.table_styles;
  content += b.list_styles;
  if (!b.formulas.empty()) content += kFormulaFrameStyles;
  content += "</office:automatic-styles><office:body><office:text>";
  // Shifts the body within its own buffer, so that a large document does not need a second one.
  // b.body is moved from right after this, while b.images and b.formulas are still needed below.
  b.body.insert(0, content);
  b.body += "</office:text></office:body></office:document-content>";
  content = std::move(b.body);

  std::string styles = styles_xml(document_language(metadata));
  // Without a timestamp the fixed value 1 is passed; no clock is read here.
  std::string meta_part = meta::meta_xml(metadata, options.timestamp.value_or(1));
  // The manifest gets the same image and formula lists that the loops below store, so what it
  // declares can match what the archive holds.
  std::string manifest = meta::manifest_xml(b.images, b.formulas);

  zip::ZipArchive archive;
  // ODF wants this entry first and uncompressed, so that programs can recognise the file type from
  // its first bytes. Keep it ahead of the others.
  archive.store("mimetype", std::string_view("application/vnd.oasis.opendocument.text"));
  archive.deflate("content.xml", content);
  archive.deflate("styles.xml", styles);
  archive.deflate("meta.xml", meta_part);
  archive.deflate("manifest.rdf", meta::kMetadataManifest);
  archive.deflate("META-INF/manifest.xml", manifest);
  // Stored without deflating: common picture formats are compressed already.
  for (const auto& img : b.images) archive.store("Pictures/" + img.name, zip::ByteSpan(img.bytes));
  // Each formula is a small document in a folder of its own, named after its number.
  for (const auto& f : b.formulas) {
    std::string n = std::to_string(f.number);
    archive.deflate("Formula-" + n + "/content.xml", meta::formula_content_xml(f.mathml));
    archive.deflate("Formula-" + n + "/settings.xml", meta::formula_settings_xml(f.inline_math));
  }
  return archive.finish();
}

}  // namespace brenk_writers::odt
