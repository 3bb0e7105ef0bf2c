/*
 * Feeds short YAML texts to the reader and compares the trees, statuses and rewritten numbers it
 * returns. Expected trees are built by hand from scalar helpers that keep plain, quoted and block
 * text apart. Most mapping cases go through parse(), which reports a status with its entries,
 * while parse_document() also takes sequences and bare scalars at the top. The depth tests pin the
 * exact nesting bounds and check that work grows in step with the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "growth.hpp"
#include "readers/yaml/yaml.hpp"

namespace test_yaml {

namespace {

using namespace brenk_readers::yaml;

Yaml plain(std::string s) { return Yaml{PlainScalar{std::move(s)}}; }
Yaml quoted(std::string s) { return Yaml{QuotedScalar{std::move(s)}}; }
Yaml block(std::string s) { return Yaml{BlockScalar{std::move(s)}}; }

// The single value under key "k" of a metadata block.
Yaml value_of(const std::string& text) {
  // The checks here are EXPECT, since ASSERT cannot be used in a function that returns a value.
  // The size is therefore tested by hand, and an empty Yaml is returned before entries[0] could be
  // read out of range.
  ParseResult r = parse(text);
  EXPECT_EQ(r.status, ParseStatus::Entries) << text;
  if (r.entries.size() != 1) {
    ADD_FAILURE() << "expected one entry: " << text;
    return {};
  }
  EXPECT_EQ(r.entries[0].first, "k");
  return r.entries[0].second;
}

TEST(Yaml, NestedMappingWithFlowSequence) {
  ParseResult r = parse("a: 1\nb:\n  c: 2\n  d: [x, 'y z']");
  ASSERT_EQ(r.status, ParseStatus::Entries);
  Mapping inner{{{"c", plain("2")},
                 {"d", Yaml{Sequence{{plain("x"), quoted("y z")}}}}}};
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[0].first, "a");
  EXPECT_EQ(r.entries[0].second, plain("1"));
  EXPECT_EQ(r.entries[1].first, "b");
  EXPECT_EQ(r.entries[1].second, Yaml{inner});
}

TEST(Yaml, Values) {
  struct Case {
    const char* text;
    Yaml expected;
  };
  const Case cases[] = {
      {"k:\n- a\n- b", Yaml{Sequence{{plain("a"), plain("b")}}}},
      {"k:\n  - a\n  - b", Yaml{Sequence{{plain("a"), plain("b")}}}},
      {"k: a\n  b\n  c", plain("a b c")},
      {"k: a # note", plain("a")},
      {"k: a#b", plain("a#b")},
      {"k: 'it''s'", quoted("it's")},
      {"k: \"a\\tb\\\"c\\\\d\\ue\"", quoted("a\tb\"c\\due")},
      {"k: \"x\" trailing", quoted("x")},
      {"k: |\n  a\n  b\n", block("a\nb\n")},
      {"k: |-\n  a\n  b\n", block("a\nb")},
      {"k: |+\n  a\n", block("a\n\n")},
      {"k: >\n  a\n  b\n\n  c", block("a b\nc\n")},
      {"k: >\n  a\n\n\n  b", block("a\n\nb\n")},
      {"k: |\n    a\n  b", block("  a\nb\n")},
      {"k: |1\n   a", block("  a\n")},
      {"k: |\n", block("")},
      {"k: [1, 2,]", Yaml{Sequence{{plain("1"), plain("2")}}}},
      {"k: []", Yaml{Sequence{}}},
      {"k: {a: 1, 'b c': [x]}",
       Yaml{Mapping{{{"a", plain("1")}, {"b c", Yaml{Sequence{{plain("x")}}}}}}}},
      {"k:", plain("")},
      {"k: ~", plain("~")},
      {"k: x [a: b", plain("x [a: b")},
      {"\"k\": 1", plain("1")},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.text), c.expected) << c.text;
}

TEST(Yaml, SequenceOfCompactMappings) {
  // The key v stands in the column just after "- ", so it joins name in the same mapping.
  auto doc = parse_document("- name: x\n  v: 1\n- y");
  ASSERT_TRUE(doc);
  Yaml expected{Sequence{{Yaml{Mapping{{{"name", plain("x")}, {"v", plain("1")}}}}, plain("y")}}};
  EXPECT_EQ(*doc, expected);
}

TEST(Yaml, DuplicateKeysKeepBothPairs) {
  ParseResult r = parse("a: 1\na: 2");
  ASSERT_EQ(r.status, ParseStatus::Entries);
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(r.entries[1].second, plain("2"));
}

// parse() insists on a mapping at the top, yet text that is empty or only comments counts as a
// mapping without entries.
TEST(Yaml, TopLevelAnswers) {
  EXPECT_EQ(parse("- a").status, ParseStatus::NotMapping);
  EXPECT_EQ(parse("[a]").status, ParseStatus::NotMapping);
  EXPECT_EQ(parse("just text").status, ParseStatus::NotMapping);
  ParseResult empty = parse("");
  EXPECT_EQ(empty.status, ParseStatus::Entries);
  EXPECT_TRUE(empty.entries.empty());
  ParseResult comments = parse("# one\n  \n# two");
  EXPECT_EQ(comments.status, ParseStatus::Entries);
  EXPECT_TRUE(comments.entries.empty());
  EXPECT_EQ(parse_document("[1, 2]"), (Yaml{Sequence{{plain("1"), plain("2")}}}));
  EXPECT_EQ(parse_document("hello"), plain("hello"));
  EXPECT_EQ(parse_document(""), Yaml{Mapping{}});
}

TEST(Yaml, Malformed) {
  const char* cases[] = {
      "a: b: c",       "k: [1, 2",   "k:\n  text", "a: 1\n  b: 2", "a: 1\nnot a key",
      "k: 'open",      "k: \"open",  "k: \"x\\",   "k: : x",       "k: {a}",
      "k: {a: 1, }",   "k: [a] x: y" /* flow ignores the rest */,
  };
  // Holding each case as a string_view makes == below compare characters, not pointers.
  for (std::string_view c : cases) {
    if (c == "k: [a] x: y") {
      EXPECT_EQ(parse(c).status, ParseStatus::Entries) << c;
      continue;
    }
    EXPECT_EQ(parse(c).status, ParseStatus::Malformed) << c;
    EXPECT_FALSE(parse_document(c).has_value()) << c;
  }
}

TEST(Yaml, FlowDepthLimit) {
  auto nested = [](std::size_t n) { return "k: " + std::string(n, '[') + std::string(n, ']'); };
  // 513 brackets pass and 514 do not, so a change to the bound in either direction shows up here.
  EXPECT_EQ(parse(nested(513)).status, ParseStatus::Entries);
  EXPECT_EQ(parse(nested(514)).status, ParseStatus::Malformed);
  EXPECT_EQ(parse(nested(1'000'000)).status, ParseStatus::Malformed);
  EXPECT_TRUE(growth::scales(nested, [](const std::string& text) { parse(text); }, 1'000'000 / 16));
}

TEST(Yaml, BlockDepthLimit) {
  // Line i is indented by i spaces, and a final "k: v" sits below the n headers, so nested(512)
  // holds 513 mappings.
  auto nested = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
    return s + std::string(static_cast<std::size_t>(n), ' ') + "k: v";
  };
  EXPECT_EQ(parse(nested(512)).status, ParseStatus::Entries);
  EXPECT_EQ(parse(nested(513)).status, ParseStatus::Malformed);
  // Line i costs i + 2 bytes, so 3000 lines make 4,504,500 bytes.
  auto staircase = [](std::size_t lines) {
    std::string seq;
    for (std::size_t i = 0; i < lines; ++i) seq += std::string(i, ' ') + "-\n";
    return seq;
  };
  EXPECT_FALSE(parse_document(staircase(3000)).has_value());
  // Twice the lines are four times the bytes: linear work takes about 4 times as long.
  EXPECT_TRUE(growth::scales(staircase, [](const std::string& seq) { parse_document(seq); }, 3000 / 4, 2));
}

TEST(Yaml, CanonicalNumbers) {
  // Integers that fit 64 signed bits are written in full, larger ones with an exponent:
  // 0xffffffffffffffff is past 9223372036854775807 and so becomes 1.8446744073709551615e19.
  // Hexadecimal input is accepted up to 2^127 - 1.
  const std::pair<const char*, const char*> cases[] = {
      {"42", "42"},
      {"+42", "42"},
      {"007", "7"},
      {"-0", "0"},
      {"1.0", "1"},
      {"1.50", "1.5"},
      {"5.", "5"},
      {"0.5", "0.5"},
      {"0.05", "5.0e-2"},
      {"1e3", "1000"},
      {"-1e3", "-1000"},
      {"1.5e-3", "1.5e-3"},
      {"1234567.89", "1234567.89"},
      {"12345678.9", "1.23456789e7"},
      {"1e18", "1000000000000000000"},
      {"1e19", "1.0e19"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9.223372036854775808e18"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"0.0", "0"},
      {"-0.0", "0"},
      {"0x1F", "31"},
      {"0o17", "15"},
      {"0x-1F", "-31"},
      {"0xffffffffffffffff", "1.8446744073709551615e19"},
      {"0x7fffffffffffffffffffffffffffffff", "1.70141183460469231731687303715884105727e38"},
  };
  for (const auto& [in, out] : cases) {
    auto got = canonicalize_number(in);
    ASSERT_TRUE(got.has_value()) << in;
    EXPECT_EQ(*got, out) << in;
  }
  // A refusal is an empty optional. The long hexadecimal value is 2^127, one more than the largest
  // accepted above.
  for (const char* none : {".5", "1e", "inf", "0X1F", "0b101", "1_000", "0x", "0x1G", "+0x1",
                           "0x80000000000000000000000000000000", "1e99999999999999999999", ""}) {
    EXPECT_FALSE(canonicalize_number(none).has_value()) << none;
  }
}

}  // namespace

}  // namespace test_yaml
