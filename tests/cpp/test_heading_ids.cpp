// The identifier registry shared by readers: its ASCII slug agrees with the general one on
// every ASCII text, and numbering repeats the way both styles do.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "readers/heading_ids.hpp"

namespace test_heading_ids {

namespace {

namespace heading_ids = brenk_readers::heading_ids;
namespace ast = brenk_ast::ast;

TEST(HeadingIds, AsciiSlugsAgreeWithTheGeneralOnes) {
  const std::vector<std::string> fixed = {
      "",         "Hello World",  "  lead and trail  ", "1. Intro",  "2nd_Part.v3",
      "a\tb\nc",  "--x--",        "(Parens) & [Brackets]", "ÄÖ über", "x\x0b y\x0c",
      "A.B-C_D",  "123 456",      "\x01\x7f ctrl",       "a\xc2\xa0" "b", "Mixed CASE 9"};
  for (const auto& t : fixed) {
    EXPECT_EQ(heading_ids::slug(t), ast::slug(t)) << t;
  }
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 127);
  std::uniform_int_distribution<int> length(0, 24);
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    for (int k = length(rng); k > 0; --k) t.push_back(static_cast<char>(byte(rng)));
    ASSERT_EQ(heading_ids::slug(t), ast::slug(t)) << t;
  }
}

TEST(HeadingIds, SlugsOfLongWordTextsAgreeWithTheGeneralOnes) {
  // Texts of words, digits, marks and spaces (single, in runs, at the ends), with now and then
  // a byte the slug drops or a control byte: the slug takes eight bytes at once where it can.
  const std::vector<std::string> pieces = {"Word", "and", "x", "Stream", "converter", "42", " ", " ",
                                           "  ", "\t", "-", "_", ".", "/", ":", "(", "Z", "\x01", "A.B"};
  std::mt19937 rng(19);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    for (int k = length(rng); k > 0; --k) t += pieces[piece(rng)];
    ASSERT_EQ(heading_ids::slug(t), ast::slug(t)) << t;
  }
}

// The GitHub-style slug of ASCII text, byte by byte.
std::string gfm_slug_of_ascii(const std::string& t) {
  std::string out;
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c + 32));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out.push_back(ch);
    else if (c == ' ' || (c >= 0x09 && c <= 0x0D)) out.push_back('-');
  }
  return out;
}

TEST(HeadingIds, GfmSlugsOfWordTextsAreMadeByteForByte) {
  const std::vector<std::string> pieces = {"Word", "and", "x", "Stream", "CONVERTER", "42", " ", "  ", "\t",
                                           "-", "_", ".", "/", ":", "@", "[", "`", "{", "Z", "\x01", "\x7f"};
  std::mt19937 rng(29);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  for (int n = 0; n < 20000; ++n) {
    std::string t;
    for (int k = length(rng); k > 0; --k) t += pieces[piece(rng)];
    ASSERT_EQ(ast::slug_gfm(t), gfm_slug_of_ascii(t)) << t;
  }
  // Every ASCII byte in each of the eight places of a word.
  for (int c = 0; c < 128; ++c) {
    for (int at = 0; at < 8; ++at) {
      std::string t = "abcdefghij";
      t[static_cast<std::size_t>(at)] = static_cast<char>(c);
      ASSERT_EQ(ast::slug_gfm(t), gfm_slug_of_ascii(t)) << c << " at " << at;
    }
  }
}

TEST(HeadingIds, RepeatsAreNumbered) {
  heading_ids::IdRegistry auto_ids;
  EXPECT_EQ(auto_ids.assign(false, "A b"), "a-b");
  EXPECT_EQ(auto_ids.assign(false, "A b"), "a-b-1");
  EXPECT_EQ(auto_ids.assign(false, "a-b-1"), "a-b-1-1");
  EXPECT_EQ(auto_ids.assign(false, "!"), "section");
  heading_ids::IdRegistry gfm_ids;
  EXPECT_EQ(gfm_ids.assign(true, "A b"), "a-b");
  EXPECT_EQ(gfm_ids.assign(true, "A b"), "a-b-1");
  EXPECT_EQ(gfm_ids.assign(true, "a-b-1"), "a-b-1");
  EXPECT_EQ(gfm_ids.assign(true, "A b"), "a-b-2");
}

}  // namespace

}  // namespace test_heading_ids
