// write_epub: the assembly of the whole book, in the order of the package layout.
#include <array>
#include <cstring>
#include <set>

#include "core/container/xml.hpp"
#include "core/container/zip.hpp"
#include "core/media/sha1.hpp"
#include "base/error.hpp"
#include "core/budget.hpp"
#include "core/sections.hpp"
#include "highlight/theme_output.hpp"
#include "writers/common/image_size.hpp"
#include "writers/epub/epub.hpp"
#include "writers/epub/markup.hpp"
#include "writers/epub/media.hpp"
#include "writers/epub/metadata.hpp"
#include "writers/epub/navigation.hpp"
#include "writers/epub/package.hpp"
#include "writers/epub/pages.hpp"
#include "writers/epub/sections.hpp"
#include "writers/html/html.hpp"
#include "writers/html/render/guard.hpp"

namespace brenk_writers::epub {

namespace ast = brenk_ast::ast;
namespace xml = brenk_core::container::xml;
using brenk_base::Error;

namespace writer_detail {

// The publication directory: trailing '/' removed. A value that could name entries outside
// the extraction folder, or that no reader can resolve, is refused.
std::string publication_directory(const std::optional<std::string>& given) {
  std::string dir = given.value_or("EPUB");
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return dir;
  bool bad = dir.front() == '/';
  for (std::size_t i = 0; i < dir.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(dir[i]);
    if (c == '\\' || c < 0x20 || c == 0x7F) bad = true;
    // U+0080 to U+009F, the C1 controls.
    if (c == 0xC2 && i + 1 < dir.size() && static_cast<unsigned char>(dir[i + 1]) <= 0x9F) bad = true;
  }
  std::size_t start = 0;
  while (!bad) {
    std::size_t slash = dir.find('/', start);
    std::string_view seg = std::string_view(dir).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") bad = true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (bad) throw Error::container("invalid EPUB subdirectory: " + *given);
  return dir;
}

// Seconds since the epoch as YYYY-MM-DDThh:mm:ssZ (proleptic Gregorian, UTC).
std::string timestamp_text(std::int64_t t) {
  std::int64_t days = t / 86400;
  std::int64_t secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  // Civil date from days since 1970-01-01.
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  auto two = [](std::int64_t v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
  };
  std::string year = std::to_string(y < 0 ? -y : y);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  if (y < 0) year.insert(0, 1, '-');
  return year + "-" + two(m) + "-" + two(d) + "T" + two(secs / 3600) + ":" + two(secs / 60 % 60) + ":" +
         two(secs % 60) + "Z";
}

// The date as a W3C date (YYYY, YYYY-MM, YYYY-MM-DD, or a date and time with a zone), the
// separators "/" and "." and one-digit months and days normalised; nullopt when it is none.
std::optional<std::string> w3c_date(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  auto digits = [&](std::size_t from, std::size_t n) {
    if (from + n > text.size()) return false;
    for (std::size_t i = from; i < from + n; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  if (!digits(0, 4)) return std::nullopt;
  std::string out(text.substr(0, 4));
  std::size_t i = 4;
  if (i == text.size()) return out;
  const char sep = text[i];
  if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
  // Month and day: one or two digits each, within their ranges.
  auto part = [&](int low, int high) -> bool {
    if (i >= text.size() || text[i] != sep) return false;
    ++i;
    std::size_t n = digits(i, 2) ? 2 : digits(i, 1) ? 1 : 0;
    if (n == 0) return false;
    int v = 0;
    for (std::size_t k = i; k < i + n; ++k) v = v * 10 + (text[k] - '0');
    if (v < low || v > high) return false;
    out.push_back('-');
    if (v < 10) out.push_back('0');
    out.append(std::to_string(v));
    i += n;
    return true;
  };
  if (!part(1, 12)) return std::nullopt;
  if (i == text.size()) return out;
  if (!part(1, 31)) return std::nullopt;
  if (i == text.size()) return out;
  // A time: kept as written when it has the form W3C dates give it.
  std::string_view rest = text.substr(i);
  if (sep != '-' || rest.size() < 7 || rest[0] != 'T' || !digits(i + 1, 2) || rest[3] != ':' || !digits(i + 4, 2))
    return std::nullopt;
  std::size_t k = i + 6;
  if (k < text.size() && text[k] == ':') {
    if (!digits(k + 1, 2)) return std::nullopt;
    k += 3;
    if (k < text.size() && text[k] == '.') {
      ++k;
      std::size_t f = k;
      while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
      if (k == f) return std::nullopt;
    }
  }
  std::string_view zone = text.substr(k);
  bool zoned = zone == "Z" || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(k + 1, 2) &&
                               zone[3] == ':' && digits(k + 4, 2));
  if (!zoned) return std::nullopt;
  out.append(rest);
  return out;
}

std::string chapter_highlight_css(const std::string& body, const brenk_core::WriterOptions& options) {
  if (!options.highlight.theme || body.find("class=\"sourceCode") == std::string::npos) return {};
  std::string css = brenk_writers::highlight::theme_css(*options.highlight.theme);
  css += '\n';
  return css;
}

// Whether the body holds an element of this name (rendered text is escaped, so only markup
// written by raw HTML or by the renderer matches).
// The body's page holds MathML, scripts or SVG when an element of that name opens in it; one
// pass over the tags finds all three.
std::optional<std::string> chapter_properties(const std::string& body) {
  static constexpr std::array<std::string_view, 3> kNames = {"math", "script", "svg"};
  std::array<bool, 3> found{};
  const char* const end = body.data() + body.size();
  for (const char* p = body.data(); p < end;) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!p) break;
    ++p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    for (std::size_t k = 0; k < kNames.size(); ++k) {
      const std::string_view name = kNames[k];
      if (found[k] || left <= name.size() || std::memcmp(p, name.data(), name.size()) != 0) continue;
      const char c = p[name.size()];
      if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r') found[k] = true;
    }
    if (found[0] && found[1] && found[2]) break;
  }
  std::string props;
  auto add = [&](std::string_view p) {
    if (!props.empty()) props += ' ';
    props += p;
  };
  if (found[0]) add("mathml");
  if (found[1]) add("scripted");
  if (found[2]) add("svg");
  if (props.empty()) return std::nullopt;
  return props;
}

std::string title_page_body(EpubVersion version, const metadata::BookMeta& meta, bool& has_lines) {
  const bool v3 = version == EpubVersion::Epub3;
  std::vector<std::string> lines;
  auto line = [&](std::string_view tag, std::string_view cls, const std::string& content) {
    lines.push_back("  <" + std::string(tag) + " class=\"" + std::string(cls) + "\">" + content + "</" +
                    std::string(tag) + ">");
  };
  if (!meta.title_text.empty()) line("h1", "title", html::render_epub_inlines(meta.title, v3));
  if (meta.subtitle) line("p", "subtitle", html::render_epub_inlines(*meta.subtitle, v3));
  for (const auto& c : meta.creators) line("p", "author", html::render_epub_inlines(c.name, v3));
  if (meta.publisher) line("p", "publisher", xml::escape_text(*meta.publisher));
  if (meta.date) line("p", "date", xml::escape_text(*meta.date));
  if (meta.rights) line("div", "rights", html::render_epub_inlines(*meta.rights, v3));
  has_lines = !lines.empty();
  std::string body;
  if (v3) {
    body = "<section epub:type=\"titlepage\" class=\"titlepage\">\n";
    for (const auto& l : lines) body += l + "\n";
    body += "</section>";
  } else if (lines.empty()) {
    body = "<div class=\"titlepage\"></div>";
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) body += '\n';
      body += lines[i];
    }
  }
  return body;
}

std::string cover_page_body(const std::string& href, std::uint32_t w, std::uint32_t h) {
  std::string body = "<div id=\"cover-image\">\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink";
  bool known = w != 0 && h != 0;
  std::string ws = std::to_string(w), hs = std::to_string(h);
  if (known) {
    body += "\" version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"0 0 " + ws + " " + hs +
            "\" preserveAspectRatio=\"xMidYMid\">\n";
    body += "<image width=\"" + ws + "\" height=\"" + hs + "\" xlink:href=\"" + href + "\" />\n";
  } else {
    body += "\" version=\"1.1\" width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet\">\n";
    body += "<image width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet\" xlink:href=\"" + href + "\" />\n";
  }
  body += "</svg>\n</div>";
  return body;
}

}  // namespace writer_detail

using namespace writer_detail;

namespace {

constexpr std::size_t kPackingThreads = 2;             // the chapters' deflate keeps pace with their writing
constexpr std::size_t kPackingHeld = std::size_t{4} << 20;  // pages waiting for a thread, at most

// The book of these metadata and blocks; the blocks are numbered, given ids and split into
// chapters in place.
std::vector<std::uint8_t> write_book(EpubVersion version, const ast::MetaMap& doc_metadata, ast::Blocks blocks,
                                     const brenk_core::WriterOptions& options) {
  const bool v3 = version == EpubVersion::Epub3;
  const brenk_core::EpubOptions& eo = *options.epub;
  // 1. Settings.
  const std::string dir = publication_directory(eo.subdirectory);
  const std::int64_t split_level = eo.split_level.value_or(1);
  const std::uint32_t toc_depth = options.toc_depth_or_default();

  // 2. Title inlines.
  ast::Inlines title;
  if (auto it = doc_metadata.find("title"); it != doc_metadata.end()) title = metadata::meta_inlines(it->second);

  // 3, 4. Blocks and sections. Ids and raw HTML take the pages' vocabulary first, so that the
  // generated ids avoid those of raw anchors too.
  const html::raw_xml::Dialect dialect = v3 ? html::raw_xml::Dialect::Xhtml5 : html::raw_xml::Dialect::Xhtml11;
  ast::Blocks section_list;
  {
    if (options.number_sections) brenk_core::sections::number_sections(blocks);
    html::raw_xml::Addresses as_written;
    as_written.link = [](std::string_view href) { return std::optional<std::string>(href); };
    as_written.picture = as_written.link;
    markup::map_ids_and_settle_raw_html(blocks, dialect, &as_written);
    section_list = sections::make_sections(std::move(blocks), title);
  }

  // 5. Images. 6. Cover image. 7. Fonts.
  std::vector<media::Asset> images = media::package_images(section_list, *options.media);
  std::optional<std::size_t> cover_index;
  std::uint32_t cover_w = 0, cover_h = 0;
  if (eo.cover_image) {
    cover_index = images.size();
    images.push_back(media::cover_asset(eo.cover_image->first, eo.cover_image->second, images.size()));
    if (auto size = image_size::image_dimensions(eo.cover_image->second)) {
      cover_w = size->first;
      cover_h = size->second;
    }
  }
  std::vector<media::Asset> fonts = media::gather_media(eo.fonts);

  // 8. Chapters. 9. Identifier map and links. The entries of the table of contents are taken
  // first: the divisions then move into the chapters instead of being copied.
  std::vector<navigation::TocEntry> entries = navigation::collect(section_list, toc_depth);
  std::vector<sections::Chapter> chapters =
      sections::build_chapter_files(sections::split_chapters(std::move(section_list), split_level));
  media::IdMap id_map;
  for (const auto& ch : chapters) media::record_ids(ch.blocks, ch.file, id_map);
  navigation::place(entries, id_map);
  for (auto& ch : chapters) markup::resolve_links(ch.blocks, id_map, dialect);

  // 12. Stylesheet files.
  std::vector<std::string> sheet_names;
  if (eo.stylesheets.empty()) {
    sheet_names.emplace_back("stylesheet1.css");
  } else {
    for (std::size_t i = 0; i < eo.stylesheets.size(); ++i)
      sheet_names.push_back("stylesheet" + std::to_string(i + 1) + ".css");
  }

  // 10, 13. Chapter bodies and pages. Each page is handed over to be compressed as soon as it is
  // written, so that only a few chapters' text is held at a time; the identifier derived from
  // the bodies is hashed as they go. The pages' language is the package's (metadata and the metadata file).
  const std::string default_language = metadata::language_from_locale(eo.locale);
  std::string page_language;
  {
    metadata::BookMeta languages = metadata::BookMeta::from_meta(doc_metadata, {}, default_language);
    if (eo.metadata_xml) languages.apply_metadata_xml(*eo.metadata_xml);
    page_language = std::move(languages.language);
  }
  brenk_core::container::zip::ZipArchive zip;
  const html::HtmlFlavor flavor = v3 ? html::HtmlFlavor::Epub3 : html::HtmlFlavor::Epub2;
  const bool katex = options.math.kind == brenk_core::MathMethod::Kind::KaTeX;
  brenk_core::media::sha1::Hasher digest;
  // The pages are deflated on a few threads while the next ones are written. A failure on this
  // thread after a page was handed over yields to that page's own failure, as it would have come
  // first had the page been packed on the spot.
  brenk_core::container::zip::PackingCrew crew(kPackingThreads, kPackingHeld);
  try {
    std::vector<std::optional<std::string>> chapter_props;
    chapter_props.reserve(chapters.size());
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      sections::Chapter& ch = chapters[i];
      std::string body;
      html::guarded([&] {
        body = html::render_with_flavor(ch.blocks, flavor, brenk_core::WrapMode::None, options.columns_or_default(),
                                        katex, options.highlight.highlighter);
        if (pages::may_hold_xml_invalid(body)) body = html::strip_xml_invalid(std::move(body));
      });
      // Only the chapter's names are needed from here on: its blocks go as the book grows.
      ch.blocks = ast::Blocks();
      if (i) digest.update("\n");
      digest.update(body);
      chapter_props.push_back(v3 ? chapter_properties(body) : std::nullopt);
      std::string page = pages::xhtml_page(version, page_language, ch.file, "../", pages::PageKind::BodyMatter,
                                                 sheet_names, chapter_highlight_css(body, options), body);
      crew.submit(media::join(dir, "text/" + ch.file), std::move(page));
    }

    // 11. Book metadata.
    metadata::BookMeta doc_meta = metadata::BookMeta::from_meta(doc_metadata, std::move(digest), default_language);
    metadata::BookMeta package_meta = doc_meta;
    if (eo.metadata_xml) package_meta.apply_metadata_xml(*eo.metadata_xml);
    doc_meta.language = package_meta.language;

    // 14. Title page.
    bool title_lines = false;
    const std::string page_title = package_meta.title_text.empty() ? std::string("UNTITLED") : package_meta.title_text;
    std::string title_page = pages::xhtml_page(version, doc_meta.language, page_title, "../",
                                               pages::PageKind::FrontMatter, sheet_names, "",
                                               title_page_body(version, doc_meta, title_lines));

    // 15. Cover page.
    std::string cover_page;
    std::optional<std::string> cover_id;
    if (cover_index) {
      const media::Asset& cover = images[*cover_index];
      cover_id = cover.id;
      cover_page = pages::xhtml_page(version, package_meta.language, page_title, "../", pages::PageKind::Cover,
                                     sheet_names, "", cover_page_body("../" + cover.href, cover_w, cover_h));
    }

    // 16. Navigation.
    std::string nav = navigation::nav_xhtml(version, package_meta, doc_meta, entries, cover_index.has_value(),
                                            options.toc, sheet_names, options.fallback_title);
    std::string ncx = navigation::toc_ncx(package_meta, doc_meta, entries, cover_id);

    // 17. Dates.
    const std::string stamp = timestamp_text(eo.modified.value_or(1));
    // A date that is no W3C date (2022/11/11, "spring 2020") is normalised or left out.
    const std::optional<std::string> date = package_meta.date ? w3c_date(*package_meta.date) : stamp;
    const std::optional<std::string> modified = v3 ? std::optional<std::string>(stamp) : std::nullopt;

    // Fonts whose names clash with another file or item are numbered apart.
    {
      std::set<std::string> ids{"ncx", "nav", "cover_xhtml", "title_page_xhtml"};
      std::set<std::string> hrefs;
      for (std::size_t i = 0; i < sheet_names.size(); ++i) ids.insert("stylesheet" + std::to_string(i + 1));
      for (const auto& ch : chapters) ids.insert(ch.id);
      for (const auto& a : images) ids.insert(a.id);
      for (std::size_t i = 0; i < fonts.size(); ++i) {
        auto& f = fonts[i];
        if (ids.count(f.id) || hrefs.count(f.href)) {
          std::string name = "font" + std::to_string(i + 1) + "-" + f.href.substr(6);
          f.href = "fonts/" + name;
          f.id = media::item_id_for(name);
        }
        ids.insert(f.id);
        hrefs.insert(f.href);
      }
    }

    // 18. Manifest.
    std::vector<package::ManifestItem> manifest;
    manifest.push_back({"ncx", "toc.ncx", "application/x-dtbncx+xml", std::nullopt});
    std::optional<std::string> nav_props;
    if (v3) {
      // Headings holding raw MathML or SVG carry it into the navigation labels.
      nav_props = "nav";
      if (auto more = chapter_properties(nav)) *nav_props += " " + *more;
    }
    manifest.push_back({"nav", "nav.xhtml", "application/xhtml+xml", nav_props});
    for (std::size_t i = 0; i < sheet_names.size(); ++i)
      manifest.push_back({"stylesheet" + std::to_string(i + 1), "styles/" + sheet_names[i], "text/css", std::nullopt});
    if (cover_index)
      manifest.push_back({"cover_xhtml", "text/cover.xhtml", "application/xhtml+xml",
                          v3 ? std::optional<std::string>("svg") : std::nullopt});
    manifest.push_back({"title_page_xhtml", "text/title_page.xhtml", "application/xhtml+xml", std::nullopt});
    for (std::size_t i = 0; i < chapters.size(); ++i)
      manifest.push_back({chapters[i].id, "text/" + chapters[i].file, "application/xhtml+xml", chapter_props[i]});
    for (const auto& a : images)
      if (a.properties) manifest.push_back({a.id, a.href, a.media_type, v3 ? a.properties : std::nullopt});
    for (const auto& a : images)
      if (!a.properties) manifest.push_back({a.id, a.href, a.media_type, std::nullopt});
    for (const auto& a : fonts) manifest.push_back({a.id, a.href, a.media_type, std::nullopt});

    // 19. Spine.
    std::vector<package::SpineItem> spine;
    if (cover_index) spine.push_back({"cover_xhtml", std::nullopt});
    bool title_aside = !title_lines && (cover_index || !chapters.empty() || options.toc);
    spine.push_back({"title_page_xhtml", std::string(title_aside ? "no" : "yes")});
    if (options.toc) spine.push_back({"nav", std::nullopt});
    for (const auto& ch : chapters) spine.push_back({ch.id, std::nullopt});

    // 20. Package document.
    std::string opf = package::content_opf(version, package_meta, date, modified, cover_id, manifest, spine);

    // 21. Container and display options.
    xml::Element container("container");
    container.attr("version", "1.0").attr("xmlns", "urn:oasis:names:tc:opendocument:xmlns:container");
    container.push(xml::Element("rootfiles").child(
        xml::Element("rootfile").attr("full-path", media::join(dir, "content.opf"))
            .attr("media-type", "application/oebps-package+xml")));
    xml::Element display("display_options");
    display.push(xml::Element("platform").attr("name", "*").child(
        xml::Element("option").attr("name", "specified-fonts").text("true")));

    // 22. Archive.
    zip.store("mimetype", std::string_view("application/epub+zip"));
    zip.deflate("META-INF/container.xml", container.render_document_pretty());
    zip.deflate("META-INF/com.apple.ibooks.display-options.xml", display.render_document_pretty());
    // The package document, the navigation files and the title page join the chapters on the
    // threads; they are added in their places, ahead of the chapters.
    const std::string front[] = {media::join(dir, "content.opf"), media::join(dir, "toc.ncx"),
                                 media::join(dir, "nav.xhtml"), media::join(dir, "text/title_page.xhtml")};
    crew.submit(front[0], std::move(opf));
    crew.submit(front[1], std::move(ncx));
    crew.submit(front[2], std::move(nav));
    crew.submit(front[3], std::move(title_page));
    const std::vector<brenk_core::container::zip::ZipArchive::Packed> packed = crew.finish();
    for (std::size_t k = 0; k < 4; ++k) zip.add(front[k], packed[chapters.size() + k]);
    if (eo.stylesheets.empty()) {
      zip.deflate(media::join(dir, "styles/stylesheet1.css"), pages::kBuiltinStylesheet);
    } else {
      for (std::size_t i = 0; i < eo.stylesheets.size(); ++i)
        zip.deflate(media::join(dir, "styles/" + sheet_names[i]), eo.stylesheets[i]);
    }
    for (const auto& a : images) zip.deflate(media::join(dir, a.href), a.data);
    if (cover_index) zip.deflate(media::join(dir, "text/cover.xhtml"), cover_page);
    for (std::size_t i = 0; i < chapters.size(); ++i) zip.add(media::join(dir, "text/" + chapters[i].file), packed[i]);
    for (const auto& f : fonts) zip.deflate(media::join(dir, f.href), f.data);
    return zip.finish();
  } catch (...) {
    crew.raise_earlier_failure();
    throw;
  }
}

}  // namespace

std::vector<std::uint8_t> write_epub(EpubVersion version, const ast::Document& doc,
                                     const brenk_core::WriterOptions& options) {
  return write_book(version, doc.meta, doc.blocks, options);
}

std::vector<std::uint8_t> write_epub(EpubVersion version, ast::Document&& doc,
                                     const brenk_core::WriterOptions& options) {
  // The output budget is sized by the whole document: settle it before the blocks move out.
  brenk_core::budget::left();
  return write_book(version, doc.meta, std::move(doc.blocks), options);
}

template <EpubVersion V>
std::vector<std::uint8_t> EpubWriter<V>::write_taking(ast::Document&& doc,
                                                      const brenk_core::WriterOptions& options) const {
  return brenk_core::budget::scope(doc, [&] { return write_epub(V, std::move(doc), options); });
}

template class EpubWriter<EpubVersion::Epub2>;
template class EpubWriter<EpubVersion::Epub3>;

}  // namespace brenk_writers::epub
