// What of the ODT writer convert cannot reach: media-bag pictures and their dedup, the
// timestamp of meta.xml, and the number and dimension forms of the picture sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/container/zip.hpp"
#include "writers/odt/meta.hpp"
#include "writers/odt/media.hpp"
#include "writers/odt/odt.hpp"

namespace test_odt_writer {

namespace {

using namespace brenk_ast::ast;
namespace odt = brenk_writers::odt;
namespace zip = brenk_core::container::zip;

// The url doubles as the key of the media bag, so it has to match a name given to media->insert
// for the picture to be stored. No width or height is set, which leaves the frame size to the
// writer.
Inline image(const std::string& url) {
  Image img;
  img.target().url = url;
  img.content.push_back(Str{"alt"});
  return img;
}

// Reads the package back through the zip reader, which lets the tests look at entries by position
// as well as by name.
std::vector<zip::ZipEntry> write(const Document& doc, const brenk_core::WriterOptions& options) {
  return zip::read(odt::write_odt(doc, options));
}

// A missing part gives a marker text instead of stopping the test. Searches that expect a match
// then fail, but a search expecting no match would pass on a missing part.
std::string text(const std::vector<zip::ZipEntry>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return std::string(e.data.begin(), e.data.end());
  return "<missing " + name + ">";
}

// The first two pictures come without a type, so it is worked out from the name: .JPG gives
// image/jpeg in spite of its capitals, and the unknown .zzz gives application/octet-stream, whose
// subtype then serves as the file extension.
TEST(OdtWriter, MediaBagPicturesAndTheirTypes) {
  brenk_core::WriterOptions options;
  options.media->insert("a/pic.JPG", std::nullopt, {1, 2, 3});
  options.media->insert("b/file.zzz", std::nullopt, {4});
  options.media->insert("c.svg", std::string("image/svg+xml"),
                        {'<', 's', 'v', 'g', ' ', 'w', 'i', 'd', 't', 'h', '=', '"', '8', '"', ' ', 'h', 'e', 'i',
                         'g', 'h', 't', '=', '"', '4', '"', '>'});
  Document doc;
  doc.blocks.push_back(Para{{image("a/pic.JPG"), image("b/file.zzz"), image("c.svg"), image("a/pic.JPG")}});
  auto entries = write(doc, options);
  // Six fixed parts come first, then one entry for each distinct picture: four images but three
  // pictures make nine. The indexes 6 to 8 below rest on that order.
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[6].name, "Pictures/0.jpg");
  EXPECT_EQ(entries[7].name, "Pictures/1.octet-stream");
  EXPECT_EQ(entries[8].name, "Pictures/2.svg");
  std::string manifest = text(entries, "META-INF/manifest.xml");
  EXPECT_NE(manifest.find("manifest:full-path=\"Pictures/0.jpg\" manifest:media-type=\"image/jpeg\""), std::string::npos);
  EXPECT_NE(manifest.find("manifest:full-path=\"Pictures/1.octet-stream\" manifest:media-type=\"application/octet-stream\""),
            std::string::npos);
  std::string content = text(entries, "content.xml");
  // The SVG's own 8 by 4 pixels at 96 to the inch become 8 / 96 * 72 = 6 and 4 / 96 * 72 = 3
  // points. The frame name counts images from 1, while the entry name counts stored pictures from
  // 0.
  EXPECT_NE(content.find("<draw:frame draw:name=\"img3\" svg:width=\"6.0pt\" svg:height=\"3.0pt\">"), std::string::npos);
  // The fourth picture is the first again: it points at the same entry in a frame of its own.
  EXPECT_NE(content.find("<draw:frame draw:name=\"img4\" svg:width=\"100.0pt\" svg:height=\"100.0pt\"><draw:image "
                         "xlink:href=\"Pictures/0.jpg\""),
            std::string::npos);
}

// The picture is 1 MiB, so two uncompressed copies would already reach the 2 MiB limit. The entry
// count is the stricter check, since it also catches copies that compress well.
TEST(OdtWriter, ManyFramesOfOnePictureStoreItOnce) {
  brenk_core::WriterOptions options;
  options.media->insert("big.png", std::string("image/png"), std::vector<std::uint8_t>(1 << 20, 7));
  Document doc;
  Inlines many;
  for (int i = 0; i < 2000; ++i) many.push_back(image("big.png"));
  doc.blocks.push_back(Para{many});
  auto bytes = odt::write_odt(doc, options);
  EXPECT_LT(bytes.size(), 2u << 20);
  auto entries = zip::read(bytes);
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_EQ(entries[6].name, "Pictures/0.png");
}

// Timestamps are seconds since 1970 in UTC, and both dates get the same value. The last case goes
// through WriterOptions, which shows that write_odt hands the option on to meta.xml.
TEST(OdtWriter, MetaDatesFollowTheTimestamp) {
  MetaMap meta;
  std::string m = odt::meta::meta_xml(meta, 1);
  EXPECT_NE(m.find("<meta:creation-date>1970-01-01T00:00:01Z</meta:creation-date><dc:date>1970-01-01T00:00:01Z</dc:date>"),
            std::string::npos);
  m = odt::meta::meta_xml(meta, 1700000000);
  EXPECT_NE(m.find("<meta:creation-date>2023-11-14T22:13:20Z</meta:creation-date><dc:date>2023-11-14T22:13:20Z</dc:date>"),
            std::string::npos);
  brenk_core::WriterOptions options;
  options.timestamp = 86400;
  auto entries = write(Document{}, options);
  EXPECT_NE(text(entries, "meta.xml").find("<dc:date>1970-01-02T00:00:00Z</dc:date>"), std::string::npos);
}

// Whole numbers keep one decimal, large ones get no exponent, and a third is written with the
// sixteen digits needed to read the same double back.
TEST(OdtWriter, ShowNumber) {
  using odt::media::odt_show_number;
  EXPECT_EQ(odt_show_number(0), "0.0");
  EXPECT_EQ(odt_show_number(800), "800.0");
  EXPECT_EQ(odt_show_number(141.75), "141.75");
  EXPECT_EQ(odt_show_number(0.1), "0.1");
  EXPECT_EQ(odt_show_number(0.05), "0.05");
  EXPECT_EQ(odt_show_number(1e7), "10000000.0");
  EXPECT_EQ(odt_show_number(12345678), "12345678.0");
  EXPECT_EQ(odt_show_number(-2.5), "-2.5");
  EXPECT_EQ(odt_show_number(1.0 / 3), "0.3333333333333333");
}

// Inches are rounded to six significant digits and lose trailing zeros: 1.1811023622 becomes
// 1.18110 and then 1.1811.
TEST(OdtWriter, ShowInchesAndDimensions) {
  using odt::media::odt_parse_dimension;
  using odt::media::odt_show_inches;
  EXPECT_EQ(odt_show_inches(2), "2");
  EXPECT_EQ(odt_show_inches(1.5), "1.5");
  EXPECT_EQ(odt_show_inches(1.1811023622), "1.1811");
  EXPECT_EQ(odt_show_inches(1.0416666), "1.04167");
  auto d = odt_parse_dimension(" 50 % ");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->kind, odt::media::SizeSpec::Percent);
  // A percentage stays as written, 50 and not 0.5, so users of the value must look at kind first.
  EXPECT_DOUBLE_EQ(d->value, 50);
  d = odt_parse_dimension("2em");
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->value, 0.34375);
  d = odt_parse_dimension("5");
  ASSERT_TRUE(d);
  // A bare number counts as pixels, 96 to the inch.
  EXPECT_DOUBLE_EQ(d->value, 5.0 / 96);
  // Number parsers often accept "inf" and "nan", and "infin" could be split into "inf" and the
  // unit "in". 1e999 is too large for a double.
  for (const char* bad : {"", "inf", "nan", "infin", "NaNpx", "1e999in", "x", "%", "abc%"})
    EXPECT_FALSE(odt_parse_dimension(bad)) << bad;
}

TEST(OdtWriter, PictureExtensions) {
  EXPECT_EQ(odt::media::picture_extension("image/png"), "png");
  // A subtype with a quote or a space could break the part name or the XML attribute that holds
  // it, so "bin" takes its place.
  EXPECT_EQ(odt::media::picture_extension("image/x\" y=\""), "bin");
}

}  // namespace

}  // namespace test_odt_writer
