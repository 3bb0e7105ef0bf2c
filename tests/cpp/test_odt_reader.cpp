// The ODT reader's name and length decoders, and the TeX of its fixture formulas.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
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
