// The children list of the block parser's nodes keeps a few ids in place and spills the rest to
// an array: it must read back like a vector through every size, move and pop.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "readers/commonmark/child_ids.hpp"

namespace test_markdown_child_ids {

using brenk_readers::commonmark::block::ChildIds;
using brenk_readers::commonmark::block::NodeId;

namespace {

void expect_same(const ChildIds& ids, const std::vector<NodeId>& want) {
  ASSERT_EQ(ids.size(), want.size());
  EXPECT_EQ(ids.empty(), want.empty());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(ids[k], want[k]);
  if (!want.empty()) EXPECT_EQ(ids.back(), want.back());
  EXPECT_EQ(std::vector<NodeId>(ids.begin(), ids.end()), want);
}

}  // namespace

TEST(ChildIds, ReadsBackLikeAVector) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    ChildIds ids;
    std::vector<NodeId> want;
    const int steps = static_cast<int>(rng() % 40);
    for (int s = 0; s < steps; ++s) {
      if (!want.empty() && rng() % 4 == 0) {
        ids.pop_back();
        want.pop_back();
      } else {
        const auto id = static_cast<NodeId>(rng());
        ids.push_back(id);
        want.push_back(id);
      }
      expect_same(ids, want);
    }
    ChildIds moved(std::move(ids));
    expect_same(moved, want);
    expect_same(ids, {});
    ChildIds assigned;
    assigned.push_back(1);
    for (NodeId k = 0; k < 9; ++k) assigned.push_back(k);
    assigned = std::move(moved);
    expect_same(assigned, want);
    ids.push_back(7);
    expect_same(ids, {7});
  }
}

}  // namespace test_markdown_child_ids
