// DOCX parts that convert cannot reach with every value: property dates from a set timestamp,
// token styles of themes, numbering definitions of every list shape.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "core/container/zip.hpp"
#include "highlight/style.hpp"
#include "writers/docx/docx.hpp"
#include "writers/docx/metadata.hpp"
#include "writers/docx/numbering.hpp"
#include "writers/docx/styles.hpp"

namespace test_docx_writer {

namespace {

using namespace brenk_writers::docx;
namespace ast = brenk_ast::ast;

TEST(DocxMetadata, DatesFollowTheProlepticGregorianCalendar) {
  EXPECT_EQ(metadata::w3c_date(1), "1970-01-01T00:00:01Z");
  // Times before 1970 need division rounded down: -1 is day -1 and second 86399. Rounding towards
  // zero would leave it in day 0 with a negative time.
  EXPECT_EQ(metadata::w3c_date(-1), "1969-12-31T23:59:59Z");
  EXPECT_EQ(metadata::w3c_date(86400), "1970-01-02T00:00:00Z");
  // 951782400 seconds are 11016 days. The year 2000 has a February 29 because it divides by 400,
  // unlike other full centuries.
  EXPECT_EQ(metadata::w3c_date(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(metadata::w3c_date(-62135596800), "0001-01-01T00:00:00Z");
  // Year 0 exists in this calendar and is written with four digits; later years simply grow
  // longer, as the next line shows.
  EXPECT_EQ(metadata::w3c_date(-62135596801), "0000-12-31T23:59:59Z");
  EXPECT_EQ(metadata::w3c_date(253402300800), "10000-01-01T00:00:00Z");
  // At the ends of the range an offset added in seconds before the division into days would
  // overflow, so these two values guard the order of the arithmetic.
  EXPECT_EQ(metadata::w3c_date(std::numeric_limits<std::int64_t>::max()), "292277026596-12-04T15:30:07Z");
  EXPECT_EQ(metadata::w3c_date(std::numeric_limits<std::int64_t>::min()), "-292277022657-01-27T08:29:52Z");
}

TEST(DocxMetadata, TimestampDatesTheCoreProperties) {
  brenk_core::WriterOptions options;
  options.timestamp = 86400;
  auto bytes = DocxWriter().write(ast::Document{}, options);
  auto entries = brenk_core::container::zip::read(std::span<const std::uint8_t>(bytes));
  std::string core;
  // If the part were missing, core would stay empty and both searches below would fail.
  for (const auto& e : entries)
    if (e.name == "docProps/core.xml") core.assign(e.data.begin(), e.data.end());
  // The ">" before the date ties it to the start of the element's content, so nothing may stand in
  // front of it.
  EXPECT_NE(core.find(">1970-01-02T00:00:00Z</dcterms:created>"), std::string::npos) << core;
  EXPECT_NE(core.find(">1970-01-02T00:00:00Z</dcterms:modified>"), std::string::npos) << core;
}

TEST(DocxStyles, ThemeTextStylesBecomeCharacterStyles) {
  brenk_highlight::style::Theme theme;
  // A theme without text styles must give the built-in part byte for byte.
  EXPECT_EQ(styles::styles_with_highlighting(theme), std::string(styles::kBuiltinStyles));
  brenk_highlight::style::TokenStyle kw;
  kw.bold = true;
  kw.text_color = "#007020";
  // A background is set, yet the expected keyword style has only bold and colour: the character
  // style carries no shading. The colour loses its "#".
  kw.background_color = "#ffffff";
  theme.text_styles["Keyword"] = kw;
  brenk_highlight::style::TokenStyle plain;
  // Added second but expected first, so the order of the output does not follow the order of
  // insertion. With nothing set the style is still written, with empty run properties.
  theme.text_styles["Alert"] = plain;
  std::string out = styles::styles_with_highlighting(theme);
  const std::string alert =
      "  <w:style w:type=\"character\" w:styleId=\"AlertTok\">\n"
      "    <w:name w:val=\"AlertTok\"/>\n"
      "    <w:basedOn w:val=\"VerbatimChar\"/>\n"
      "    <w:rPr></w:rPr>\n"
      "  </w:style>\n";
  const std::string keyword =
      "  <w:style w:type=\"character\" w:styleId=\"KeywordTok\">\n"
      "    <w:name w:val=\"KeywordTok\"/>\n"
      "    <w:basedOn w:val=\"VerbatimChar\"/>\n"
      "    <w:rPr><w:b/><w:color w:val=\"007020\"/></w:rPr>\n"
      "  </w:style>\n";
  std::string builtin(styles::kBuiltinStyles);
  // "</w:styles>\n" is 12 bytes long; the new styles go in just before it and the closing tag is
  // put back.
  std::string expected = builtin.substr(0, builtin.size() - 12) + alert + keyword + "</w:styles>\n";
  EXPECT_EQ(out, expected);
}

TEST(DocxStyles, BuiltinPartsKeepTheirLayout) {
  EXPECT_EQ(styles::kBuiltinWebSettings.size(), 127u);
  EXPECT_EQ(styles::kBuiltinSettings.size(), 261u);
  EXPECT_EQ(styles::kBuiltinFontTable.size(), 308u);
  for (auto text : {styles::kBuiltinStyles, styles::kBuiltinSettings, styles::kBuiltinWebSettings,
                    styles::kBuiltinFontTable, styles::kBuiltinTheme}) {
    // The XML declaration with its line feed is 39 bytes long.
    EXPECT_EQ(text.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    EXPECT_EQ(text.back(), '\n');
  }
  // styles_with_highlighting adds its styles ahead of this closing tag, so the built-in text has
  // to end in exactly these bytes.
  EXPECT_EQ(styles::kBuiltinStyles.substr(styles::kBuiltinStyles.size() - 12), "</w:styles>\n");
}

ast::ListAttributes list(std::int64_t start, ast::ListNumberStyle style = ast::ListNumberStyle::DefaultStyle,
                         ast::ListNumberDelimiter delim = ast::ListNumberDelimiter::DefaultDelim) {
  ast::ListAttributes a;
  a.start = start;
  a.style = style;
  a.delim = delim;
  return a;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST(DocxNumbering, OrderedListsShareAbstractsAndRestart) {
  ListPlan plan;
  // Two equal lists get different instances, 1001 and 1002, so the second starts counting afresh
  // instead of going on from the first.
  EXPECT_EQ(plan.ordered(list(1)), 1001u);
  EXPECT_EQ(plan.ordered(list(1)), 1002u);
  EXPECT_EQ(plan.ordered(list(12)), 1003u);
  EXPECT_EQ(plan.ordered(list(15)), 1004u);
  EXPECT_EQ(plan.ordered(list(-3, ast::ListNumberStyle::UpperAlpha, ast::ListNumberDelimiter::TwoParens)), 1005u);
  // Five lists share three definitions: the two that start at 1, the two that start at 12 and 15,
  // and the last one alone.
  ASSERT_EQ(plan.abstracts.size(), 3u);
  EXPECT_EQ(plan.abstracts[0].first, 99201u);
  // The start adds at most 9 to the id, so 12 and 15 both lead to 99209.
  EXPECT_EQ(plan.abstracts[1].first, 99209u);
  // The start of -3 adds 0, not a negative number; the 600 and 30 come from the style and
  // delimiter, which add nothing when left at their defaults.
  EXPECT_EQ(plan.abstracts[2].first, 99200u + 600 + 30);
  std::string xml = numbering::numbering_xml(plan);
  EXPECT_NE(xml.find("<w:abstractNum w:abstractNumId=\"99209\"><w:nsid w:val=\"00A99209\" />"), std::string::npos);
  // The shared definition keeps the start of the list that created it, 12. The list starting at 15
  // therefore depends on its override.
  EXPECT_NE(xml.find("<w:lvl w:ilvl=\"0\"><w:start w:val=\"12\" /><w:numFmt w:val=\"decimal\" />"
                     "<w:lvlText w:val=\"%1.\" /><w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"720\" "
                     "w:hanging=\"360\" /></w:pPr></w:lvl>"),
            std::string::npos);
  // The placeholder counts from 1 while ilvl counts from 0, so level 2 shows "%3".
  EXPECT_NE(xml.find("<w:lvl w:ilvl=\"2\"><w:start w:val=\"-3\" /><w:numFmt w:val=\"upperLetter\" />"
                     "<w:lvlText w:val=\"(%3)\" />"),
            std::string::npos);
  // Each ordered instance overrides all nine levels: 9 for the one list at 15, 9 for the one at
  // -3, and 2 * 9 = 18 for the two lists at 1.
  EXPECT_EQ(count(xml, "<w:startOverride w:val=\"15\" />"), 9u);
  EXPECT_EQ(count(xml, "<w:startOverride w:val=\"-3\" />"), 9u);
  EXPECT_EQ(count(xml, "<w:startOverride w:val=\"1\" />"), 18u);
  // Instance 1000 is there in every plan, which is why the numbers handed out begin at 1001. It
  // points to definition 990 and has no overrides.
  EXPECT_NE(xml.find("<w:num w:numId=\"1000\"><w:abstractNumId w:val=\"990\" /></w:num>"
                     "<w:num w:numId=\"1001\"><w:abstractNumId w:val=\"99201\" /><w:lvlOverride w:ilvl=\"0\">"),
            std::string::npos);
  // DefaultStyle cycles decimal, lowerLetter, lowerRoman.
  EXPECT_NE(xml.find("<w:lvl w:ilvl=\"4\"><w:start w:val=\"1\" /><w:numFmt w:val=\"lowerLetter\" />"),
            std::string::npos);
}

TEST(DocxNumbering, BulletAndTaskDefinitions) {
  ListPlan plan;
  Shape bullet;
  Shape task;
  task.kind = Shape::Kind::Task;
  Shape ticked = task;
  ticked.ticked = true;
  // Each call hands out a new instance, while a definition is recorded once: five calls leave
  // three abstracts.
  EXPECT_EQ(plan.instance_of(kBulletAbstract, bullet), 1001u);
  EXPECT_EQ(plan.instance_of(kBulletAbstract, bullet), 1002u);
  EXPECT_EQ(plan.instance_of(kTaskAbstract, task), 1003u);
  EXPECT_EQ(plan.instance_of(kTickedTaskAbstract, ticked), 1004u);
  EXPECT_EQ(plan.instance_of(kTaskAbstract, task), 1005u);
  ASSERT_EQ(plan.abstracts.size(), 3u);
  std::string xml = numbering::numbering_xml(plan);
  // The indent grows by 720 for each level, so level 1 stands at 2 * 720 = 1440.
  EXPECT_NE(xml.find("<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\" /><w:lvlText w:val=\"o\" />"
                     "<w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\" /></w:pPr>"
                     "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\" "
                     "w:hint=\"default\" /></w:rPr></w:lvl>"),
            std::string::npos);
  // Open and ticked boxes are separate definitions, and each repeats its sign on all nine levels.
  EXPECT_EQ(count(xml, "<w:lvlText w:val=\"\xE2\x98\x90\" />"), 9u);
  EXPECT_EQ(count(xml, "<w:lvlText w:val=\"\xE2\x98\x92\" />"), 9u);
  EXPECT_EQ(count(xml, "<w:lvlText w:val=\" \" />"), 9u);
  // Unlike ordered lists, these have no number to restart, so their instances need no override.
  EXPECT_EQ(count(xml, "<w:lvlOverride"), 0u);
}

}  // namespace

namespace {

// Reading a missing name with [] would add an empty entry and change the size, so the tests assert
// that a part is present before they take its text.
std::map<std::string, std::string> unpack(const std::vector<std::uint8_t>& bytes) {
  std::map<std::string, std::string> out;
  for (auto& e : brenk_core::container::zip::read(std::span<const std::uint8_t>(bytes)))
    out[e.name] = std::string(e.data.begin(), e.data.end());
  return out;
}

// Puts all images into one paragraph in the given order, which fixes the order in which ids are
// handed out.
ast::Document image_doc(std::vector<std::string> urls) {
  ast::Inlines inl;
  for (auto& u : urls) {
    ast::Target t;
    t.url = u;
    inl.push_back(ast::Image(ast::Attr{}, ast::Inlines{ast::Inline(ast::Str{"alt"})}, t));
  }
  ast::Document d;
  d.blocks.push_back(ast::Para{inl});
  return d;
}

// A 2 x 1 JPEG header at 96 dpi.
const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00, 0x01,
                                         0x01, 0x01, 0x00, 0x60, 0x00, 0x60, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B,
                                         0x08, 0x00, 0x01, 0x00, 0x02, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};

TEST(DocxImages, MediaBagItemsWithoutTypeTakeItFromTheExtension) {
  brenk_core::WriterOptions options;
  options.media->insert("pics/photo.JPG", std::nullopt, kJpeg);
  // These bytes are a JPEG as well, but without a type or an extension the item is stored as .bin;
  // the content is not used to find the type.
  options.media->insert("blob", std::nullopt, kJpeg);
  auto parts = unpack(DocxWriter().write(image_doc({"pics/photo.JPG", "blob", "pics/photo.JPG"}), options));
  // The upper-case .JPG still gives image/jpeg and a lower-case extension in the part's name.
  ASSERT_TRUE(parts.count("word/media/rId9.jpg"));
  EXPECT_EQ(parts["word/media/rId9.jpg"], std::string(kJpeg.begin(), kJpeg.end()));
  ASSERT_TRUE(parts.count("word/media/rId12.bin"));
  EXPECT_EQ(parts.size(), 18u);  // 16 fixed parts and two media parts: the third drawing reuses the first
  // References into a std::map stay valid when [] adds entries, so this one and body can be held
  // across later lookups.
  const std::string& types = parts["[Content_Types].xml"];
  EXPECT_NE(types.find("PartName=\"/word/media/rId9.jpg\" ContentType=\"image/jpeg\""), std::string::npos);
  EXPECT_NE(types.find("PartName=\"/word/media/rId12.bin\" ContentType=\"application/octet-stream\""),
            std::string::npos);
  const std::string& body = parts["word/document.xml"];
  // 2 x 1 pixels at 96 dpi: 19050 x 9525 EMU.
  EXPECT_NE(body.find("<wp:extent cx=\"19050\" cy=\"9525\" />"), std::string::npos);
  // Relationship and drawing ids share one counter, and each drawing takes three numbers: 9, 12
  // and 15 begin the three images. The third reuses rId9 for its data but still uses up 15, so its
  // own ids are 16 and 17.
  EXPECT_NE(body.find("<wp:docPr id=\"16\" name=\"Picture\" descr=\"alt\" title=\"\" />"), std::string::npos);
  EXPECT_NE(body.find("<pic:cNvPr id=\"17\" name=\"Picture\" descr=\"pics/photo.JPG\" />"), std::string::npos);
  EXPECT_EQ(body.find("r:embed=\"rId15\""), std::string::npos);
  EXPECT_EQ(count(body, "r:embed=\"rId9\""), 2u);
}

TEST(DocxImages, MediaBagComesBeforeDataUris) {
  brenk_core::WriterOptions options;
  const std::string uri = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
  // The bag holds the same URI with a different type, JPEG instead of GIF. The .jpg part shows
  // that the whole URL is looked up in the bag before its data would be decoded.
  options.media->insert(uri, std::string("image/jpeg"), kJpeg);
  auto parts = unpack(DocxWriter().write(image_doc({uri}), options));
  EXPECT_TRUE(parts.count("word/media/rId9.jpg"));
}

}  // namespace

}  // namespace test_docx_writer
