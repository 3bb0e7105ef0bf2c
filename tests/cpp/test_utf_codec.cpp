// The UTF-8 codec between the output and the fixed-width strings of the Python module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unicode/utf8.hpp"
#include "pipeline/utf_codec.hpp"

namespace test_utf_codec {

namespace {

using namespace brenk::utf_codec;

// The expected UTF-8, one code point at a time through the core's encoder.
std::string utf8_of(const std::vector<std::uint32_t>& cps) {
  std::string out;
  for (std::uint32_t c : cps) brenk_base::utf8::append(out, static_cast<char32_t>(c));
  return out;
}

// Code points around every boundary of the encoding, in runs long and short enough to cross the
// sixteen-byte blocks at every offset.
std::vector<std::uint32_t> sample(std::uint32_t limit) {
  std::vector<std::uint32_t> cps;
  const std::uint32_t edges[] = {0, 1, 0x41, 0x7F, 0x80, 0xFF, 0x100, 0x7FF, 0x800, 0xD7FF, 0xE000,
                                 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF};
  for (int run = 0; run < 40; ++run) {
    for (std::uint32_t e : edges) {
      if (e > limit) continue;
      // Runs of up to 18 letters, and every third run 40 more, past the blocks of 32.
      const int letters = run % 19 + (run % 3 == 0 ? 40 : 0);
      for (int k = 0; k < letters; ++k) cps.push_back('a' + static_cast<std::uint32_t>(k % 26));
      cps.push_back(e);
    }
  }
  return cps;
}

template <class U>
void round_trip(std::uint32_t limit) {
  std::vector<std::uint32_t> cps = sample(limit);
  std::vector<U> units(cps.begin(), cps.end());
  std::string expected = utf8_of(cps);
  std::string encoded(units.size() * 4 + 1, '\0');
  std::size_t n;
  if constexpr (sizeof(U) == 1) n = encode_latin1(units.data(), units.size(), encoded.data());
  else if constexpr (sizeof(U) == 2) n = encode_ucs2(units.data(), units.size(), encoded.data());
  else n = encode_ucs4(units.data(), units.size(), encoded.data());
  ASSERT_NE(n, kFailed);
  encoded.resize(n);
  EXPECT_EQ(encoded, expected);

  Scan s = scan(encoded.data(), encoded.size());
  ASSERT_TRUE(s.valid);
  EXPECT_EQ(s.count, cps.size());
  std::uint32_t max = 0;
  for (auto c : cps)
    if (c >= 0x80 && c > max) max = c;
  EXPECT_EQ(s.max, max);
  std::vector<U> decoded(s.count);
  if constexpr (sizeof(U) == 1) decode_latin1(encoded.data(), encoded.size(), decoded.data());
  else if constexpr (sizeof(U) == 2) decode_ucs2(encoded.data(), encoded.size(), decoded.data());
  else decode_ucs4(encoded.data(), encoded.size(), decoded.data());
  EXPECT_EQ(decoded, units);
}

TEST(UtfCodec, RoundTripsEveryWidth) {
  round_trip<std::uint8_t>(0xFF);
  round_trip<std::uint16_t>(0xFFFF);
  round_trip<std::uint32_t>(0x10FFFF);
}

// Long ASCII runs of every length up to past two blocks of sixty-four, each ended by one wider
// character at its own offset, so that the runs end at every place in the blocks scanned and
// widened together; the text ends on an ASCII tail of every length too.
template <class U>
void long_runs(std::uint32_t wide) {
  for (int tail = 0; tail < 70; tail += 23) {
    std::vector<std::uint32_t> cps;
    for (int run = 0; run <= 140; ++run) {
      for (int k = 0; k < run; ++k) cps.push_back('A' + static_cast<std::uint32_t>((k + run) % 26));
      cps.push_back(wide);
    }
    for (int k = 0; k < tail; ++k) cps.push_back('z');
    const std::string text = utf8_of(cps);
    Scan s = scan(text.data(), text.size());
    ASSERT_TRUE(s.valid);
    EXPECT_EQ(s.count, cps.size());
    EXPECT_EQ(s.max, wide);
    std::vector<U> decoded(s.count);
    if constexpr (sizeof(U) == 1) decode_latin1(text.data(), text.size(), decoded.data());
    else if constexpr (sizeof(U) == 2) decode_ucs2(text.data(), text.size(), decoded.data());
    else decode_ucs4(text.data(), text.size(), decoded.data());
    EXPECT_EQ(decoded, std::vector<U>(cps.begin(), cps.end()));
  }
}

TEST(UtfCodec, DecodesLongAsciiRunsAtEveryOffset) {
  long_runs<std::uint8_t>(0xE9);
  long_runs<std::uint16_t>(0x2713);
  long_runs<std::uint32_t>(0x1F600);
}

TEST(UtfCodec, SurrogatesAreNotEncoded) {
  std::vector<std::uint16_t> two(20, 'x');
  two[17] = 0xDC80;
  std::string out(80, '\0');
  EXPECT_EQ(encode_ucs2(two.data(), two.size(), out.data()), kFailed);
  two[17] = 0xD800;
  two[3] = 'y';
  EXPECT_EQ(encode_ucs2(two.data(), two.size(), out.data()), kFailed);
  std::vector<std::uint32_t> four{'a', 0xDFFF};
  EXPECT_EQ(encode_ucs4(four.data(), four.size(), out.data()), kFailed);
  four[1] = 0x110000;
  EXPECT_EQ(encode_ucs4(four.data(), four.size(), out.data()), kFailed);
  // Inside a run long enough for the sixteen-unit blocks, at every place in a block.
  for (std::size_t at = 0; at < 20; ++at) {
    for (std::uint32_t bad : {0xD800u, 0xDFFFu, 0x110000u, 0x80000041u}) {
      std::vector<std::uint32_t> run(20, 'x');
      run[at] = bad;
      EXPECT_EQ(encode_ucs4(run.data(), run.size(), out.data()), kFailed) << at << " " << bad;
    }
  }
}

TEST(UtfCodec, ScanRejectsAllButStrictUtf8) {
  const std::string bad[] = {
      "\x80",             // a lone continuation byte
      "\xC0\xAF",         // overlong
      "\xC1\xBF",         // overlong
      "\xE0\x80\xAF",     // overlong
      "\xF0\x80\x80\xAF", // overlong
      "\xED\xA0\x80",     // a surrogate
      "\xF4\x90\x80\x80", // above U+10FFFF
      "\xF5\x80\x80\x80",
      "\xFF",
      "\xC3",             // cut short
      "\xE2\x82",
      "\xF0\x9F\x98",
      "\xC3\x28",         // not followed by a continuation byte
  };
  for (const std::string& b : bad) {
    for (std::size_t pad : {0u, 5u, 16u, 31u}) {
      std::string text = std::string(pad, 'a') + b;
      EXPECT_FALSE(scan(text.data(), text.size()).valid) << pad;
      text += std::string(20, 'b');
      EXPECT_FALSE(scan(text.data(), text.size()).valid) << pad;
    }
  }
  std::string good = "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  Scan s = scan(good.data(), good.size());
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.count, 7u);
  EXPECT_EQ(s.max, 0x10FFFFu);
}

TEST(UtfCodec, CopiesTheAsciiPrefix) {
  for (std::size_t len : {0u, 1u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 127u, 128u, 129u, 200u}) {
    std::string text(len, 'q');
    std::string out(len + 1, '\0');
    EXPECT_EQ(copy_ascii(text.data(), text.size(), out.data()), len);
    EXPECT_EQ(out.substr(0, len), text);
    for (std::size_t at = 0; at < len; at += 7) {
      std::string mixed = text;
      mixed[at] = '\xC3';
      std::fill(out.begin(), out.end(), '\0');
      EXPECT_EQ(copy_ascii(mixed.data(), mixed.size(), out.data()), at);
      EXPECT_EQ(out.substr(0, at), text.substr(0, at));
    }
  }
}

TEST(UtfCodec, FindsFourByteLeads) {
  for (std::size_t len : {0u, 1u, 31u, 63u, 64u, 65u, 130u}) {
    // Two- and three-byte forms and continuation bytes up to 0xBF are not four-byte leads.
    std::string text;
    while (text.size() < len) text += (text.size() % 5 == 0) ? std::string("\xC3\xA9") : std::string("\xEF\xBF\xBD");
    text.resize(len);
    EXPECT_FALSE(has_four_byte_lead(text.data(), text.size())) << len;
    for (std::size_t at = 0; at < len; at += 3) {
      for (char lead : {'\xF0', '\xF4', '\xFF'}) {
        std::string mixed = text;
        mixed[at] = lead;
        EXPECT_TRUE(has_four_byte_lead(mixed.data(), mixed.size())) << len << " " << at;
        EXPECT_FALSE(has_four_byte_lead(mixed.data(), at)) << len << " " << at;
      }
    }
  }
}

}  // namespace

}  // namespace test_utf_codec
