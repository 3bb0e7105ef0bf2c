// What convert cannot show of the notebook and delimited-text readers: the media a notebook
// read leaves beside its document, the record parser other readers call, and the filler
// allowance shared by table readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.hpp"
#include "core/media/media.hpp"
#include "readers/csv/csv.hpp"
#include "readers/ipynb/ipynb.hpp"
#include "readers/jira/shared.hpp"
#include "readers/table_fill.hpp"

namespace test_table_readers {

namespace csv = brenk_readers::csv;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Turns text into bytes one for one, so expected media can be written as plain strings.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Returns the document and its media together; the tests take the pair apart with a structured
// binding.
brenk_core::DocumentWithMedia read_notebook(std::string_view text) {
  brenk_core::ReaderOptions options;
  return brenk_readers::ipynb::IpynbReader().read_media(text, options);
}

}  // namespace

// The name is the cell id, a dash and the attachment's name. A cell without an id adds no prefix,
// giving "img.png", while the numeric id 1 counts as empty but keeps the dash, giving "-z".
TEST(IpynbMedia, AttachmentsUnderCellPrefix) {
  auto [doc, media] = read_notebook(R"J({"cells": [
    {"cell_type": "markdown", "id": "c1", "source": "![](attachment:img.png)",
     "attachments": {"img.png": {"image/png": "aGVs\nbG8=", "text/plain": "x"},
                     "b.txt": {"text/plain": "aGk="},
                     "c.txt": {"text/plain": "not base64!"},
                     "empty": {}, "odd": 3}},
    {"cell_type": "markdown", "source": "", "attachments": {"img.png": {"image/jpeg": "aGk="}}},
    {"cell_type": "markdown", "id": 1, "source": "", "attachments": {"z": {"application/pdf": "", "image/png": "aGk="}}}
  ]})J");
  // Three entries come from the first cell and one from each of the others. The attachment with no
  // types and the one that is a number add nothing and cause no error.
  ASSERT_EQ(media.size(), 5u);
  const auto* img = media.get("c1-img.png");
  ASSERT_NE(img, nullptr);
  // The JSON escape puts a line feed in the middle of the base64 text; decoding skips it and still
  // gives "hello".
  EXPECT_EQ(img->bytes, bytes_of("hello"));
  EXPECT_EQ(img->mime, "image/png");
  EXPECT_EQ(media.get("c1-b.txt")->bytes, bytes_of("hi"));
  EXPECT_EQ(media.get("c1-b.txt")->mime, "text/plain");
  // Text that is not valid base64 is kept as its own bytes instead of being dropped.
  EXPECT_EQ(media.get("c1-c.txt")->bytes, bytes_of("not base64!"));
  EXPECT_EQ(media.get("img.png")->mime, "image/jpeg");
  // "application/pdf" sorts before "image/png" and is chosen.
  EXPECT_EQ(media.get("-z")->mime, "application/pdf");
  // Empty data still makes an entry, one with no bytes.
  EXPECT_TRUE(media.get("-z")->bytes.empty());
}

TEST(IpynbMedia, OutputImagesByContent) {
  auto [doc, media] = read_notebook(R"J({"cells": [{"cell_type": "code", "source": "", "outputs": [
    {"output_type": "display_data", "data": {"image/png": "aGVsbG8=", "text/plain": "x"}},
    {"output_type": "execute_result", "data": {"image/png": "aGVs bG8="}},
    {"output_type": "display_data", "data": {"image/svg+xml": ["<svg>", "</svg>"]}},
    {"output_type": "display_data", "data": {"image/png": "aGVsbG8=", "application/pdf": "JVBERg=="}}
  ]}]})J");
  const std::string png = brenk_core::media::content_addressed_name("image/png", bytes_of("hello"));
  // The name is the SHA-1 of the decoded bytes in hex plus an extension for the type. The literal
  // pins it, since the other names are computed by the function under test.
  EXPECT_EQ(png, "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d.png");
  // SVG data is text, not base64, and its list of strings is joined without a separator before the
  // name is made.
  const std::string svg = brenk_core::media::content_addressed_name("image/svg+xml", bytes_of("<svg></svg>"));
  const std::string pdf = brenk_core::media::content_addressed_name("application/pdf", bytes_of("%PDF"));
  ASSERT_EQ(media.size(), 3u);  // the same picture twice is one entry
  EXPECT_EQ(media.get(png)->bytes, bytes_of("hello"));
  EXPECT_EQ(media.get(png)->mime, "image/png");
  EXPECT_EQ(media.get(svg)->bytes, bytes_of("<svg></svg>"));
  EXPECT_EQ(media.get(svg)->mime, "image/svg+xml");
  // The last output offers a PNG and a PDF, and the PDF is stored. That PNG has the bytes of the
  // first picture, so the count of three alone would not show which was chosen.
  EXPECT_EQ(media.get(pdf)->bytes, bytes_of("%PDF"));
}

TEST(IpynbMedia, ReadDropsTheMedia) {
  brenk_core::ReaderOptions options;
  auto doc = brenk_readers::ipynb::IpynbReader().read(
      R"J({"cells": [{"cell_type": "raw", "source": "r"}]})J", options);
  EXPECT_EQ(doc.blocks.size(), 1u);
}

TEST(IpynbMedia, NoPartialResultAfterAFailure) {
  // FAIL is reached only if the reader returns normally. The kind is checked because the two
  // inputs must fail differently: the first is valid JSON with a refused nbformat, the second is
  // broken JSON.
  try {
    read_notebook(R"J({"nbformat": 2})J");
    FAIL() << "expected an error";
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::UnsupportedFormat);
  }
  try {
    read_notebook("{");
    FAIL() << "expected an error";
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::Json);
  }
}

TEST(CsvRecords, CommaWithQuotes) {
  using R = std::vector<csv::Record>;
  // The blank before the opening quote is dropped, the doubled quote becomes one, and the x after
  // the closing quote is appended, giving b,c"x. The empty line yields a record with one empty
  // field.
  EXPECT_EQ(csv::parse_records("a, \"b,c\"\"\"x\r\n\n1", ',', true), (R{{"a", "b,c\"x"}, {""}, {"1"}}));
  // A byte order mark followed by a lone empty quoted field gives no records at all.
  EXPECT_EQ(csv::parse_records("\xEF\xBB\xBF\"\"", ',', true), R{});
  // A quote left open runs to the end of the input and is not an error.
  EXPECT_EQ(csv::parse_records("\"a", ',', true), (R{{"a"}}));
  // With the last argument false, quotes are ordinary characters, so the tab between them still
  // splits the field.
  EXPECT_EQ(csv::parse_records("a\t\"b\tc\"", '\t', false), (R{{"a", "\"b", "c\""}}));
  // A lone carriage return ends a record. Two in a row leave an empty record between them, but one
  // at the very end adds nothing.
  EXPECT_EQ(csv::parse_records("a\r\rb\r", '\t', false), (R{{"a"}, {""}, {"b"}}));
}

TEST(TableFill, AllOrNothing) {
  brenk_readers::table_fill::FillAllowance fill(10);
  // The allowance is a fixed base plus a share for each input byte, so the expected value is
  // computed from the same constants and follows them when they change.
  const std::size_t start = brenk_readers::table_fill::kBaseCells + 10 * brenk_readers::table_fill::kCellsPerByte;
  EXPECT_EQ(fill.left(), start);
  EXPECT_FALSE(fill.take(start + 1));
  // A refused request takes nothing, so the following two can use up exactly the full amount.
  EXPECT_EQ(fill.left(), start);
  EXPECT_TRUE(fill.take(start - 1));
  EXPECT_TRUE(fill.take(1));
  EXPECT_FALSE(fill.take(1));
  // Asking for zero cells succeeds even when nothing is left.
  EXPECT_TRUE(fill.take(0));
  brenk_readers::table_fill::FillAllowance huge(static_cast<std::size_t>(-1));
  // The largest possible input would overflow the multiplication; the allowance stops at the
  // largest value and does not wrap round to a small one.
  EXPECT_EQ(huge.left(), static_cast<std::size_t>(-1));
}

TEST(JiraShared, TokensAndSlices) {
  namespace shared = brenk_readers::jira::shared;
  // Positions count code points: the token covers 2 to 7, the c is at 8 and the accented letter at
  // 9, so the text is 10 long.
  std::u32string_view text = U"ab{code}c\u00e9";
  EXPECT_EQ(shared::find_token(text, 0, U"{code}"), 2u);
  EXPECT_EQ(shared::find_token(text, 3, U"{code}"), std::nullopt);
  EXPECT_EQ(shared::find_token(text, 4, U""), 4u);
  // An empty token is found at any start within the text, but 11 lies past the end. matches_at
  // below differs here: it accepts an empty token even at 99.
  EXPECT_EQ(shared::find_token(text, 11, U""), std::nullopt);
  EXPECT_EQ(shared::find_token(U"a", 0, U"abc"), std::nullopt);
  EXPECT_TRUE(shared::matches_at(text, 2, U"{code}"));
  EXPECT_TRUE(shared::matches_at(text, 99, U""));
  // The two characters left do match, but the token is longer than the rest of the text, so there
  // is no match.
  EXPECT_FALSE(shared::matches_at(text, 8, U"c\u00e9x"));
  // An end past the text is clamped, never an empty result.
  EXPECT_EQ(shared::slice_to_string(text, 8, 1000), "c\xC3\xA9");
  EXPECT_EQ(shared::slice_to_string(text, 5, 3), "");
  // Bare means the name alone between the braces: a parameter or a capital letter is enough to
  // refuse it.
  EXPECT_TRUE(shared::bare_block_macro_at(U"{quote}x", 0));
  EXPECT_FALSE(shared::bare_block_macro_at(U"{code:title=x}", 0));
  EXPECT_FALSE(shared::bare_block_macro_at(U"{Code}", 0));
}

TEST(TableFill, RowWidthPadsOnlyWhenTheFillerIsThere) {
  brenk_readers::table_fill::FillAllowance fill(0);
  const std::size_t start = fill.left();
  EXPECT_EQ(fill.row_width(3, 3), 3u);  // a full row takes nothing
  EXPECT_EQ(fill.row_width(5, 3), 5u);  // nor does a wider one
  EXPECT_EQ(fill.left(), start);
  // One cell of three is present, so two fillers are paid for and the full width is returned.
  EXPECT_EQ(fill.row_width(1, 3), 3u);
  EXPECT_EQ(fill.left(), start - 2);
  EXPECT_EQ(fill.row_width(0, start), 0u);  // more than is left: the row keeps its own cells
  EXPECT_EQ(fill.left(), start - 2);
  // A request for exactly what is left is granted, which brings the allowance down to zero.
  EXPECT_EQ(fill.row_width(0, start - 2), start - 2);
  EXPECT_EQ(fill.left(), 0u);
}

}  // namespace test_table_readers
