// The text toolkit every reader and writer shares: UTF-8 decoding with one contract, character
// references as HTML and XML read them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/text/ascii.hpp"
#include "base/text/entities.hpp"
#include "base/text/utf8.hpp"

namespace test_text_toolkit {

namespace {

namespace utf8 = brenk_base::utf8;
namespace entities = brenk_base::entities;

struct Decode {
  std::string_view bytes;
  std::size_t pos;
  char32_t cp;
  std::size_t len;
};

TEST(TextToolkit, Utf8DecodeContract) {
  using namespace std::string_view_literals;
  const Decode cases[] = {
      {"a", 0, U'a', 1},
      {"\0"sv, 0, 0, 1},
      {"\xC3\xA9", 0, 0xE9, 2},
      {"\xE2\x80\x94", 0, 0x2014, 3},
      {"\xEF\xBF\xBD", 0, 0xFFFD, 3},  // a real U+FFFD is three bytes
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4},
      {"x\xC3\xA9y", 1, 0xE9, 2},
      // Malformed: U+FFFD of one byte, so a scan always moves on.
      {"\xA9", 0, 0xFFFD, 1},              // stray continuation byte
      {"\xC3\xA9", 1, 0xFFFD, 1},          // inside a sequence
      {"\xC3", 0, 0xFFFD, 1},              // cut short at the end
      {"\xE2\x80", 0, 0xFFFD, 1},          // cut short at the end
      {"\xF0\x9F\x98", 0, 0xFFFD, 1},      // cut short at the end
      {"\xC3(", 0, 0xFFFD, 1},             // continuation missing
      {"\xE2(\x94", 0, 0xFFFD, 1},         // continuation missing
      {"\xC0\xAF", 0, 0xFFFD, 1},          // overlong "/"
      {"\xE0\x80\xAF", 0, 0xFFFD, 1},      // overlong "/"
      {"\xF0\x80\x80\xAF", 0, 0xFFFD, 1},  // overlong "/"
      {"\xED\xA0\x80", 0, 0xFFFD, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0xFFFD, 1},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0xFFFD, 1},  // no such lead byte
      {"\xFF", 0, 0xFFFD, 1},
  };
  for (const Decode& c : cases) {
    std::size_t len = 99;
    EXPECT_EQ(utf8::decode_at(c.bytes, c.pos, &len), c.cp) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(len, c.len) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(utf8::is_malformed(utf8::decode_at(c.bytes, c.pos), len), c.cp == 0xFFFD && c.len == 1);
  }
}

TEST(TextToolkit, Utf8RoundTripAndSteps) {
  // Every scalar value encodes and decodes back; the values that are not scalar values
  // encode as U+FFFD.
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 61)) {
    std::string s;
    utf8::append(s, c);
    std::size_t len = 0;
    char32_t want = c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c;
    ASSERT_EQ(utf8::decode_at(s, 0, &len), want) << static_cast<unsigned>(c);
    ASSERT_EQ(len, s.size());
    ASSERT_EQ(utf8::seq_len(static_cast<unsigned char>(s[0])), s.size());
    ASSERT_EQ(utf8::last_char("ab" + s), want);
    ASSERT_EQ(utf8::prev_start("ab" + s, s.size() + 2), 2u);
  }
  std::string big;
  utf8::append(big, 0x110000);
  EXPECT_EQ(big, "\xEF\xBF\xBD");
  // A long run of stray continuation bytes is not walked back to its start.
  EXPECT_EQ(utf8::last_char("\xC3" + std::string(1000, '\x80')), 0xFFFDu);
  EXPECT_EQ(utf8::to_chars("a\xC3\xA9\xFF"), (std::vector<char32_t>{U'a', 0xE9, 0xFFFD}));
  EXPECT_TRUE(utf8::is_boundary("\xC3\xA9", 0));
  EXPECT_FALSE(utf8::is_boundary("\xC3\xA9", 1));
  EXPECT_TRUE(utf8::is_boundary("\xC3\xA9", 2));
}

TEST(TextToolkit, Utf8ValidAndSingleChar) {
  struct Case {
    std::string_view bytes;
    bool valid;
    std::optional<char32_t> single;
  };
  const Case cases[] = {
      {"", true, std::nullopt},
      {"a", true, U'a'},
      {"ab", true, std::nullopt},
      {"\xE2\x88\x9A", true, 0x221A},
      {"\xEF\xBF\xBD", true, 0xFFFD},
      {"\xE2\x88\x9Ax", true, std::nullopt},
      {"\xE2\x88", false, std::nullopt},
      {"\x80", false, std::nullopt},
      {"\xED\xA0\x80", false, std::nullopt},
      {"abcdefgh\xC0\xAF", false, std::nullopt},  // past the eight-byte ASCII stride
      {"abcdefghijklmnop\xF0\x9F\x98\x80", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(utf8::single_char(c.bytes), c.single) << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(utf8::from_chars(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(TextToolkit, AsciiLower) {
  // Only A to Z change: bytes of UTF-8 sequences and other characters stay.
  EXPECT_EQ(brenk_base::ascii::lower("AbZ@[`{09 \xC3\x89\xC3\xA9"), "abz@[`{09 \xC3\x89\xC3\xA9");
  static_assert(brenk_base::ascii::lower('Q') == 'q' && brenk_base::ascii::lower('\xC3') == '\xC3');
}

struct Refs {
  std::string_view in;
  bool in_attribute;
  std::string_view out;
};

TEST(TextToolkit, HtmlReferences) {
  const Refs cases[] = {
      {"x&lang=en", false, "x&lang=en"},
      {"x&lang;", false, "x\u27E8"},
      {"&amp=", false, "&="},
      {"&amp=", true, "&amp="},  // a legacy name before "=" in a value stays literal
      {"&amp x", true, "& x"},
      {"&", false, "&"},
      {"a&&b", false, "a&&b"},
      {"&#65;&#x42;&#X43", false, "ABC"},  // ";" may be missing after digits
      {"&#0;&#xD800;&#x110000;", false, "\uFFFD\uFFFD\uFFFD"},
      {"&#99999999999;", false, "&#99999999999;"},  // past 32 bits: literal
      {"&#;&#x;", false, "&#;&#x;"},
      {"&copy 2024", false, "\u00A9 2024"},
      // A name is the whole run of letters and digits.
      {"&copy2024", false, "&copy2024"},
      {"&notit;", false, "&notit;"},
      {"&NotAnEntity;", false, "&NotAnEntity;"},
  };
  for (const Refs& c : cases)
    EXPECT_EQ(entities::decode_html(c.in, c.in_attribute), c.out) << c.in << " attribute=" << c.in_attribute;
}

TEST(TextToolkit, XmlReferences) {
  const Refs cases[] = {
      {"&lt;&gt;&amp;&quot;&apos;", false, "<>&\"'"},
      {"&#65;&#x42;&#x+43;", false, "ABC"},
      {"&#0;", false, "\uFFFD"},
      {"&copy;&#65&lt", false, "&copy;&#65&lt"},  // no HTML names, ";" required
      {"&#xD800;&#x110000;", false, "&#xD800;&#x110000;"},
  };
  for (const Refs& c : cases) {
    EXPECT_EQ(entities::decode_xml(c.in), c.out) << c.in;
    std::string buf(c.in);
    buf.resize(entities::decode_xml_in_place(buf.data(), buf.size()));
    EXPECT_EQ(buf, c.out) << c.in;
  }
}

}  // namespace

}  // namespace test_text_toolkit
