/*
 * Turns a format name into a newly made reader or writer. Two constant tables, one for input and
 * one for output, pair each name with a function that builds the object, and a binary search picks
 * the row. The wrapper returned also records whether the object works on text or on bytes, which
 * the conversion code later tests to choose its path. Nothing is cached, so each successful lookup
 * builds a new object that the caller owns.
 */
#include "pipeline/registry.hpp"

#include <algorithm>
#include <array>

#include "base/error.hpp"
// Each format's public header; a row below names its reader or writer.
#include "readers/commonmark/reader.hpp"
#include "readers/csv/csv.hpp"
#include "readers/docx/docx.hpp"
#include "readers/odt/odt.hpp"
#include "readers/dokuwiki/dokuwiki.hpp"
#include "readers/epub/epub.hpp"
#include "readers/html/html.hpp"
#include "readers/json/json.hpp"
#include "readers/native/native.hpp"
#include "readers/docbook/docbook.hpp"
#include "readers/opml/opml.hpp"
#include "readers/ipynb/ipynb.hpp"
#include "readers/jira/jira.hpp"
#include "readers/org/org.hpp"
#include "readers/typst/typst.hpp"
#include "readers/latex/latex.hpp"
#include "readers/man/man.hpp"
#include "readers/mediawiki/mediawiki.hpp"
#include "readers/rst/reader.hpp"
#include "writers/asciidoc/asciidoc.hpp"
#include "writers/beamer/beamer.hpp"
#include "writers/typst/typst.hpp"
#include "writers/docbook/docbook.hpp"
#include "writers/docx/docx.hpp"
#include "writers/dokuwiki/dokuwiki.hpp"
#include "writers/epub/epub.hpp"
#include "writers/odt/odt.hpp"
#include "writers/html/html.hpp"
#include "writers/jira/jira.hpp"
#include "writers/json/json.hpp"
#include "writers/native/native.hpp"
#include "writers/latex/latex.hpp"
#include "writers/man/man.hpp"
#include "writers/mediawiki/mediawiki.hpp"
#include "writers/markdown/markdown.hpp"
#include "writers/ipynb/ipynb.hpp"
#include "writers/opml/opml.hpp"
#include "writers/plain/plain.hpp"
#include "writers/org/org.hpp"
#include "writers/revealjs/revealjs.hpp"
#include "writers/rst/rst.hpp"
#include "readers/rtf/rtf.hpp"
#include "writers/rtf/rtf.hpp"

namespace brenk::registry {

namespace {

using brenk_core::AnyReader;
using brenk_core::AnyWriter;
using brenk_base::Error;

// Stands in a table row as a plain function pointer, so the reader is built only when its row is
// picked. R must be default-constructible: what differs from one conversion to the next has to
// reach the reader through its options.
template <class R>
AnyReader text_reader() { return AnyReader{std::make_unique<R>()}; }
// The pointer is converted to the BytesReader base before it goes into the wrapper, so the wrapper
// holds exactly the alternative that require_text_reader tests for.
template <class R>
AnyReader bytes_reader() { return AnyReader{std::unique_ptr<brenk_core::BytesReader>(std::make_unique<R>())}; }
template <class W>
AnyWriter text_writer() { return AnyWriter{std::unique_ptr<brenk_core::Writer>(std::make_unique<W>())}; }
// Choosing this helper rather than text_writer decides the road in render_output: a bytes writer
// takes the whole document and returns the finished output, while a text writer gives a body that
// may still go through the page template.
template <class W>
AnyWriter bytes_writer() { return AnyWriter{std::unique_ptr<brenk_core::BytesWriter>(std::make_unique<W>())}; }

// Several names may share one reader type. The maker is not told which name was asked for, so gfm
// and markdown build the same CommonmarkReader and differ only by the extensions and options that
// read_document passes.
struct ReaderRow {
  std::string_view name;
  AnyReader (*make)();  // null: known, not built yet
};
// Input and output names are separate sets: html5 and epub3 have a writer row but no reader row,
// csv and tsv the reverse.
struct WriterRow {
  std::string_view name;
  AnyWriter (*make)();
};

// Sorted by name.
constexpr std::array<ReaderRow, 28> kReaders{{
    {"commonmark", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"commonmark_x", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"csv", &text_reader<brenk_readers::csv::CsvReader>},
    {"docbook", &text_reader<brenk_readers::docbook::DocbookReader>},
    {"docx", &bytes_reader<brenk_readers::docx::DocxReader>},
    {"dokuwiki", &text_reader<brenk_readers::dokuwiki::DokuwikiReader>},
    {"epub", &bytes_reader<brenk_readers::epub::EpubReader>},
    {"gfm", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"html", &text_reader<brenk_readers::html::HtmlReader>},
    {"ipynb", &text_reader<brenk_readers::ipynb::IpynbReader>},
    {"jira", &text_reader<brenk_readers::jira::JiraReader>},
    {"json", &text_reader<brenk_readers::json::JsonReader>},
    {"latex", &text_reader<brenk_readers::latex::LatexReader>},
    {"man", &text_reader<brenk_readers::man::ManReader>},
    {"markdown", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"markdown_github", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"markdown_mmd", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"markdown_phpextra", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"markdown_strict", &text_reader<brenk_readers::commonmark::CommonmarkReader>},
    {"mediawiki", &text_reader<brenk_readers::mediawiki::MediawikiReader>},
    {"native", &text_reader<brenk_readers::native::NativeReader>},
    {"odt", &bytes_reader<brenk_readers::odt::OdtReader>},
    {"opml", &text_reader<brenk_readers::opml::OpmlReader>},
    {"org", &text_reader<brenk_readers::org::OrgReader>},
    {"rst", &text_reader<brenk_readers::rst::RstReader>},
    {"rtf", &bytes_reader<brenk_readers::rtf::RtfReader>},
    {"tsv", &text_reader<brenk_readers::csv::TsvReader>},
    {"typst", &text_reader<brenk_readers::typst::TypstReader>},
}};

// The array size must follow the number of rows. With too many rows the initializer does not
// compile; with too few, the spare rows get empty names, which sort before "typst" and fail the
// order check below. The two directions of a format may also differ in kind: rtf is read as bytes
// but written as text.
constexpr std::array<WriterRow, 35> kWriters{{
    {"asciidoc", &text_writer<brenk_writers::asciidoc::AsciidocWriter>},
    {"beamer", &text_writer<brenk_writers::beamer::BeamerWriter>},
    {"commonmark", &text_writer<brenk_writers::markdown::CommonmarkWriter>},
    {"commonmark_x", &text_writer<brenk_writers::markdown::CommonmarkXWriter>},
    {"docbook", &text_writer<brenk_writers::docbook::DocbookWriter>},
    {"docbook5", &text_writer<brenk_writers::docbook::DocbookWriter>},
    {"docx", &bytes_writer<brenk_writers::docx::DocxWriter>},
    {"dokuwiki", &text_writer<brenk_writers::dokuwiki::DokuwikiWriter>},
    {"epub", &bytes_writer<brenk_writers::epub::Epub3Writer>},
    {"epub2", &bytes_writer<brenk_writers::epub::Epub2Writer>},
    {"epub3", &bytes_writer<brenk_writers::epub::Epub3Writer>},
    {"gfm", &text_writer<brenk_writers::markdown::GfmWriter>},
    {"html", &text_writer<brenk_writers::html::HtmlWriter>},
    {"html4", &text_writer<brenk_writers::html::Html4Writer>},
    {"html5", &text_writer<brenk_writers::html::HtmlWriter>},
    {"ipynb", &text_writer<brenk_writers::ipynb::IpynbWriter>},
    {"jira", &text_writer<brenk_writers::jira::JiraWriter>},
    {"json", &text_writer<brenk_writers::json::JsonWriter>},
    {"latex", &text_writer<brenk_writers::latex::LatexWriter>},
    {"man", &text_writer<brenk_writers::man::ManWriter>},
    {"markdown", &text_writer<brenk_writers::markdown::MarkdownWriter>},
    {"markdown_github", &text_writer<brenk_writers::markdown::MarkdownGithubWriter>},
    {"markdown_mmd", &text_writer<brenk_writers::markdown::MarkdownMmdWriter>},
    {"markdown_phpextra", &text_writer<brenk_writers::markdown::MarkdownPhpextraWriter>},
    {"markdown_strict", &text_writer<brenk_writers::markdown::MarkdownStrictWriter>},
    {"mediawiki", &text_writer<brenk_writers::mediawiki::MediawikiWriter>},
    {"native", &text_writer<brenk_writers::native::NativeWriter>},
    {"odt", &bytes_writer<brenk_writers::odt::OdtWriter>},
    {"opml", &text_writer<brenk_writers::opml::OpmlWriter>},
    {"org", &text_writer<brenk_writers::org::OrgWriter>},
    {"plain", &text_writer<brenk_writers::plain::PlainWriter>},
    {"revealjs", &text_writer<brenk_writers::revealjs::RevealjsWriter>},
    {"rst", &text_writer<brenk_writers::rst::RstWriter>},
    {"rtf", &text_writer<brenk_writers::rtf::RtfWriter>},
    {"typst", &text_writer<brenk_writers::typst::TypstWriter>},
}};

// The comparison is strict, so two equal names fail as well as two in the wrong order; a duplicate
// would otherwise leave a row that the search can never return.
template <class Row, std::size_t N>
constexpr bool sorted(const std::array<Row, N>& rows) {
  for (std::size_t i = 1; i < N; ++i)
    if (!(rows[i - 1].name < rows[i].name)) return false;
  return true;
}
// Checked at compile time, since a misplaced row would not crash but could make the binary search
// miss names that are in the table.
static_assert(sorted(kReaders), "reader rows must stay sorted");
static_assert(sorted(kWriters), "writer rows must stay sorted");

// The match is exact and case-sensitive; names from a format spec arrive already lower-cased by
// the parser. The pointer returned refers into the constant table and is null when no row matches.
template <class Row, std::size_t N>
const Row* find(const std::array<Row, N>& rows, std::string_view name) {
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [](const Row& r, std::string_view n) { return r.name < n; });
  // Among the readers, "html5" stops at the ipynb row, whose name differs, and "zip" runs past
  // typst to the end. Both give null, and the end test must come first because there is no row to
  // read there.
  return it != rows.end() && it->name == name ? &*it : nullptr;
}

}  // namespace

// Also called by require_text_reader just to learn the kind of reader, so building one should not
// depend on input being at hand.
AnyReader any_reader_for(std::string_view name) {
  const ReaderRow* row = find(kReaders, name);
  if (!row) throw Error::unsupported_format(name);
  // Kept apart from the unknown name above: a row with a null maker says that the format is known
  // but cannot be used, and calling through it would be undefined.
  if (!row->make) throw Error::format_not_enabled(name);
  return row->make();
}

// Follows the same steps as any_reader_for on the writer table, so a name that reads well may
// still throw here, as "csv" does.
AnyWriter any_writer_for(std::string_view name) {
  const WriterRow* row = find(kWriters, name);
  if (!row) throw Error::unsupported_format(name);
  if (!row->make) throw Error::format_not_enabled(name);
  return row->make();
}

}  // namespace brenk::registry
