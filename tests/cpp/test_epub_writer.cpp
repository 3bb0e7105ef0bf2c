// What of the EPUB writer convert cannot reach: media-bag images, fonts, the locale, the modification
// time and the fallback title; and the naming and scanning functions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/budget.hpp"
#include "core/container/zip.hpp"
#include "writers/epub/epub.hpp"
#include "writers/epub/markup.hpp"
#include "writers/epub/media.hpp"
#include "writers/epub/metadata.hpp"
#include "writers/epub/pages.hpp"
#include "writers/html/html.hpp"
#include "writers/html/raw_xml.hpp"
#include "writers/epub/sections.hpp"

namespace test_epub_writer {

namespace {

using namespace brenk_ast::ast;
namespace epub = brenk_writers::epub;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

// The alt text goes in as the image's description, which is also what the page shows when the
// image cannot be packaged.
Inline image(const std::string& url, const std::string& alt = "alt") {
  Image img;
  img.target().url = url;
  img.content.push_back(Str{alt});
  return img;
}

// Writes a book and reads the archive back as a map keyed by entry name. The map loses the order
// of the entries, so a test of that order has to read the archive as a list.
Files write(const Document& doc, const brenk_core::WriterOptions& options,
            epub::EpubVersion version = epub::EpubVersion::Epub3) {
  auto bytes = epub::write_epub(version, doc, options);
  return brenk_core::container::zip::read_map(bytes);
}

// A missing entry gives a marker holding its name, so a failed comparison shows which file was
// absent.
std::string text(const Files& files, const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return "<missing " + name + ">";
  return std::string(it->second.begin(), it->second.end());
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(EpubWriter, MediaBagImagesArePackaged) {
  brenk_core::WriterOptions options;
  options.media->insert("a.png", std::string("image/png"), bytes("PNG"));
  options.media->insert("photo.JPG", std::string("image/jpeg"), bytes("JPG"));
  options.media->insert("pic?id=3", std::string("image/png"), bytes("P3"));
  options.media->insert("blob", std::nullopt, bytes("B"));
  options.media->insert("pic?v=2", std::string("image/webp"), bytes("W"));
  options.media->insert("odd", std::string("image/x y#?z"), bytes("O"));
  Inlines line;
  // Files are numbered by first use: a.png is 0, photo.JPG 1, pic?id=3 2, blob 3, pic?v=2 4 and
  // odd 5. The second a.png takes no new number.
  for (const char* url : {"a.png", "photo.JPG", "a.png", "pic?id=3", "blob", "pic?v=2", "odd", "./a.png", "gone.png"}) {
    line.push_back(image(url));
    line.push_back(Space{});
  }
  Document doc;
  doc.blocks.push_back(Para{line});
  Files files = write(doc, options);
  EXPECT_EQ(text(files, "EPUB/media/file0.png"), "PNG");
  // The extension is put in lower case, JPG to jpg.
  EXPECT_EQ(text(files, "EPUB/media/file1.jpg"), "JPG");
  // Nothing in "pic?id=3" serves as an extension, so it follows from the media type image/png.
  EXPECT_EQ(text(files, "EPUB/media/file2.png"), "P3");
  // With neither an extension nor a media type the file becomes .bin, and the manifest below calls
  // it application/octet-stream.
  EXPECT_EQ(text(files, "EPUB/media/file3.bin"), "B");
  EXPECT_EQ(text(files, "EPUB/media/file4.webp"), "W");
  // The subtype "x y#?z" is not fit for a file name, so the name falls back to .bin while the
  // manifest still carries the media type as given.
  EXPECT_EQ(text(files, "EPUB/media/file5.bin"), "O");
  EXPECT_EQ(files.count("EPUB/media/file6.png"), 0u);
  std::string opf = text(files, "EPUB/content.opf");
  EXPECT_NE(opf.find("<item id=\"file0_png\" href=\"media/file0.png\" media-type=\"image/png\" />"), std::string::npos);
  EXPECT_NE(opf.find("<item id=\"file1_jpg\" href=\"media/file1.jpg\" media-type=\"image/jpeg\" />"), std::string::npos);
  EXPECT_NE(opf.find("<item id=\"file3_bin\" href=\"media/file3.bin\" media-type=\"application/octet-stream\" />"),
            std::string::npos);
  EXPECT_NE(opf.find("<item id=\"file5_bin\" href=\"media/file5.bin\" media-type=\"image/x y#?z\" />"),
            std::string::npos);
  std::string page = text(files, "EPUB/text/ch001.xhtml");
  // Both uses of a.png point at the one packaged copy. The path climbs with ".." because pages lie
  // in EPUB/text and images in EPUB/media.
  EXPECT_NE(page.find("<img src=\"../media/file0.png\" alt=\"alt\" /> <img src=\"../media/file1.jpg\" alt=\"alt\" /> "
                      "<img src=\"../media/file0.png\" alt=\"alt\" />"),
            std::string::npos);
  // ./a.png and gone.png are not in the bag under those names: their descriptions stay.
  EXPECT_NE(page.find("<img src=\"../media/file5.bin\" alt=\"alt\" /> alt alt"), std::string::npos);
}

// Images come in document order, each before those of its description; a list comes once the
// walk has passed over it, innermost first, and only when it holds an image of its own.
TEST(EpubMarkup, ImagesThenTheirLists) {
  Image outer;
  outer.target().url = "outer";
  // The inner image sits in the description of the outer one, so it belongs to the list of that
  // description and not to the paragraph's.
  outer.content.push_back(Str{"o"});
  outer.content.push_back(image("inner"));
  Inlines line;
  line.push_back(Str{"a"});
  line.push_back(std::move(outer));
  line.push_back(Emph{Inlines{image("emph")}});
  // This list holds no image, so the list callback must not be called for it.
  line.push_back(Emph{Inlines{Str{"no image"}}});
  Link link(Attr{}, Inlines{image("in link")}, Target{"#x", ""});
  line.push_back(std::move(link));
  Blocks blocks;
  blocks.push_back(Para{Inlines{Str{"none"}}});
  blocks.push_back(Para{line});
  BlockQuote quote;
  quote.content.push_back(Plain{Inlines{image("quoted")}});
  blocks.push_back(std::move(quote));

  std::vector<std::string> seen;
  epub::markup::for_each_image(
      blocks, [&](const Target& t) { seen.push_back("image " + t.url); },
      [&](Inlines& list) {
        std::string names;
        // Names only the images directly in this list, so "list outer" leaves out those inside the
        // emphasis and the link.
        for (const auto& x : list)
          if (const auto* img = x.get_if<Image>()) names += (names.empty() ? "" : ",") + img->target().url;
        seen.push_back("list " + names);
        list.push_back(Str{"!"});  // a list may be changed in place
      });
  // The paragraph's own list comes after the lists nested in it: inner, emph and in link are
  // reported before outer, though outer was the first image seen.
  const std::vector<std::string> expected = {"image outer", "image inner", "list inner",  "image emph",
                                             "list emph",   "image in link", "list in link", "list outer",
                                             "image quoted", "list quoted"};
  EXPECT_EQ(seen, expected);
  // The paragraph took a copy of line, so line still has the old length. One element more shows
  // that the callback changed the document itself, and did so once for this list.
  EXPECT_EQ(std::get<Para>(blocks[1].v).content.size(), line.size() + 1);
}

// Ids of raw markup are read however the attribute is spelt; markup with no id gives none.
TEST(EpubMedia, RawIdsAreRecorded) {
  Blocks blocks;
  Inlines line;
  line.push_back(RawInline(Format("html"), "<b>"));
  line.push_back(RawInline(Format("html"), "<span class=\"d\" data-i=\"1\" id=\"low\">"));
  line.push_back(RawInline(Format("html"), "<a ID=\"up\">"));
  // data-id is a different attribute from id, so "no" must not be recorded.
  line.push_back(RawInline(Format("html"), "<i data-id=\"no\">"));
  // Raw text of another format is not searched for ids, even when the word id occurs in it.
  line.push_back(RawInline(Format("latex"), "\\label{id}"));
  blocks.push_back(Para{line});
  blocks.push_back(RawBlock(Format("html"), "<div id=\"block\"><p Id=\"mixed\">x</p></div>"));
  epub::media::IdMap map;
  epub::media::record_ids(blocks, "ch001.xhtml", map);
  Blocks later;
  // "low" was already recorded for ch001.xhtml. The first chapter to use an id keeps it, so this
  // second use must not move it, while "new" goes to ch002.xhtml.
  later.push_back(RawBlock(Format("html"), "<div id=\"low\"></div><div id=\"new\"></div>"));
  epub::media::record_ids(later, "ch002.xhtml", map);
  // What reading every raw text whole finds.
  std::vector<std::string> direct;
  for (std::string_view raw : {"<b>", "<span class=\"d\" data-i=\"1\" id=\"low\">", "<a ID=\"up\">",
                               "<i data-id=\"no\">", "<div id=\"block\"><p Id=\"mixed\">x</p></div>"})
    brenk_writers::html::raw_xml::for_each_id(raw, [&](std::string_view id) { direct.emplace_back(id); });
  ASSERT_GE(direct.size(), 2u);
  std::vector<std::string> walked;
  // The walk over blocks has to report the same ids in the same order as reading each HTML text by
  // itself.
  epub::media::for_each_id(blocks, [&](const std::string& id) { walked.push_back(id); });
  EXPECT_EQ(walked, direct);
  // Copied into a std::map so that a lost id reads as an empty string and fails the comparison.
  // Since [] inserts what it does not find, the counts below ask map and not this copy.
  std::map<std::string, std::string> got(map.begin(), map.end());
  for (const auto& id : direct) EXPECT_EQ(got[id], "ch001.xhtml") << id;
  EXPECT_EQ(got["low"], "ch001.xhtml");
  EXPECT_EQ(got["block"], "ch001.xhtml");
  EXPECT_EQ(got["new"], "ch002.xhtml");
  EXPECT_EQ(map.count("no"), 0u);
  EXPECT_EQ(map.count("id"), 0u);
  // The ids of the first chapter plus "new"; the repeated "low" adds nothing.
  EXPECT_EQ(map.size(), direct.size() + 1);
}

TEST(EpubWriter, CoverIsNumberedAfterTheImages) {
  brenk_core::WriterOptions options;
  options.media->insert("a.png", std::string("image/png"), bytes("PNG"));
  auto epub_options = std::make_shared<brenk_core::EpubOptions>();
  // The name says jpg but the bytes are the PNG signature. The content decides, so the cover is
  // packaged as file1.png with the type image/png.
  epub_options->cover_image.emplace("cover.jpg", bytes("\x89PNG\r\n\x1a\n"));
  options.epub = epub_options;
  Document doc;
  doc.blocks.push_back(Para{Inlines{image("a.png")}});
  Files files = write(doc, options);
  std::string opf = text(files, "EPUB/content.opf");
  // The cover has the later number, 1 after the 0 of a.png, yet its manifest item must stand
  // before that of the image.
  auto cover = opf.find("<item properties=\"cover-image\" id=\"file1_png\" href=\"media/file1.png\" media-type=\"image/png\" />");
  auto first = opf.find("<item id=\"file0_png\"");
  ASSERT_NE(cover, std::string::npos);
  EXPECT_LT(cover, first);
}

TEST(EpubWriter, FontsLocaleModifiedAndFallbackTitle) {
  brenk_core::WriterOptions options;
  auto eo = std::make_shared<brenk_core::EpubOptions>();
  // Directories are cut off at '/' and at '\\', so the first and third fonts both come down to
  // My_Font.TTF. The later one gets its position, counted from 1, in front: font3-My_Font.TTF.
  // "nav" is renamed in the same way, to font4-nav, though no other font has that name.
  eo->fonts = {{"dir/My Font.TTF", bytes("F1")}, {"1.otf", bytes("F2")}, {"x\\My Font.TTF", bytes("F3")},
               {"nav", bytes("F4")}, {"a.woff2", bytes("F5")}};
  eo->locale = "pt_BR.UTF-8";
  // One second before the epoch, so the date has to borrow from the previous day and year:
  // 1969-12-31T23:59:59Z.
  eo->modified = -1;
  options.epub = eo;
  options.fallback_title = "Fallback";
  Document doc;
  doc.blocks.push_back(Para{Inlines{Str{"x"}}});
  Files files = write(doc, options);
  EXPECT_EQ(text(files, "EPUB/fonts/My_Font.TTF"), "F1");
  EXPECT_EQ(text(files, "EPUB/fonts/1.otf"), "F2");
  EXPECT_EQ(text(files, "EPUB/fonts/font3-My_Font.TTF"), "F3");
  EXPECT_EQ(text(files, "EPUB/fonts/font4-nav"), "F4");
  EXPECT_EQ(text(files, "EPUB/fonts/a.woff2"), "F5");
  std::string opf = text(files, "EPUB/content.opf");
  EXPECT_NE(opf.find("<item id=\"My_Font_TTF\" href=\"fonts/My_Font.TTF\" media-type=\"font/ttf\" />"), std::string::npos);
  // An XML id may not begin with a digit, so "1.otf" gets a leading underscore in its id; its file
  // name needs none.
  EXPECT_NE(opf.find("<item id=\"_1_otf\" href=\"fonts/1.otf\" media-type=\"font/otf\" />"), std::string::npos);
  EXPECT_NE(opf.find("<item id=\"font3-My_Font_TTF\" href=\"fonts/font3-My_Font.TTF\" media-type=\"font/ttf\" />"),
            std::string::npos);
  // Without an extension there is nothing to tell the font type by, so the general binary type is
  // used.
  EXPECT_NE(opf.find("<item id=\"font4-nav\" href=\"fonts/font4-nav\" media-type=\"application/octet-stream\" />"),
            std::string::npos);
  EXPECT_NE(opf.find("<item id=\"a_woff2\" href=\"fonts/a.woff2\" media-type=\"font/woff2\" />"), std::string::npos);
  EXPECT_NE(opf.find("xml:lang=\"pt-BR\""), std::string::npos);
  EXPECT_NE(opf.find("<dc:date id=\"epub-date\">1969-12-31T23:59:59Z</dc:date>"), std::string::npos);
  EXPECT_NE(opf.find("<meta property=\"dcterms:modified\">1969-12-31T23:59:59Z</meta>"), std::string::npos);
  // The document has no title of its own, so the fallback from the options is shown.
  EXPECT_NE(text(files, "EPUB/nav.xhtml").find("<title>Fallback</title>"), std::string::npos);
  // The last archive entries are the fonts, in order.
  auto archive = epub::write_epub(epub::EpubVersion::Epub3, doc, options);
  auto entries = brenk_core::container::zip::read(archive);
  // Guards the unsigned subtraction below, which would wrap round with fewer than five entries.
  ASSERT_GE(entries.size(), 5u);
  EXPECT_EQ(entries[entries.size() - 5].name, "EPUB/fonts/My_Font.TTF");
  EXPECT_EQ(entries.back().name, "EPUB/fonts/a.woff2");

  // options.epub shares this object, so the change takes effect in the next write. 3723 seconds
  // are 3600 + 120 + 3, that is 01:02:03 after midnight on a leap day.
  eo->modified = 951782400 + 3723;  // 2000-02-29 01:02:03
  // A fallback title of "-" counts as none, which leads to UNTITLED in the second book.
  options.fallback_title = "-";
  Files later = write(doc, options, epub::EpubVersion::Epub2);
  std::string opf2 = text(later, "EPUB/content.opf");
  // EPUB 2 numbers the id of the date and has no dcterms:modified, which belongs to EPUB 3.
  EXPECT_NE(opf2.find("<dc:date id=\"epub-date-1\">2000-02-29T01:02:03Z</dc:date>"), std::string::npos);
  EXPECT_EQ(opf2.find("dcterms:modified"), std::string::npos);
  EXPECT_NE(text(later, "EPUB/nav.xhtml").find("<title>UNTITLED</title>"), std::string::npos);
}

// Deep trees on the ordinary thread stack: every walk of the writer grows its stack.
TEST(EpubWriter, DeepTreesDoNotOverflowTheStack) {
  const int depth = 30000;
  Inlines inl{Str{"x"}};
  // Each turn wraps what there is in a span and then in a link, so s0 ends up innermost and s29999
  // outermost. The lists are moved, since copying the growing tree at each level would take
  // quadratic time.
  for (int i = 0; i < depth; ++i) {
    Span span;
    span.attr = Attr{"s" + std::to_string(i), {}, {}};
    span.content = std::move(inl);
    Inlines content;
    content.push_back(std::move(span));
    Link link(Attr{}, std::move(content), Target{"#s0", ""});
    Inlines next;
    next.push_back(std::move(link));
    inl = std::move(next);
  }
  Blocks body;
  // Copied, not moved, because the heading below takes the same deep tree for its content.
  body.push_back(Para{inl});
  for (int i = 0; i < depth; ++i) {
    Div div;
    // These divs count as sections by their classes; d29999 is the outermost.
    div.attr = Attr{"d" + std::to_string(i), {"section", "level1"}, {}};
    div.content = std::move(body);
    Blocks next;
    next.push_back(std::move(div));
    body = std::move(next);
  }
  Header h;
  h.level = 1;
  h.content = inl;
  Document doc;
  doc.blocks.push_back(std::move(h));
  for (auto& b : body) doc.blocks.push_back(std::move(b));
  brenk_core::WriterOptions options;
  // Set far above the depth of the tree, so that the bound on nesting is what ends the table of
  // contents and not this option.
  options.toc_depth = 1000000;
  Files files = write(doc, options);
  std::string page = text(files, "EPUB/text/ch001.xhtml");
  // The link to "#s0" now names the chapter file that holds the id. On failure only the first 900
  // bytes are printed, as the page is huge.
  EXPECT_NE(page.find("<a href=\"ch001.xhtml#s0\"><span id=\"s29999\">"), std::string::npos) << page.substr(0, 900);
  EXPECT_NE(page.find("<span id=\"s0\">"), std::string::npos);
  // The table of contents stops at its nesting bound.
  std::string ncx = text(files, "EPUB/toc.ncx");
  EXPECT_NE(ncx.find("<content src=\"text/ch001.xhtml#d29999\" />"), std::string::npos);
  // d29999 down to d29901 makes 99 nested divs listed; d29900, the next one in, is left out.
  EXPECT_NE(ncx.find("<content src=\"text/ch001.xhtml#d29901\" />"), std::string::npos);
  EXPECT_EQ(ncx.find("<content src=\"text/ch001.xhtml#d29900\" />"), std::string::npos);

  // Sections that split at every level: one chapter per level.
  Blocks nested;
  nested.push_back(Para{Inlines{Str{"z"}}});
  for (int i = 0; i < 3000; ++i) {
    Div div;
    div.attr = Attr{"", {"section", "level1"}, {}};
    div.content = std::move(nested);
    Blocks next;
    next.push_back(std::move(div));
    nested = std::move(next);
  }
  Document split;
  split.blocks = std::move(nested);
  auto eo = std::make_shared<brenk_core::EpubOptions>();
  // Each div has the class level1 however deep it lies, so each is within the split level and
  // starts a chapter.
  eo->split_level = 2;
  options.epub = eo;
  Files chapters = write(split, options);
  // Chapter numbers are padded to three digits, as in ch001, but are not cut to three: the
  // innermost of the 3000 sections is ch3000.
  EXPECT_EQ(chapters.count("EPUB/text/ch3000.xhtml"), 1u);
}

TEST(EpubMedia, Names) {
  using namespace epub::media;
  // A leading dot counts as the start of an extension, while a dot in a directory name, as in
  // "dir.d/file", does not.
  EXPECT_EQ(file_extension(".config"), "config");
  EXPECT_EQ(file_extension("a."), "");
  EXPECT_EQ(file_extension("archive.tar.GZ"), "gz");
  EXPECT_EQ(file_extension("dir.d/file"), "");
  EXPECT_EQ(item_id_for("file0.png"), "file0_png");
  // Ids replace the dot with '_' and get an underscore in front of a digit. An empty name still
  // has to give a usable id, so it becomes "_".
  EXPECT_EQ(item_id_for("2019.png"), "_2019_png");
  EXPECT_EQ(item_id_for(""), "_");
  EXPECT_EQ(item_id_for("é-x"), "_-x");
  // File names keep their dots and case; only the space is replaced here.
  EXPECT_EQ(safe_filename("My Font.ttf"), "My_Font.ttf");
  // One '_' per character, whatever its length; a malformed byte stands alone and never takes
  // the ASCII after it along.
  EXPECT_EQ(item_id_for("a\xF0\x9F\x98\x80" "b\xE2\x82\xAC" "c"), "a_b_c");
  EXPECT_EQ(safe_filename("\xD0\x96\xF0\x9F\x98\x80.ttf"), "__.ttf");
  EXPECT_EQ(item_id_for("x\xC3" "a"), "x_a");
  // The sequence is cut short after two of its three bytes, so each of the two gives its own '_'
  // and the 'a' survives.
  EXPECT_EQ(safe_filename("\xE2\x82" "a.ttf"), "__a.ttf");
  // A drive letter and colon are not enough; the separator after them is needed too.
  EXPECT_TRUE(is_windows_drive_path("C:\\x"));
  EXPECT_FALSE(is_windows_drive_path("C:x"));
  EXPECT_EQ(join("", "a"), "a");
  EXPECT_EQ(join("EPUB", "a"), "EPUB/a");
  // An svg element inside another root is not an SVG image. A byte order mark, comments and a
  // doctype before the root are passed over, as the next case shows.
  EXPECT_FALSE(sniff_image(bytes("<html><svg>")).has_value());
  EXPECT_EQ(sniff_image(bytes("\xEF\xBB\xBF<!-- c --><!DOCTYPE svg><svg>"))->second, "svg");
  EXPECT_EQ(sniff_image(bytes("GIF87a"))->first, "image/gif");
}

TEST(EpubSections, LevelClassesAndIds) {
  using epub::sections::level_class;
  EXPECT_EQ(level_class({"x", "level2"}), 2);
  // Classes that do not parse are skipped and the first that does gives the level. One sign is
  // accepted, plus or minus.
  EXPECT_EQ(level_class({"levelx", "level+3"}), 3);
  EXPECT_EQ(level_class({"level-3"}), -3);
  // A sign without digits, two signs, and a number too large for the result are all refused, so no
  // level comes back.
  EXPECT_FALSE(level_class({"level", "level+", "level-", "level+-1", "level99999999999999999999"}).has_value());
  epub::sections::UsedIds used;
  used.add("a-2");
  EXPECT_EQ(used.unique_id("a"), "a");
  EXPECT_EQ(used.unique_id("a"), "a-1");
  // a-1 was handed out just before and a-2 was added by hand, so the next free suffix is 3. Ids
  // given out are remembered in the same set as those added.
  EXPECT_EQ(used.unique_id("a"), "a-3");
  used.add("a-4");
  EXPECT_EQ(used.unique_id("a"), "a-5");
}

TEST(EpubMetadata, ScannerAndCodes) {
  using namespace epub::metadata;
  // References are decoded once: "&amp;amp;" becomes "&amp;" and is not decoded again, while the
  // numeric "&#38;" stays as written. The comment is skipped, the text is trimmed, and the
  // unclosed <f> still counts as an element.
  auto els = scan_elements("<!-- c --><dc:title a='1' b=\"x &amp;lt;\">  T &amp;amp; &#38; </dc:title><e/><f g=h>");
  ASSERT_EQ(els.size(), 3u);
  EXPECT_EQ(els[0].name, "dc:title");
  EXPECT_EQ(els[0].text, "T &amp; &#38;");
  ASSERT_EQ(els[0].attributes.size(), 2u);
  EXPECT_EQ(els[0].attributes[1].second, "x &lt;");
  EXPECT_EQ(els[1].name, "e");
  // An unquoted value is not taken as a value: g=h reads as two attributes, g and h.
  EXPECT_EQ(els[2].attributes.size(), 2u);
  EXPECT_EQ(els[2].attributes[1].first, "h");
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Identifier{"x", "ISBN-13"}.onix_code()), "15");
  // Scheme names are compared with regard to case, so the lower-case spelling gets the general
  // code 01 instead of 15.
  EXPECT_EQ((Identifier{"x", "isbn-13"}.onix_code()), "01");
  EXPECT_EQ((Identifier{"x", "URN"}.onix_code()), "22");
  EXPECT_FALSE((Identifier{"x", std::nullopt}.onix_code()).has_value());
  EXPECT_EQ(language_from_locale(std::nullopt), "en-US");
  EXPECT_EQ(language_from_locale(std::string("de_DE.UTF-8")), "de-DE");
  EXPECT_EQ(language_from_locale(std::string("sr_RS@latin")), "sr-RS");
  // The encoding suffix is cut off even when nothing stands before it. The result is then empty
  // and not the en-US used for a missing locale.
  EXPECT_EQ(language_from_locale(std::string(".x")), "");
  EXPECT_TRUE(is_package_name("meta"));
  EXPECT_TRUE(is_package_name("opf:meta"));
  EXPECT_FALSE(is_package_name("xmlns"));
  // A prefix has to be a known one and something must follow it, so "q:meta" and "dc:" both fail.
  // A quote is refused in any case, since it cannot occur in an XML name.
  EXPECT_FALSE(is_package_name("q:meta"));
  EXPECT_FALSE(is_package_name("a\"b"));
  EXPECT_FALSE(is_package_name("dc:"));
}

TEST(EpubMetadata, FromMetaShapes) {
  using namespace epub::metadata;
  MetaMap m;
  MetaMap author_map;
  author_map.emplace("text", MetaValue::string("Map"));
  m.emplace("author", MetaValue(author_map));
  MetaMap creator_map;
  creator_map.emplace("text", MetaValue::string("Cre"));
  // With both keys given, creator displaces author: one creator remains, "Cre", with the role aut.
  // A contributor without a role gets none.
  m.emplace("creator", MetaValue(creator_map));
  m.emplace("contributor", MetaValue::string("Con"));
  m.emplace("rights", MetaValue::string(""));
  m.emplace("lang", MetaValue::string(""));
  BookMeta b = BookMeta::from_meta(m, {}, "pt-BR");
  ASSERT_EQ(b.creators.size(), 1u);
  EXPECT_EQ(b.creators[0].name_text, "Cre");
  EXPECT_EQ(b.creators[0].role, "aut");
  ASSERT_EQ(b.contributors.size(), 1u);
  EXPECT_FALSE(b.contributors[0].role.has_value());
  ASSERT_TRUE(b.rights_text.has_value());
  // An empty rights text is kept as present but empty, whereas an empty lang gives way to the
  // locale passed in.
  EXPECT_EQ(*b.rights_text, "");
  EXPECT_EQ(b.language, "pt-BR");
  EXPECT_EQ(b.identifiers.at(0).text, "urn:uuid:da39a3ee-5e6b-4b0d-3255-bfef95601890");
}

// A document the caller is done with is reworked in place: the same book as from a kept
// document (sections numbered, ids given and linked across chapters, raw anchors kept), and
// the output budget is still the whole document's, settled before its blocks move out.
TEST(EpubWriter, TakenDocumentGivesTheSameBookUnderTheWholeDocumentsBudget) {
  Document doc;
  doc.meta.emplace("title", MetaValue{Text{"Book"}});
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    // Headings have no ids here, so the writer must make them: "Part 0" becomes part-0, the target
    // of the first link below. Every third heading is level 1, which gives 100 of them.
    doc.blocks.push_back(Header{i % 3 == 0 ? 1 : 2, Box<Attr>(Attr{}), Inlines{Str{"Part"}, Space{}, Str{n}}});
    doc.blocks.push_back(Para{Inlines{Str{"see"}, Space{},
                                      Link(Attr{}, Inlines{Str{"first"}}, Target{"#part-0", ""}), Space{},
                                      Link(Attr{}, Inlines{Str{"anchor"}}, Target{"#a" + n, ""})}});
    doc.blocks.push_back(RawBlock(Format{"html"}, "<p><a id=\"a" + n + "\"></a></p>"));
  }
  const std::size_t whole = brenk_core::budget::limit_for(doc);
  Document bare;
  bare.meta = doc.meta;
  // Checks the test itself: unless the blocks add more than 1 MiB to the limit, the later
  // comparison could not tell the whole document's budget from that of an emptied one.
  ASSERT_GT(whole, brenk_core::budget::limit_for(bare) + (std::size_t{1} << 20));

  for (auto version : {epub::EpubVersion::Epub2, epub::EpubVersion::Epub3}) {
    for (bool numbered : {false, true}) {
      brenk_core::WriterOptions options;
      options.number_sections = numbered;
      options.toc = true;
      const auto kept = epub::write_epub(version, doc, options);

      Document taken = doc;
      std::optional<std::size_t> left;
      // The scope sets the budget from taken while it still has its blocks; the write inside then
      // moves them out.
      const auto from_taken = brenk_core::budget::scope(taken, [&] {
        auto out = epub::write_epub(version, std::move(taken), options);
        // Read inside the scope and after the write, so it shows what remains of the budget that
        // was in force.
        left = brenk_core::budget::left();
        return out;
      });
      // Compares the archives byte for byte, so the order of the entries counts as well as their
      // content.
      EXPECT_EQ(from_taken, kept) << numbered;
      ASSERT_TRUE(left.has_value());
      EXPECT_GT(*left, brenk_core::budget::limit_for(bare) + (std::size_t{1} << 20));

      // The document was moved from above, so the writer class needs a fresh copy.
      Document through_writer = doc;
      const std::vector<std::uint8_t> written =
          version == epub::EpubVersion::Epub3 ? epub::Epub3Writer().write_taking(std::move(through_writer), options)
                                              : epub::Epub2Writer().write_taking(std::move(through_writer), options);
      EXPECT_EQ(written, kept) << numbered;
    }
  }
}

}  // namespace

// A text the page bodies skip stripping must be one stripping leaves as it is.
TEST(EpubPages, XmlInvalidBytesAreNeverMissed) {
  using brenk_writers::epub::pages::may_hold_xml_invalid;
  // Checks one direction only. A needless "may hold" merely costs a pass of stripping, but a "no"
  // for a text that stripping would change would let invalid XML through.
  auto check = [](const std::string& t) {
    if (!may_hold_xml_invalid(t)) ASSERT_EQ(brenk_writers::html::strip_xml_invalid(t), t);
  };
  // Every pair of bytes, alone and at every place of a longer text (each offset in a word).
  const std::string filler = "<p>Plain text, some of it.</p>";
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // Built from a list of two chars, not a C string, so that a zero byte stays in the text.
      std::string pair{static_cast<char>(a), static_cast<char>(b)};
      check(pair);
      // The longer texts are tried for 16 of the 256 second bytes to save time. Places 0 to 17
      // cover each offset within an eight-byte word at least twice.
      if (b % 17 == 0)
        for (std::size_t at = 0; at <= 17; ++at) check(filler.substr(0, at) + pair + filler.substr(at));
    }
  // Every three-byte sequence led by the bytes that start the two dropped characters.
  for (int lead : {0xEF, 0xED, 0xE0, 0xF0, 0xC0, 0xC1})
    for (int b = 0x80; b < 0xC0; ++b)
      for (int c = 0; c < 256; ++c)
        check(filler.substr(0, 9) + std::string{static_cast<char>(lead), static_cast<char>(b), static_cast<char>(c)});
  // Each byte that is dropped, or leads a dropped character, is found at every place.
  for (int bad : {0x00, 0x01, 0x08, 0x0B, 0x0C, 0x0E, 0x1F, 0xEF})
    for (std::size_t at = 0; at <= filler.size(); ++at)
      EXPECT_TRUE(may_hold_xml_invalid(filler.substr(0, at) + static_cast<char>(bad) + filler.substr(at)));
  // Tab, line feed, carriage return and other characters alone are no reason to look.
  EXPECT_FALSE(may_hold_xml_invalid("a\tb\nc\r\nd \x7f \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 and more text"));
  // An empty text must not lead to a read past its end.
  EXPECT_FALSE(may_hold_xml_invalid(""));
}

}  // namespace test_epub_writer
