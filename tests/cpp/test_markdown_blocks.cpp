// The per-line nesting index of HTML element names must answer exactly as a fresh scan of the
// rest of the line does, for any suffix the block parser may ask about.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "readers/commonmark/html_depth_index.hpp"
#include "readers/commonmark/html_scan.hpp"

namespace test_markdown_blocks {

namespace el = brenk_readers::commonmark::html_element;

TEST(HtmlDepthIndex, AgreesWithScanOnRandomTagSoup) {
  constexpr std::array<std::string_view, 16> kAtoms{{
      "<div>", "</div>", "<p>", "</p>", "x", " ", "<DIV class=\"a\">", "</Div >", "<p/>",
      "<p title=\"<p>\">", "<", "</", "<table>", "</p", "'", "<div title='</div>'>",
  }};
  constexpr std::array<std::string_view, 3> kNames{{"div", "p", "table"}};
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string line;
    const int n = static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) line += kAtoms[rng() % kAtoms.size()];
    std::string_view text(line);
    el::DepthIndexes indexes;
    // Suffixes are asked about from left to right, as the parser reads a line, and now and then
    // from an arbitrary place.
    for (std::size_t from = 0; from <= text.size(); from += 1 + rng() % 4) {
      std::string_view name = kNames[rng() % kNames.size()];
      std::size_t depth = 1 + rng() % 3;
      auto want = el::scan_depth(text.substr(from), name, depth);
      auto got = indexes.scan(text.substr(from), name, depth);
      ASSERT_EQ(got.closed, want.closed) << line << " @" << from << " " << name << " " << depth;
      ASSERT_EQ(got.end, want.end) << line << " @" << from;
      ASSERT_EQ(got.depth, want.depth) << line << " @" << from;
    }
  }
}

}  // namespace test_markdown_blocks
