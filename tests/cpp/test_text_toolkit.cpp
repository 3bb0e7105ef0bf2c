// The text toolkit every reader and writer shares: UTF-8 decoding with its two named readings of
// malformed bytes, character references as HTML and XML read them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/ascii.hpp"
#include "base/text/entities.hpp"
#include "base/text/quote.hpp"
#include "base/text/uri.hpp"
#include "base/text/utf8.hpp"
#include "base/text/xml_escape.hpp"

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

// The two readings of malformed bytes, side by side: decode_at reads only well-formed sequences,
// decode trusts the lead byte for the length, and decode_lossy (the repair of package parts)
// writes what decode reads, a value that is no scalar value as one U+FFFD.
TEST(TextToolkit, Utf8TwoReadingsOfMalformedBytes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    char32_t well_formed;  // its length is one byte unless the sequence is well-formed
    char32_t by_lead;
    std::size_t by_lead_len;
    std::string lossy;
  };
  std::vector<Case> cases = {
      // Well-formed: both readings agree and the repair keeps the bytes.
      {"\xC3\xA9", 0xE9, 0xE9, 2, "\xC3\xA9"},
      {"\xEE\x80\x80", 0xE000, 0xE000, 3, "\xEE\x80\x80"},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
      // Overlong forms: the lead byte's reading gives the small value, in one piece.
      {"\xE0\x80\xAF", 0xFFFD, U'/', 3, "/"},
      {"\xE0\x80\x80", 0xFFFD, 0, 3, std::string(1, '\0')},
      {"\xE0\x9F\xBF", 0xFFFD, 0x7FF, 3, "\xDF\xBF"},
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 0xFFFF, 4, "\xEF\xBF\xBF"},
      // Surrogates and values past U+10FFFF come back as they are; the repair writes one U+FFFD.
      {"\xED\xA0\x80", 0xFFFD, 0xD800, 3, "\uFFFD"},
      {"\xED\xBF\xBF", 0xFFFD, 0xDFFF, 3, "\uFFFD"},
      {"\xF4\x90\x80\x80", 0xFFFD, 0x110000, 4, "\uFFFD"},
      // 0xF5 to 0xFF lead three bytes when read by lead byte.
      {"\xF5\x80\x80\x80", 0xFFFD, 0x5000, 3, "\xE5\x80\x80\uFFFD"},
      {"\xF7\xBF\xBF\xBF", 0xFFFD, 0x7FFF, 3, "\xE7\xBF\xBF\uFFFD"},  // a four-byte form past U+10FFFF
      {"\xFF\xBF\xBF", 0xFFFD, 0xFFFF, 3, "\xEF\xBF\xBF"},
      {"\xF8\x88\x80\x80\x80", 0xFFFD, 0x8200, 3, "\xE8\x88\x80\uFFFD\uFFFD"},
  };
  // Stray continuation bytes, lead bytes of no sequence, sequences cut short by the end or
  // missing a continuation byte: both readings give U+FFFD for the first byte alone, and the
  // repair one U+FFFD for each byte that is not ASCII.
  for (std::string_view bytes : {"\x80"sv, "\xBF\x80"sv, "\xC0\xAF"sv, "\xC1\xBF"sv, "\xC3"sv, "\xE2\x82"sv,
                                 "\xF0\x9F\x98"sv, "\xE2(\xA1"sv, "\xF0\x9F(\x80"sv, "\xFF\xBF"sv, "\xFE("sv}) {
    std::string lossy;
    for (char b : bytes) lossy += static_cast<unsigned char>(b) < 0x80 ? std::string(1, b) : "\uFFFD";
    cases.push_back({bytes, 0xFFFD, 0xFFFD, 1, std::move(lossy)});
  }
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(std::string(c.bytes));
    std::size_t len = 99;
    EXPECT_EQ(utf8::decode_at(c.bytes, 0, &len), c.well_formed) << shown;
    EXPECT_EQ(len, c.well_formed == c.by_lead ? c.by_lead_len : 1) << shown;
    std::size_t pos = 0;
    EXPECT_EQ(utf8::decode(c.bytes, pos), c.by_lead) << shown;
    EXPECT_EQ(pos, c.by_lead_len) << shown;
    // The same readings one byte into the text.
    const std::string after = "a" + std::string(c.bytes);
    EXPECT_EQ(utf8::decode_at(after, 1), c.well_formed) << shown;
    pos = 1;
    EXPECT_EQ(utf8::decode(after, pos), c.by_lead) << shown;
    EXPECT_EQ(pos, 1 + c.by_lead_len) << shown;
    EXPECT_EQ(utf8::decode_lossy(c.bytes), c.lossy) << shown;
    EXPECT_EQ(utf8::is_valid(c.bytes), !utf8::validate(c.bytes).has_value()) << shown;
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

TEST(TextToolkit, XmlEscapeFlags) {
  namespace xe = brenk_base::xml_escape;
  struct Case {
    std::string_view in;
    unsigned flags;
    std::string_view out;
  };
  const std::string_view mixed = "a&b<c>d\"e'f\tg\nh\ri\x01j\x1Fk\x7F";
  const Case cases[] = {
      {mixed, 0, "a&amp;b&lt;c&gt;d\"e'f\tg\nh\ri\x01j\x1Fk\x7F"},
      {mixed, xe::kQuotes, "a&amp;b&lt;c&gt;d&quot;e'f\tg\nh\ri\x01j\x1Fk\x7F"},
      {mixed, xe::kQuotes | xe::kApostrophes, "a&amp;b&lt;c&gt;d&quot;e&#39;f\tg\nh\ri\x01j\x1Fk\x7F"},
      // DEL is a character XML allows; the other controls go.
      {mixed, xe::kDropForbidden, "a&amp;b&lt;c&gt;d\"e'f\tg\nh\rijk\x7F"},
      {mixed, xe::kDropForbidden | xe::kQuotes | xe::kLineRefs,
       "a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;ijk\x7F"},
      // U+FFFE and U+FFFF are left out; their neighbours U+FFFD and U+FEFF and a cut sequence stay.
      {"\xEF\xBF\xBE|\xEF\xBF\xBF|\xEF\xBF\xBD|\xEF\xBB\xBF|\xEF\xBF", xe::kDropForbidden,
       "||\xEF\xBF\xBD|\xEF\xBB\xBF|\xEF\xBF"},
      {"\xEF\xBF\xBE", 0, "\xEF\xBF\xBE"},
      {"", xe::kQuotes, ""},
      // Past sixteen bytes the wide scan runs: a tab it stops at but the flags copy, then a hit.
      {"abcdefghijklmno\tpqrstuvwxyz0123456789<", xe::kDropForbidden,
       "abcdefghijklmno\tpqrstuvwxyz0123456789&lt;"},
      {"0123456789abcdef0123456789abcdef'\"", xe::kApostrophes, "0123456789abcdef0123456789abcdef&#39;\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xe::escape(c.in, c.flags), c.out) << testing::PrintToString(std::string(c.in)) << " flags " << c.flags;
    std::string appended = "x";
    xe::escape_into(appended, c.in, c.flags);
    EXPECT_EQ(appended, "x" + std::string(c.out));
  }
  // The scan a caller with its own marker bytes uses stops at bytes 0 to 3 and nowhere else new.
  EXPECT_EQ(xe::clean_prefix<xe::kStopMarkers>(std::string_view("abcdefghijklmnopq\x04r\x03", 20)), 19u);
  EXPECT_EQ(xe::clean_prefix<xe::kStopMarkers>(std::string_view("ab\0", 3)), 2u);
  EXPECT_EQ(xe::clean_prefix<0>("abcdefghijklmnopqrstuvwxyz\x01\x02>"), 28u);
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

TEST(TextToolkit, NumericReferenceBodies) {
  using entities::NoCharacter;
  struct Case {
    std::string_view body;
    std::optional<std::string_view> literal, replacement;  // nothing: not decoded
  };
  const Case cases[] = {
      {"#65", "A", "A"},
      {"#x41", "A", "A"},
      {"#X41", "A", "A"},
      {"#+65", "A", "A"},
      {"#x+4a", "J", "J"},
      {"#0", "\uFFFD", "\uFFFD"},
      {"#xD800", std::nullopt, "\uFFFD"},
      {"#x110000", std::nullopt, "\uFFFD"},
      {"#4294967295", std::nullopt, "\uFFFD"},
      {"#4294967296", std::nullopt, std::nullopt},  // past 32 bits
      {"#", std::nullopt, std::nullopt},
      {"#x", std::nullopt, std::nullopt},
      {"#+", std::nullopt, std::nullopt},
      {"#6a", std::nullopt, std::nullopt},
      {"#xg", std::nullopt, std::nullopt},
      {"65", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    for (auto [mode, want] : {std::pair{NoCharacter::Literal, c.literal}, std::pair{NoCharacter::Replacement, c.replacement}}) {
      std::string out = "x";
      bool ok = entities::decode_numeric_body(c.body, mode, out);
      EXPECT_EQ(ok, want.has_value()) << c.body;
      EXPECT_EQ(out, "x" + std::string(want.value_or(""))) << c.body;
    }
  }
  // Asked to keep a reference to U+0000, both choices give the NUL and change nothing else.
  for (auto mode : {NoCharacter::Literal, NoCharacter::Replacement}) {
    for (std::string_view body : {"#0", "#x0", "#X+000"}) {
      std::string out;
      EXPECT_TRUE(entities::decode_numeric_body(body, mode, out, entities::ZeroReference::Nul)) << body;
      EXPECT_EQ(out, std::string(1, '\0')) << body;
    }
    std::string out;
    EXPECT_EQ(entities::decode_numeric_body("#xD800", mode, out, entities::ZeroReference::Nul),
              mode == NoCharacter::Replacement);
    EXPECT_EQ(out, mode == NoCharacter::Replacement ? "\uFFFD" : "");
  }
}

TEST(TextToolkit, UriPercentEncoding) {
  namespace uri = brenk_base::uri;
  struct Case {
    std::string_view in;
    const uri::ByteSet* set;
    std::string_view out;
  };
  static constexpr auto kBrackets = uri::byte_set("[]", true);
  static constexpr auto kAllButLetters = uri::complement(uri::byte_set("ab", false, false, true));
  const Case cases[] = {
      // An existing escape stays as written; the set's characters become upper-case hex.
      {"a b\t\"<>[]^`{|}%20~", &uri::kUnsafe, "a%20b%09%22%3C%3E%5B%5D%5E%60%7B%7C%7D%20~"},
      {"a%20b", &uri::kUnsafe, "a%20b"},
      {"\x01\x7F\n \xC3\xA9", &uri::kUnsafe, "\x01\x7F%0A%20\xC3\xA9"},
      {"\x01\x7F\n \xC3\xA9", &uri::kUnsafeOrControl, "%01%7F%0A%20\xC3\xA9"},
      {"x[1]\x1F y", &kBrackets, "x%5B1%5D%1F y"},
      {"ab-c\xC3\xA9", &kAllButLetters, "ab%2D%63\xC3\xA9"},
      {"", &uri::kUnsafe, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(uri::encode(c.in, *c.set), c.out) << testing::PrintToString(std::string(c.in));
  std::string out = "x";
  uri::append_percent(out, 0xFF);
  EXPECT_EQ(out, "x%FF");
}

TEST(TextToolkit, Trims) {
  namespace ascii = brenk_base::ascii;
  // C's set takes the vertical tab, HTML's does not; neither touches non-ASCII white space.
  EXPECT_EQ(ascii::trim(" \t\n\v\f\rx y\r\f\v\n\t "), "x y");
  EXPECT_EQ(ascii::trim("\vx\v", ascii::is_html_space), "\vx\v");
  EXPECT_EQ(ascii::trim(" \f x \n", ascii::is_html_space), "x");
  EXPECT_EQ(ascii::trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
  EXPECT_EQ(ascii::trim(" \t "), "");
  // Unicode White_Space: ASCII, NEL, NBSP, the em space, the ideographic space; a zero-width
  // space and a malformed byte are not white space.
  struct Case {
    std::string_view in, start, end, both;
  };
  const Case cases[] = {
      {" \xC2\x85\xC2\xA0x\xE2\x80\x83\xE3\x80\x80\v", "x\xE2\x80\x83\xE3\x80\x80\v", " \xC2\x85\xC2\xA0x", "x"},
      {"\xE2\x80\x8Bx ", "\xE2\x80\x8Bx ", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"\x80 x \xC2", "\x80 x \xC2", "\x80 x \xC2", "\x80 x \xC2"},
      {" \xE2\x80\xA8 ", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::trim_start(c.in), c.start) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(utf8::trim_end(c.in), c.end) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(utf8::trim(c.in), c.both) << testing::PrintToString(std::string(c.in));
  }
}

TEST(TextToolkit, QuotedStrings) {
  namespace q = brenk_base::quote;
  const std::string_view in("a\"b\\c\td\ne\rf\x01g\x1Fh\x7Fi\0j\xC3\xA9", 21);
  struct Case {
    const q::Style* style;
    std::string_view out;
  };
  const Case cases[] = {
      {&q::kJson, "\"a\\\"b\\\\c\\td\\ne\\rf\\u0001g\\u001fh\x7Fi\\u0000j\xC3\xA9\""},
      {&q::kYaml, "\"a\\\"b\\\\c\\td\\ne\\rf\\x01g\\x1Fh\\x7Fi\\0j\xC3\xA9\""},
      {&q::kMessage, "\"a\\\"b\\\\c\\td\\ne\\rf\\x01g\\x1fh\\x7fi\\x00j\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    q::append_quoted(out, in, *c.style);
    EXPECT_EQ(out, "x" + std::string(c.out));
  }
  std::string empty;
  q::append_quoted(empty, "", q::kJson);
  EXPECT_EQ(empty, "\"\"");
}

TEST(TextToolkit, QuotedStringsFindEverySpecialByteInLongRuns) {
  // Plain text is passed over several bytes at a time: each byte that needs an escape (and its
  // plain neighbours) at every place of runs of every length up to 24, in every style.
  namespace q = brenk_base::quote;
  const q::Style* styles[] = {&q::kJson, &q::kYaml, &q::kMessage};
  auto one = [](unsigned char c, const q::Style& style) -> std::string {
    const char* hex = style.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
    switch (c) {
      case '"': return "\\\"";
      case '\\': return "\\\\";
      case '\t': return "\\t";
      case '\n': return "\\n";
      case '\r': return "\\r";
      default: break;
    }
    if (c >= 0x20 && (c != 0x7F || !style.escape_del)) return std::string(1, static_cast<char>(c));
    if (c == 0 && style.nul_as_zero) return "\\0";
    return std::string(style.control_prefix) + hex[c >> 4] + hex[c & 15];
  };
  const unsigned char probes[] = {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, '"', '\\',
                                  0x5B, 0x7E, 0x7F, 0x80, 0xA2, 0xDC, 0xFF};
  for (const q::Style* style : styles) {
    for (unsigned char probe : probes) {
      for (std::size_t len = 1; len <= 24; ++len) {
        for (std::size_t at = 0; at < len; ++at) {
          std::string in(len, 'x');
          in[at] = static_cast<char>(probe);
          std::string expected = "\"";
          for (char c : in) expected += one(static_cast<unsigned char>(c), *style);
          expected += '"';
          std::string out;
          q::append_quoted(out, in, *style);
          EXPECT_EQ(out, expected) << int(probe) << " at " << at << " of " << len;
        }
      }
    }
  }
}

}  // namespace

}  // namespace test_text_toolkit
