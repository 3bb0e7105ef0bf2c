// Internals of the HTML writers that convert() cannot reach directly: URI and attribute
// helpers, image sizes and dimensions, the row-span grid, escaping and line formation.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "growth.hpp"
#include "writers/common/dimensions.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/common/image_size.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/common/uri.hpp"
#include "writers/html/escape.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/html.hpp"
#include "writers/html/pipeline.hpp"

namespace test_html_writer {

namespace {

using namespace brenk_ast::ast;
namespace uri = brenk_writers::common::uri;
namespace ha = brenk_writers::common::html_attr;
namespace dim = brenk_writers::common::dimensions;
namespace isz = brenk_writers::image_size;
namespace h = brenk_writers::html;
using brenk_core::WrapMode;
using namespace std::string_literals;

// The writers' marks NUL, U+0002 and U+0003 would be invisible in a failure message, so
// expectations are written against visible forms, a NUL as a backslash and a 0. The loop covers
// the string's full length, so an embedded NUL does not cut the text short.
std::string show(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\0') out += "\\0";
    else if (c == '\x02') out += "\\2";
    else if (c == '\x03') out += "\\3";
    else out += c;
  }
  return out;
}

TEST(Uri, EscapeAndSchemes) {
  // The space, the bar and the brace become %20, %7C and %7B, while the two bytes of é pass
  // through unescaped.
  EXPECT_EQ(uri::escape_uri("a b|c{é"), "a%20b%7Cc%7Bé");
  EXPECT_FALSE(uri::is_uri_scheme(""));
  // A digit may not open a scheme name, while a plus sign may stand inside one, as in svn+ssh.
  EXPECT_FALSE(uri::is_uri_scheme("1ab"));
  EXPECT_TRUE(uri::is_uri_scheme("svn+ssh"));
  EXPECT_TRUE(uri::is_known_scheme("HTTPS"));
  EXPECT_FALSE(uri::is_known_scheme("javascript"));
  EXPECT_TRUE(uri::is_uri("mailto:someone@example.org"));
  EXPECT_FALSE(uri::is_uri("no colon"));
  // http is a known scheme, but the blank after the colon is enough for the text to be refused as
  // a URI.
  EXPECT_FALSE(uri::is_uri("http: x"));
}

TEST(Uri, PercentEscapesAndLabels) {
  EXPECT_TRUE(uri::is_percent_escaped_uri("a%2Fb", false));
  // An escape needs two hex digits after the percent sign: %2 at the end stops short and %zz has
  // the wrong letters. The second argument decides whether text outside ASCII is let through, as
  // the two é cases show.
  EXPECT_FALSE(uri::is_percent_escaped_uri("a%2", false));
  EXPECT_FALSE(uri::is_percent_escaped_uri("a%zz", false));
  EXPECT_TRUE(uri::is_percent_escaped_uri("é", true));
  EXPECT_FALSE(uri::is_percent_escaped_uri("é", false));
  EXPECT_TRUE(uri::is_percent_escaped_uri("", false));
  EXPECT_TRUE(uri::label_matches_url("a b", "a%20b"));
  EXPECT_TRUE(uri::label_matches_url("a%2", "a%2"));
  // The label is compared with the decoded URL: %25 decodes to a percent sign, so a%252 becomes
  // a%2 and equals the label. An escape cut short, like the a%2 one line up, stays as it is.
  EXPECT_TRUE(uri::label_matches_url("a%2", "a%252"));
  EXPECT_FALSE(uri::label_matches_url("ab", "a%2"));
  EXPECT_FALSE(uri::label_matches_url("\xFF", "%FF"));  // decodes to invalid UTF-8
}

TEST(HtmlAttr, EscapesAndNames) {
  // The flag decides whether double quotes are escaped, as text between tags does not need it. The
  // apostrophe stays here, whereas escape_html_attr turns it into a numeric reference.
  EXPECT_EQ(ha::escape_xml("it's \"<&>\"", true), "it's &quot;&lt;&amp;&gt;&quot;");
  EXPECT_EQ(ha::escape_xml("\"", false), "\"");
  EXPECT_EQ(ha::escape_html_attr("it's"), "it&#39;s");
  for (const char* k : {"data-x", "aria-label", "onclick", "xml:lang", "epub:type", "width", "wrap", "abbr"})
    EXPECT_TRUE(ha::is_known_attribute(k)) << k;
  // Names are matched exactly as written, so the capital letter makes Class an unknown attribute.
  for (const char* k : {"Class", "foo", ""}) EXPECT_FALSE(ha::is_known_attribute(k)) << k;
  for (const char* k : {"x", "data-a.b", "x:y", "é"}) EXPECT_TRUE(ha::is_valid_attribute_name(k)) << k;
  // Apart from the empty name, each of these holds a character that would end the name or the tag
  // once written: a blank, a tab, a quote, an equals sign, a slash or a closing angle bracket.
  for (const char* k : {"", "x><script>", "a b", "a\"", "a=b", "a/b", "a'b", "a\tb"})
    EXPECT_FALSE(ha::is_valid_attribute_name(k)) << k;
}

TEST(HtmlAttr, RenderAttrTokens) {
  // Three keys, three outcomes: foo is valid but unknown and gains the data- prefix, the second is
  // no attribute name and is dropped with its value, and title is known and is written unchanged.
  Attr a{"sec", {"a", "b"}, {{"foo", "1"}, {"x\"><script>", "2"}, {"title", "t"}}};
  EXPECT_EQ(ha::render_attr_tokens(a, &ha::escape_attr), " id=\"sec\" class=\"a b\" data-foo=\"1\" title=\"t\"");
  EXPECT_EQ(ha::render_attr_tokens(Attr{}, &ha::escape_attr), "");
}

TEST(HtmlAttr, RenderAttrTokensNeverRepeatsAName) {
  // The id and class keys lose to the fields of the same name, href and title are ruled out by the
  // list passed in, which matches without regard to case, and foo becomes data-foo, so the later
  // data-foo is a repeat and its value 2 is lost.
  Attr a{"i", {"c"}, {{"id", "x"}, {"class", "y"}, {"href", "z"}, {"foo", "1"}, {"data-foo", "2"}, {"title", "t"}}};
  EXPECT_EQ(ha::render_attr_tokens(a, &ha::escape_attr, {"HREF", "title"}), " id=\"i\" class=\"c\" data-foo=\"1\"");
  // With the id and class fields empty nothing has used those names yet, so the keys are written
  // after all.
  Attr b{"", {}, {{"id", "x"}, {"class", "y"}}};
  EXPECT_EQ(ha::render_attr_tokens(b, &ha::escape_attr, {""}), " id=\"x\" class=\"y\"");
}

TEST(Dimensions, Parse) {
  auto pct = dim::parse_dimension("50%");
  ASSERT_TRUE(pct);
  EXPECT_EQ(std::get<dim::Percent>(*pct).value, 50.0);
  EXPECT_EQ(std::get<dim::Pixels>(*dim::parse_dimension("120")).count, 120u);
  EXPECT_EQ(std::get<dim::Pixels>(*dim::parse_dimension("120px")).count, 120u);
  // Pixels are whole numbers and the fraction is cut off, not rounded: 12.7px gives 12.
  EXPECT_EQ(std::get<dim::Pixels>(*dim::parse_dimension("12.7px")).count, 12u);
  auto cm = std::get<dim::Length>(*dim::parse_dimension("2.5cm"));
  EXPECT_EQ(cm.value, 2.5);
  EXPECT_EQ(cm.unit, "cm");
  // Both spellings of the inch come out as the unit "in", so later code has one name to handle.
  EXPECT_EQ(std::get<dim::Length>(*dim::parse_dimension("1inch")).unit, "in");
  // Refused are upper-case units, a blank before the unit, signs, exponents, a missing digit on
  // either side of the point, and a unit without a number.
  for (const char* bad : {"5PX", "5 px", "-5", ".5", "5.", "5e3", "", "px", "%"})
    EXPECT_FALSE(dim::parse_dimension(bad)) << bad;
  // A pica is a sixth of an inch. Pixels have no entry, as their size in inches depends on a
  // resolution.
  EXPECT_EQ(*dim::unit_inches("pc"), 1.0 / 6.0);
  EXPECT_FALSE(dim::unit_inches("px"));
}

TEST(Dimensions, FormatAndNormalize) {
  // Digits are rounded and trailing zeros then dropped: 1.234567 gives 1.23457, while 3.000001
  // rounds to 3.00000 and is written as 3.
  EXPECT_EQ(dim::format_length_dimension(1.234567, "in"), "1.23457in");
  EXPECT_EQ(dim::format_length_dimension(2.0, "cm"), "2cm");
  EXPECT_EQ(dim::format_length_dimension(3.000001, "in"), "3in");
  EXPECT_EQ(dim::format_length_dimension(2.5, "cm"), "2.5cm");
  using P = std::vector<std::pair<std::string, std::string>>;
  // A percentage has to move into a style, which takes the place of the width at the front of the
  // list; the plain pixel height stays an attribute.
  Attr a{"i", {"c"}, {{"width", "50%"}, {"alt", "x"}, {"height", "100"}}};
  EXPECT_EQ(dim::normalize_image_attr(a).attrs, (P{{"style", "width:50.0%"}, {"alt", "x"}, {"height", "100"}}));
  a.attrs.push_back({"style", "color:red"});
  // An existing style is merged, not repeated: its text comes first and the new width follows
  // after a semicolon.
  EXPECT_EQ(dim::normalize_image_attr(a).attrs,
            (P{{"style", "color:red;width:50.0%"}, {"alt", "x"}, {"height", "100"}}));
  // A width that does not parse is dropped, leaving no empty style behind.
  EXPECT_EQ(dim::normalize_image_attr(Attr{"", {}, {{"width", "abc"}}}).attrs, P{});
  EXPECT_EQ(dim::normalize_image_attr(Attr{"", {}, {{"width", "0.00001%"}, {"height", "3cm"}}}).attrs,
            (P{{"style", "width:1e-5%; height:3cm"}}));
  EXPECT_EQ(dim::normalize_image_attr(a).id, "i");
}

// The eight bytes are the PNG signature, so the first chunk starts at offset 8.
std::vector<std::uint8_t> png_with_chunks(std::vector<std::vector<std::uint8_t>> chunks) {
  std::vector<std::uint8_t> d{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  for (auto& c : chunks) d.insert(d.end(), c.begin(), c.end());
  return d;
}
// PNG stores its integers with the high byte first; each cast keeps the low eight bits of the
// shifted value.
std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
// A chunk is the data length, a four-letter type, the data and a four-byte checksum. The override
// lets the stated length differ from the real one, and its own flag keeps an override of 0
// possible.
std::vector<std::uint8_t> chunk(const char* type, std::vector<std::uint8_t> data, std::uint32_t len_override = 0,
                                bool override_len = false) {
  std::vector<std::uint8_t> c = be32(override_len ? len_override : std::uint32_t(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // The checksum is left as zeros: a reader has to step over these four bytes to find the next
  // chunk, but the tests expect results without a valid sum.
  c.insert(c.end(), 4, 0);
  return c;
}
// The payload of a pHYs chunk: pixels per unit across and down, then the unit byte, where 1 means
// the metre and 0 leaves the unit open.
std::vector<std::uint8_t> phys(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  auto d = be32(x);
  auto e = be32(y);
  d.insert(d.end(), e.begin(), e.end());
  d.push_back(unit);
  return d;
}

TEST(ImageSize, PngGifDimensions) {
  // The header payload starts with width and height, four bytes each with the high byte first, so
  // bytes 3 and 7 are their low bytes.
  std::vector<std::uint8_t> ihdr(13, 0);
  ihdr[3] = 100;  // width 100
  ihdr[7] = 50;   // height 50
  auto png = png_with_chunks({chunk("IHDR", ihdr)});
  EXPECT_EQ(isz::image_dimensions(png), (isz::Size{100, 50}));
  // Height ends at byte 24, after 8 of signature, 8 of length and type and 8 of sizes; 23 bytes
  // cut off its last byte.
  std::vector<std::uint8_t> short_png(png.begin(), png.begin() + 23);
  EXPECT_FALSE(isz::image_dimensions(short_png));
  // GIF stores sizes with the low byte first, right after the six-letter signature: 0x10, 0x01
  // reads as 0x110.
  std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 0x10, 0x01, 0x20, 0x00};
  EXPECT_EQ(isz::image_dimensions(gif), (isz::Size{0x110, 0x20}));
}

TEST(ImageSize, PngDpiWalk) {
  std::vector<std::uint8_t> ihdr(13, 0);
  // Pixels per metre times 0.0254 gives dots per inch, with the fraction cut off: 2835 gives
  // 72.009 and so 72, while 11811 gives 299.9994 and so 299.
  EXPECT_EQ(isz::image_dpi(png_with_chunks({chunk("IHDR", ihdr), chunk("pHYs", phys(2835, 2835, 1))})),
            (isz::Dpi{72, 72}));
  EXPECT_EQ(isz::image_dpi(png_with_chunks({chunk("IHDR", ihdr), chunk("pHYs", phys(11811, 11811, 1))})),
            (isz::Dpi{299, 299}));
  // The axes are handled apart: 39 per metre is 0.99 dots per inch, which cuts down to 0 and is
  // replaced by the default 72, while the other axis keeps its 299.
  EXPECT_EQ(isz::image_dpi(png_with_chunks({chunk("pHYs", phys(39, 11811, 1))})), (isz::Dpi{72, 299}));
  EXPECT_EQ(isz::image_dpi(png_with_chunks({chunk("pHYs", phys(11811, 11811, 0))})), (isz::Dpi{72, 72}));
  EXPECT_EQ(isz::image_dpi(png_with_chunks({chunk("IHDR", ihdr)})), (isz::Dpi{72, 72}));
  // A chunk length near 4 GiB must end the walk rather than wrap around to earlier data.
  auto wrap = png_with_chunks({chunk("tEXt", {}, 0xFFFFFFF4u, true), chunk("pHYs", phys(11811, 11811, 1))});
  // The stated length 0xFFFFFFF4 plus the 12 bytes of length, type and checksum is exactly 2 to
  // the power 32, so a 32-bit sum would come to 0 and the walk would stand still.
  EXPECT_EQ(isz::image_dpi(wrap), (isz::Dpi{72, 72}));
  // A pHYs chunk cut short before its unit byte.
  auto cut = png_with_chunks({chunk("pHYs", phys(11811, 11811, 1))});
  // Signature, length with type, and the two densities take 8 bytes each; the unit byte would be
  // the next one.
  cut.resize(8 + 8 + 8);
  EXPECT_EQ(isz::image_dpi(cut), (isz::Dpi{72, 72}));
}

TEST(ImageSize, JpegAndWebp) {
  // Byte 13 is the unit, 2 for dots per centimetre, followed by the densities 28 and 118. Times
  // 2.54 these are 71.12 and 299.72, expected as 72 and 300, so unlike the PNG case the fraction
  // goes up.
  std::vector<std::uint8_t> jfif{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 2, 0, 28, 0, 118, 0, 0};
  EXPECT_EQ(isz::image_dpi(jfif), (isz::Dpi{72, 300}));
  jfif[13] = 0;
  EXPECT_EQ(isz::image_dpi(jfif), (isz::Dpi{72, 72}));
  EXPECT_EQ(isz::jfif_dpi(1, 0, 5), std::nullopt);
  // After the marker, the length and the precision byte a JPEG frame header stores height before
  // width, so 0x0102 is the height although Size takes the width first. Ten bytes lose the last
  // byte of the width.
  std::vector<std::uint8_t> sof{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(isz::jpeg_dimensions(sof), (isz::Size{0x0304, 0x0102}));
  sof.resize(10);
  EXPECT_FALSE(isz::jpeg_dimensions(sof));
  std::vector<std::uint8_t> webp{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L',
                                 0, 0, 0, 0, 0x2F, 0, 0, 0, 0};
  // A lossless WebP packs width and height as 14-bit fields, each one less than the real size: 99
  // and 49 stand for 100 and 50. The four bytes follow the 0x2F signature, low byte first.
  std::uint32_t v = 99 | (49u << 14);
  for (int k = 0; k < 4; ++k) webp[21 + k] = std::uint8_t(v >> (8 * k));
  EXPECT_EQ(isz::webp_dimensions(webp), (isz::Size{100, 50}));
  webp[15] = 'Q';
  EXPECT_FALSE(isz::webp_dimensions(webp));
}

TEST(RowSpanGrid, PlacesCellsUnderSpans) {
  using brenk_writers::common::tables::RowSpanGrid;
  auto cell = [](std::int64_t rs, std::int64_t cs) { Cell c; c.row_span = rs; c.col_span = cs; return c; };
  RowSpanGrid g(3);
  // The first cell reaches into the next row, so there column 0 yields a covered slot and the two
  // cells of r2 move to columns 1 and 2. By the third row the span is used up.
  std::vector<Cell> r1{cell(2, 1), cell(1, 1), cell(1, 1)};
  auto s1 = g.place_slots(r1);
  ASSERT_EQ(s1.size(), 3u);
  EXPECT_EQ(s1[2].column, 2u);
  std::vector<Cell> r2{cell(1, 1), cell(1, 1)};
  auto s2 = g.place_slots(r2);
  ASSERT_EQ(s2.size(), 3u);
  EXPECT_TRUE(s2[0].covered());
  EXPECT_EQ(s2[1].column, 1u);
  EXPECT_EQ(s2[2].column, 2u);
  std::vector<Cell> r3{cell(1, 1), cell(1, 1), cell(1, 1)};
  auto s3 = g.place_slots(r3);
  EXPECT_EQ(s3.size(), 3u);
  for (auto& s : s3) EXPECT_FALSE(s.covered());
  RowSpanGrid g2(3);
  // A column span of 5 starting at column 1 of 3 is cut to the 2 columns left, which makes one
  // slot for the cell and one covered slot.
  std::vector<Cell> wide{cell(1, 1), cell(1, 5)};
  auto s4 = g2.place_slots(wide);
  ASSERT_EQ(s4.size(), 3u);
  EXPECT_TRUE(s4[2].covered());
}

// The row layout written out plainly, column by column, as the reference for the grid.
std::vector<std::pair<int, std::size_t>> reference_slots(std::vector<std::int64_t>& pending, std::size_t columns,
                                                         const std::vector<Cell>& cells) {
  std::vector<std::pair<int, std::size_t>> out;  // (cell index or -1, column)
  // Columns held from earlier rows are noted before any cell is placed, because only these have
  // used up one row at the end. A span that starts in this row must keep its full count for the
  // rows below.
  std::vector<std::size_t> noted;
  for (std::size_t c = 0; c < pending.size(); ++c)
    if (pending[c] > 0) noted.push_back(c);
  std::size_t c = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    while (c < pending.size() && pending[c] > 0) out.push_back({-1, c++});
    out.push_back({static_cast<int>(i), c});
    // A cell beyond the declared columns still gets one column of its own, so long rows are kept
    // whole.
    std::int64_t left = c < columns ? static_cast<std::int64_t>(columns - c) : 1;
    std::int64_t span = cells[i].col_span;
    // A span of zero, a negative one or one above the 32-bit range counts as 1; others are cut to
    // the columns left. So 1 shifted by 40 becomes 1, not the rest of the row.
    std::int64_t eff = (span <= 0 || span > 4294967295LL) ? 1 : std::min(span, left);
    for (std::int64_t k = 1; k < eff; ++k) out.push_back({-1, c + k});
    std::size_t e = c + eff;
    if (pending.size() < e) pending.resize(e, 0);
    // A cell may spread over a column still held from above, and its own count then replaces the
    // old one.
    for (std::size_t k = c; k < e; ++k) pending[k] = std::max<std::int64_t>(cells[i].row_span - 1, 0);
    c = e;
  }
  while (c < pending.size() && pending[c] > 0) out.push_back({-1, c++});
  // A noted column that was overwritten with 0 goes to -1 here, which the tests for a count above
  // 0 still read as free.
  for (std::size_t k : noted) --pending[k];
  return out;
}

TEST(RowSpanGrid, MatchesPlainLayoutOnRandomTables) {
  using brenk_writers::common::tables::RowSpanGrid;
  std::uint32_t seed = 12345;
  // A fixed seed makes each run see the same tables. The unsigned product wraps by definition, and
  // the result is taken from the higher bits, as the low bits of such a generator repeat quickly.
  auto rnd = [&](int n) { seed = seed * 1103515245u + 12345u; return static_cast<int>((seed >> 16) % n); };
  for (int table = 0; table < 2000; ++table) {
    std::size_t columns = rnd(6);
    RowSpanGrid full(columns);
    brenk_writers::common::tables::SpanTracker cells_only(columns);
    std::vector<std::int64_t> pending(columns, 0);
    for (int r = 0; r < 10; ++r) {
      std::vector<Cell> cells(rnd(7));
      for (auto& cell : cells) {
        // Row spans run from -1 to 2 and column spans from -1 to 3, with a rare huge value each,
        // so the handling of useless and overflowing spans is reached too.
        cell.row_span = rnd(12) == 0 ? std::numeric_limits<std::int64_t>::max() : rnd(4) - 1;
        cell.col_span = rnd(12) == 0 ? std::int64_t{1} << 40 : rnd(5) - 1;
      }
      auto expected = reference_slots(pending, columns, cells);
      auto got = full.place_slots(cells);
      std::vector<brenk_writers::common::tables::GridSlot> sparse;
      cells_only.place_cells(cells, sparse);
      ASSERT_EQ(got.size(), expected.size());
      std::size_t k = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        // The slot points into the row's own cells, so the pointer difference gives the cell's
        // index, the form the reference uses.
        int index = got[i].covered() ? -1 : static_cast<int>(got[i].cell - cells.data());
        EXPECT_EQ(index, expected[i].first);
        EXPECT_EQ(got[i].column, expected[i].second);
        if (index >= 0) {
          // The cells-only tracker must report the same cells in the same order with the covered
          // slots left out; k counts them, and the check after the loop finds any left over.
          ASSERT_LT(k, sparse.size());
          EXPECT_EQ(sparse[k].cell, got[i].cell);
          EXPECT_EQ(sparse[k].column, got[i].column);
          ++k;
        }
      }
      EXPECT_EQ(k, sparse.size());
    }
  }
}

// Tables of mostly plain rows (every cell one slot) with a span now and then, above, beside
// and below them: the cells-only tracker places every cell where the plain layout does.
TEST(SpanTracker, PlainRowsBetweenSpansMatchThePlainLayout) {
  std::uint32_t seed = 777;
  auto rnd = [&](int n) { seed = seed * 1103515245u + 12345u; return static_cast<int>((seed >> 16) % n); };
  for (int table = 0; table < 1500; ++table) {
    std::size_t columns = rnd(7);
    brenk_writers::common::tables::SpanTracker tracker(columns);
    std::vector<std::int64_t> pending(columns, 0);
    const int rows = 1 + rnd(40);
    for (int r = 0; r < rows; ++r) {
      std::vector<Cell> cells(rnd(9));
      for (auto& cell : cells) {
        // About nine cells in ten span no further than themselves, some written as 0 or -1, which
        // must behave as 1.
        cell.row_span = rnd(10) == 0 ? 1 + rnd(5) : (rnd(8) == 0 ? 0 : 1);
        cell.col_span = rnd(10) == 0 ? 1 + rnd(4) : (rnd(8) == 0 ? -1 : 1);
      }
      std::vector<std::pair<int, std::size_t>> expected;
      for (auto& slot : reference_slots(pending, columns, cells))
        if (slot.first >= 0) expected.push_back(slot);
      std::vector<brenk_writers::common::tables::GridSlot> got;
      tracker.place_cells(cells, got);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].cell - cells.data(), expected[i].first);
        EXPECT_EQ(got[i].column, expected[i].second);
      }
    }
  }
}

TEST(HtmlEscape, EscapeProtectRestore) {
  std::string out;
  // The string suffix keeps the embedded NUL. U+0001 serves as the escape sign: a NUL becomes
  // U+0001 and 0, and a real U+0001 is doubled, so neither is taken for one of the writer's own
  // marks.
  h::escape_into("a<b & \"c\" 'd'\0\x01"s, out, false, false);
  EXPECT_EQ(out, "a&lt;b &amp; \"c\" 'd'\x01" "0\x01\x01"s);
  EXPECT_EQ(h::escape_attr("\"'"), "&quot;&#39;");
  EXPECT_EQ(h::protect("<x>"), "<x>");
  std::string marked("a\x02" "b\x03", 4);
  EXPECT_EQ(h::restore(h::protect(marked)), marked);
  // U+0001 followed by something that is no escape code is left as it stands, and so is one at the
  // very end.
  EXPECT_EQ(h::restore("\x01x\x01"), "\x01x\x01");
}

TEST(HtmlReflow, WrapModes) {
  std::string words;
  // A NUL marks a space where a line may break. Its length has to be given, as a C string would
  // end at it.
  for (int i = 0; i < 30; ++i) words += std::string(i ? "\0" : "", i ? 1 : 0) + "word";
  std::string wrapped = h::reflow(words, WrapMode::Auto, 72);
  for (std::size_t start = 0, nl; start < wrapped.size(); start = nl + 1) {
    nl = wrapped.find('\n', start);
    if (nl == std::string::npos) nl = wrapped.size();
    EXPECT_LE(nl - start, 72u);
  }
  // Fourteen words and their spaces make 69 columns; a fifteenth would make 74, so the line breaks
  // before it.
  EXPECT_EQ(wrapped.substr(0, 75), std::string("word word word word word word word word word word word word word word\nword "));
  std::string long_word(100, 'x');
  EXPECT_EQ(h::reflow("a\0"s + long_word, WrapMode::Auto, 72), "a\n" + long_word);
  std::string runs("a\0\0\x02" "b", 5);
  // U+0002 marks a soft break. Without wrapping the whole run of marks shrinks to one space; when
  // breaks are preserved it becomes a newline and both spaces stay.
  EXPECT_EQ(h::reflow(runs, WrapMode::None, 72), "a b");
  EXPECT_EQ(h::reflow(runs, WrapMode::Preserve, 72), "a  \nb");
  // Wide characters count two columns.
  std::string wide;
  // Each word is two wide characters, so 4 columns in 6 bytes. Two words and a space take 9 of the
  // 10 columns, and a third would need 14.
  for (int i = 0; i < 5; ++i) wide += std::string(i ? "\0" : "", i ? 1 : 0) + "\xE4\xB8\xAD\xE4\xB8\xAD";
  EXPECT_EQ(h::reflow(wide, WrapMode::Auto, 10), "\xE4\xB8\xAD\xE4\xB8\xAD \xE4\xB8\xAD\xE4\xB8\xAD\n"
                                                 "\xE4\xB8\xAD\xE4\xB8\xAD \xE4\xB8\xAD\xE4\xB8\xAD\n"
                                                 "\xE4\xB8\xAD\xE4\xB8\xAD");
  // The text after U+0003 never pushes the word before it to a new line.
  EXPECT_EQ(h::reflow(std::string("aaaa\0<code>\x03", 12) + std::string(20, 'b'), WrapMode::Auto, 10),
            "aaaa\n<code>" + std::string(20, 'b'));
}

TEST(HtmlInlines, StripXmlInvalidAndInlineLine) {
  EXPECT_EQ(h::strip_xml_invalid("a\fb\tc\n\r"), "ab\tc\n\r");
  Inlines xs{Str{"a"}, Space{}, Space{}, Str{"b"}, SoftBreak{}};
  // Neighbouring spaces are not merged on an inline line, and a soft break becomes a plain space.
  EXPECT_EQ(h::render_inline_line(xs), "a  b ");
  Inlines note{Str{"x"}, Note{Blocks{Para{Inlines{Str{"n"}}}}}};
  EXPECT_EQ(h::render_epub_inlines(note, true),
            "x<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" epub:type=\"noteref\" role=\"doc-noteref\">1</a>");
}

TEST(HtmlHelpers, AttributeText) {
  namespace hp = brenk_writers::html::helpers;
  using F = brenk_writers::html::HtmlFlavor;
  std::string out;
  // Each attribute starts with a NUL instead of a space, which later lets the line be broken
  // between attributes. The empty class is left out, so no double blank appears.
  hp::render_attrs(out, Attr{"x", {"a", "", "b"}, {}}, F::Html5);
  EXPECT_EQ(show(out), "\\0id=\"x\"\\0class=\"a b\"");
  Attr dup{"", {}, {{"foo", "1"}, {"foo", "2"}, {"width", "50%"}, {"onclick", "f()"}}};
  out.clear();
  hp::render_attrs(out, dup, F::Html5);
  EXPECT_EQ(show(out), "\\0data-foo=\"1\"\\0width=\"50%\"\\0onclick=\"f()\"");
  // The XHTML flavours write what the element's document type declares: a cell of XHTML 1.0
  // takes a width, one of XHTML 1.1 does not, neither takes "foo".
  out = "<td";
  // The function is given no element name; the open tag already in the string is what tells it the
  // element, so the string has to start with it.
  hp::render_attrs(out, dup, F::Html4);
  EXPECT_EQ(show(out), "<td\\0width=\"50%\"\\0onclick=\"f()\"");
  out = "<td";
  hp::render_attrs(out, dup, F::Epub2);
  EXPECT_EQ(show(out), "<td\\0onclick=\"f()\"");
  EXPECT_FALSE(hp::is_html4_universal_attribute("o"));
  EXPECT_FALSE(hp::is_html4_universal_attribute("ON"));
  EXPECT_TRUE(hp::is_html4_universal_attribute("on"));
  EXPECT_TRUE(hp::is_html4_universal_attribute("onload"));
  EXPECT_EQ(show(hp::title_attr("a \"b\"")), "\\0title=\"a &quot;b&quot;\"");
  // Keys that are not attribute names are dropped in every flavour.
  for (F f : {F::Html5, F::Html4, F::Epub2}) {
    out.clear();
    hp::render_attrs(out, Attr{"", {}, {{"x><script>alert(1)</script", "v"}, {"title\"", "t"}}}, f);
    EXPECT_EQ(out, "");
  }
}

// Flavours that only other writers reach (EPUB chapters, slides) cannot be asked for through
// convert() with this writer alone.
std::string render_as(const Blocks& blocks, h::HtmlFlavor flavor) {
  return h::render_with_flavor(blocks, flavor, WrapMode::None, 72, false, nullptr);
}

Blocks one_note_doc(Blocks note_blocks) {
  Inlines para;
  para.emplace_back(Str{"a"});
  para.emplace_back(Note{std::move(note_blocks)});
  Blocks doc;
  doc.emplace_back(Para{std::move(para)});
  return doc;
}

TEST(HtmlRender, NotesInEpubAndSlides) {
  Blocks para_note;
  para_note.emplace_back(Para{Inlines{Str{"n"}}});
  EXPECT_EQ(render_as(one_note_doc(para_note), h::HtmlFlavor::Epub3),
            "<p>a<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" epub:type=\"noteref\" "
            "role=\"doc-noteref\">1</a></p>\n"
            "<section id=\"footnotes\" class=\"footnotes footnotes-end-of-document\" epub:type=\"footnotes\">\n"
            "<hr />\n<aside epub:type=\"footnote\" role=\"doc-footnote\" id=\"fn1\">\n<p>n</p>\n</aside>\n</section>");
  // EPUB 2 gets neither the epub:type marks nor section and aside elements, and the link back goes
  // inside the note's first paragraph.
  EXPECT_EQ(render_as(one_note_doc(para_note), h::HtmlFlavor::Epub2),
            "<p>a<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\">1</a></p>\n"
            "<div class=\"footnotes footnotes-end-of-document\">\n<hr />\n"
            "<div id=\"fn1\">\n<p><a href=\"#fnref1\" class=\"footnote-back\">1</a>. n</p>\n</div>\n</div>");
  Blocks code_note;
  // A note that starts with a code block has no paragraph to take the link back, so the link gets
  // one of its own in front.
  code_note.emplace_back(CodeBlock{Attr{}, "x"});
  std::string epub2 = render_as(one_note_doc(code_note), h::HtmlFlavor::Epub2);
  EXPECT_EQ(epub2.substr(epub2.find("<div id=")),
            "<div id=\"fn1\">\n<p><a href=\"#fnref1\" class=\"footnote-back\">1</a>.</p>\n"
            "<pre><code>x</code></pre>\n</div>\n</div>");
  std::string slides = render_as(one_note_doc(para_note), h::HtmlFlavor::Revealjs);
  EXPECT_NE(slides.find("href=\"#/fn1\""), std::string::npos);
  EXPECT_NE(slides.find("href=\"#/fnref1\""), std::string::npos);
  Inlines img;
  img.emplace_back(Image{Attr{}, Inlines{}, Target{"p.png", ""}});
  Blocks img_doc;
  img_doc.emplace_back(Plain{img});
  EXPECT_EQ(render_as(img_doc, h::HtmlFlavor::Revealjs), "<img data-src=\"p.png\" />");
  EXPECT_EQ(render_as(img_doc, h::HtmlFlavor::Epub3), "<img src=\"p.png\" alt=\"\" />");
  Blocks section;
  // The class named section turns the div into a section element in EPUB 3 and is then taken out
  // of the class list; HTML 5 output keeps both the div and the class.
  section.emplace_back(Div{Attr{"s", {"a", "section", "b"}, {}}, Blocks{}});
  EXPECT_EQ(render_as(section, h::HtmlFlavor::Epub3), "<section id=\"s\" class=\"a b\">\n\n</section>");
  EXPECT_EQ(render_as(section, h::HtmlFlavor::Html5), "<div id=\"s\" class=\"a section b\">\n\n</div>");
}

// Built by moving each level into the next (an initializer list would copy).
Blocks nested_quotes(std::size_t depth) {
  Blocks doc;
  doc.emplace_back(Para{Inlines{Str{"leaf"}}});
  for (std::size_t i = 0; i < depth; ++i) {
    Blocks outer;
    outer.emplace_back(BlockQuote{std::move(doc)});
    doc = std::move(outer);
  }
  return doc;
}

// Each level moves the content so far into a new node, so building takes time in line with the
// depth, not with its square.
Blocks nested_emphasis(std::size_t depth) {
  Inlines in;
  in.emplace_back(Str{"x"});
  for (std::size_t i = 0; i < depth; ++i) {
    Inlines outer;
    outer.emplace_back(Emph{std::move(in)});
    in = std::move(outer);
  }
  Blocks para;
  para.emplace_back(Para{std::move(in)});
  return para;
}

TEST(HtmlRender, DeepNestingDoesNotCrash) {
  std::string out = h::render_with_flavor(nested_quotes(100000), h::HtmlFlavor::Html5, WrapMode::Auto, 72, false,
                                          nullptr);
  EXPECT_NE(out.find("<p>leaf</p>"), std::string::npos);
  out = h::render_with_flavor(nested_emphasis(100000), h::HtmlFlavor::Html4, WrapMode::None, 72, false, nullptr);
  // The paragraph tags take 3 and 4 bytes, each level 9 for its two em tags, and the text 1.
  EXPECT_EQ(out.size(), 3 + 9 * 100000 + 1 + 4);
  // The growth is judged at depths that stay on the thread's own stack.
  EXPECT_TRUE(growth::scales(nested_quotes, [](const Blocks& doc) {
    h::render_with_flavor(doc, h::HtmlFlavor::Html5, WrapMode::Auto, 72, false, nullptr);
  }, 500));
  EXPECT_TRUE(growth::scales(nested_emphasis, [](const Blocks& doc) {
    h::render_with_flavor(doc, h::HtmlFlavor::Html4, WrapMode::None, 72, false, nullptr);
  }, 500));
}

}  // namespace

}  // namespace test_html_writer
