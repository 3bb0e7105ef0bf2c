// Headings as reference targets: a reference finds the first heading added so far whose text
// normalizes to its label, exactly as the general label normalization reads both.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/scan.hpp"

namespace test_heading_targets {

namespace {

using brenk_readers::commonmark::HeadingTargets;
using brenk_readers::commonmark::scan::normalize_label;

// 3,000 texts of up to `most` pieces each, drawn with the seed.
std::vector<std::string> random_texts(const std::vector<std::string>& pieces, unsigned seed,
                                      int most) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, most);
  std::vector<std::string> texts;
  for (int n = 0; n < 3000; ++n) {
    std::string t;
    for (int k = length(rng); k > 0; --k) t += pieces[piece(rng)];
    texts.push_back(t);
  }
  return texts;
}

TEST(HeadingTargets, FirstHeadingOfEachLabelIsFound) {
  const std::vector<std::string> pieces = {"a", "B", " ", "\t", "\n", "\x0b", "\x0c", "\r", "x",
                                           "Z9", "-", "\xc3\x9f", "\xc3\x84", "\xc2\xa0", "SS", "[",
                                           std::string(1, '\0')};
  const std::vector<std::string> texts = random_texts(pieces, 11, 6);
  std::vector<std::string> ids;
  ids.reserve(texts.size());  // the targets keep pointers to the identifiers
  for (std::size_t k = 0; k < texts.size(); ++k) ids.push_back("id" + std::to_string(k));
  HeadingTargets targets;
  EXPECT_TRUE(targets.empty());
  std::map<std::string, const std::string*> first;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    targets.add(texts[k], &ids[k]);
    first.emplace(normalize_label(texts[k]), &ids[k]);
    // Looked up at times along the way: headings added later are indexed then.
    if (k % 97 == 0) {
      const std::string label = normalize_label(texts[k / 2]);
      ASSERT_EQ(targets.find(label), first.at(label)) << texts[k / 2];
    }
  }
  EXPECT_FALSE(targets.empty());
  for (const std::string& t : texts) {
    const std::string label = normalize_label(t);
    ASSERT_EQ(targets.find(label), first.at(label)) << t;
  }
  EXPECT_EQ(targets.find("no such label"), nullptr);
  EXPECT_EQ(targets.find("A"), nullptr);  // labels are normalized: never upper case ASCII
}

TEST(HeadingTargets, LongWordTitlesAreFound) {
  // Titles of words and spaces (single, in runs, at the ends, tabs and line feeds), long enough
  // for their labels to be made eight bytes at a time, with now and then a control or non-ASCII
  // byte.
  const std::vector<std::string> pieces = {"Word", "and", "x", "Stream", "CONVERTER", "42", " ", " ", "  ",
                                           "\t", "\n", "-", "[", "\x7f", std::string(1, '\0'), "\xc3\x9f", "Ab"};
  const std::vector<std::string> texts = random_texts(pieces, 23, 30);
  std::vector<std::string> ids;
  ids.reserve(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) ids.push_back("id" + std::to_string(k));
  HeadingTargets targets;
  std::map<std::string, const std::string*> first;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    targets.add(texts[k], &ids[k]);
    first.emplace(normalize_label(texts[k]), &ids[k]);
  }
  for (const std::string& t : texts) {
    const std::string label = normalize_label(t);
    ASSERT_EQ(targets.find(label), first.at(label)) << t;
  }
}

}  // namespace

}  // namespace test_heading_targets
