// The ODT reader's name and length decoders, and the TeX of its fixture formulas.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "readers/odt/converter.hpp"
#include "readers/odt/odt.hpp"
#include "writers/math/parse/parse.hpp"

namespace test_odt_reader {

namespace {

namespace ast = brenk_ast::ast;
using brenk_readers::odt::decode_style_name;
using brenk_readers::odt::parse_length;

TEST(OdtSupport, DecodeStyleName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Preformatted_20_Text", "Preformatted Text"}, {"A_3a_B", "A:B"},          {"a_b", "a_b"},
      {"a__b", "a__b"},                              {"x_1234567_y", "x_1234567_y"}, {"x_D800_y", "x_D800_y"},
      {"x_41", "x_41"},                              {"x_10FFFF_", "x\xF4\x8F\xBF\xBF"}, {"x_110000_", "x_110000_"},
      {"_e9_t_e9_", "\xC3\xA9t\xC3\xA9"},            {"_", "_"},                     {"__20_", "_ "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_style_name(in), out) << in;
}

TEST(OdtSupport, ParseLength) {
  EXPECT_DOUBLE_EQ(*parse_length("1in"), 1.0);
  EXPECT_DOUBLE_EQ(*parse_length("2.54cm"), 1.0);
  EXPECT_DOUBLE_EQ(*parse_length("72pt"), 1.0);
  EXPECT_DOUBLE_EQ(*parse_length("25.4mm"), 1.0);
  EXPECT_DOUBLE_EQ(*parse_length("6pc"), 1.0);
  EXPECT_DOUBLE_EQ(*parse_length("96px"), 1.0);
  EXPECT_DOUBLE_EQ(*parse_length(" 5 cm "), 5 / 2.54);
  EXPECT_DOUBLE_EQ(*parse_length("-0.5in"), -0.5);
  for (const char* bad : {"5CM", "5", "5 %", "1e2cm", "", "in", "--in"}) EXPECT_FALSE(parse_length(bad)) << bad;
}

// The runs a text splits into, counted the plain way: a run of space bytes, or of other bytes.
std::size_t runs_of(const std::string& text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  std::size_t runs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) runs += i == 0 || space(text[i]) != space(text[i - 1]);
  return runs;
}

TEST(OdtSupport, TextInlineCountIsTheRunsOfEveryLength) {
  // Texts of every length around the sixteen-byte blocks, of every mix of words and white space:
  // the count is exactly what push_text makes of them.
  std::mt19937 rng(67);
  const std::string alphabet = "ab\xC3\xA9 \t\n\r\fxyz  ";
  for (std::size_t n = 0; n <= 70; ++n) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      for (std::size_t i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
      ASSERT_EQ(brenk_readers::odt::text_inline_count(text), runs_of(text)) << n << " '" << text << "'";
      ast::Inlines made;
      brenk_readers::odt::push_text(made, text);
      ASSERT_EQ(made.size(), runs_of(text)) << text;
    }
    for (const std::string& same : {std::string(n, ' '), std::string(n, 'w'), std::string(n, '\t')})
      ASSERT_EQ(brenk_readers::odt::text_inline_count(same), runs_of(same)) << n;
  }
}

TEST(OdtSupport, PushTextGrowsWhateverRoomIsLeft) {
  // Texts added to lists with no room, a little room and room to spare all give the same
  // inlines as one text added to an empty list.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const std::size_t n = 1 + rng() % 300;
    for (std::size_t i = 0; i < n; ++i) text += "ab \nc  d"[rng() % 9];
    ast::Inlines alone;
    brenk_readers::odt::push_text(alone, text);
    for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{3}, alone.size() / 2, alone.size() + 5}) {
      ast::Inlines list;
      list.reserve(room + 1);
      list.push_back(ast::Str{"x"});
      ASSERT_EQ(list.size(), 1u);
      brenk_readers::odt::push_text(list, text);
      ASSERT_EQ(list.size(), alone.size() + 1) << text;
      for (std::size_t i = 0; i < alone.size(); ++i) ASSERT_TRUE(list[i + 1] == alone[i]) << text << " at " << i;
    }
  }
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(OdtReader, FixtureFormulasParse) {
  auto bytes = read_file(std::string(ZUREZOR_SOURCE_DIR) + "/tests/data/odt/office.odt");
  ASSERT_FALSE(bytes.empty());
  auto doc = brenk_readers::odt::OdtReader{}.read(bytes, {});
  std::vector<std::string> texts;
  for (const auto& b : doc.blocks)
    if (const auto* p = b.get_if<ast::Para>())
      for (const auto& in : p->content)
        if (const auto* m = in.get_if<ast::Math>()) texts.push_back(m->text());
  ASSERT_EQ(texts.size(), 1u);
  for (const auto& tex : texts) EXPECT_TRUE(brenk_writers::math::parse::parse(tex).has_value()) << tex;
}

}  // namespace

}  // namespace test_odt_reader
