// The text writers' shared toolkit: display widths, line filling, text tables, grid tables,
// list markers, notes and raw passthrough.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "writers/common/width.hpp"

namespace {

using namespace std::string_literals;

// UTF-8 of one code point, for readable test tables.
std::string u8c(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}
std::string u8s(std::initializer_list<char32_t> cs) {
  std::string s;
  for (char32_t c : cs) s += u8c(c);
  return s;
}

// ---- Display width -------------------------------------------------------------------------

struct WidthCase {
  const char* name;
  std::string text;
  bool leading;
  std::size_t width;
};

TEST(Width, Measure) {
  namespace w = brenk_writers::common::width;
  const std::vector<WidthCase> cases = {
      {"ascii", "hello world", true, 11},
      {"empty", "", true, 0},
      {"tab and newline count 0", "a\tb\nc", true, 3},
      {"cjk", u8s({0x4E2D, 0x6587}), true, 4},
      {"mixed cjk", "ab" + u8s({0x4E2D}) + "c", true, 5},
      {"hangul", u8s({0xD55C, 0xAE00}), true, 4},
      {"fullwidth A", u8s({0xFF21}), true, 2},
      {"combining after letter", u8s({'e', 0x0301}), true, 1},
      {"leading mark with flag", u8s({0x0301}), true, 1},
      {"leading mark without flag", u8s({0x0301}), false, 0},
      {"soft hyphen", u8s({0x00AD}), true, 0},
      {"nbsp", u8s({0x00A0}), true, 1},
      {"smiley with VS16", u8s({0x263A, 0xFE0F}), true, 2},
      {"watch with VS16", u8s({0x231A, 0xFE0F}), true, 2},
      {"thumbs up skin tone", u8s({0x1F44D, 0x1F3FD}), true, 2},
      {"zwj family", u8s({0x1F468, 0x200D, 0x1F469}), true, 2},
      {"flag", u8s({0x1F1EB, 0x1F1F7}), true, 2},
      {"hexagram outside wide", u8s({0x4DC0}), true, 1},
      {"plane 2", u8s({0x20000}), true, 2},
      {"unassigned plane 3", u8s({0x3FFF0}), true, 2},
      {"emoji alone", u8s({0x1F600}), true, 2},
      {"zero width space", u8s({0x200B}), true, 0},
      {"lone VS16 leading", u8s({0xFE0F}), true, 0},
      {"kana voiced mark", u8s({0x304B, 0x3099}), true, 2},
      {"malformed byte", "\xff" "a", true, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(w::measure(c.text, c.leading), c.width) << c.name;
}

TEST(Width, PerCharacter) {
  namespace w = brenk_writers::common::width;
  EXPECT_EQ(w::per_character_width("abc"), 3u);
  EXPECT_EQ(w::per_character_width(u8s({'e', 0x0301})), 2u);
  EXPECT_EQ(w::per_character_width(u8s({0x1F44D, 0x1F3FD})), 4u);
  EXPECT_EQ(w::per_character_width(u8s({0x4E2D})), 2u);
}

TEST(Width, CharWidth) {
  namespace w = brenk_writers::common::width;
  EXPECT_EQ(w::char_width(0x07), 0);
  EXPECT_EQ(w::char_width(0x85), 0);
  EXPECT_EQ(w::char_width('a'), 1);
  EXPECT_EQ(w::char_width(0x1100), 2);
  EXPECT_EQ(w::char_width(0x302A), 0);
  EXPECT_EQ(w::char_width(0x16FE4), 0);
  EXPECT_EQ(w::char_width(0xE0000), 2);
  EXPECT_EQ(w::char_width(0xE0001), 0);
  EXPECT_EQ(w::char_width(0x2630), 1);
  EXPECT_EQ(w::char_width(0x1F3FB), 2);
}

TEST(Width, LongTextIsLinear) {
  namespace w = brenk_writers::common::width;
  std::string s;
  for (int i = 0; i < 200000; ++i) s += u8s({0x4E2D, 'a'});
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(w::measure(s), 600000u);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

}  // namespace
