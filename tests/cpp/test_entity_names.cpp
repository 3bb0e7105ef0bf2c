// Named character references: the indexed look-up finds exactly what a search of the sorted
// table finds, for every name and for names that are almost names.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "base/text/entities.hpp"
#include "base/text/entities_table.hpp"

namespace test_entity_names {

using brenk_base::entities::lookup_legacy;
using brenk_base::entities::lookup_named;
using brenk_base::entities::named_entities;
using brenk_base::entities::NamedEntity;

// The plain search the index stands in for.
const NamedEntity* model(std::string_view name) {
  // Answers by binary search, so its result can be trusted only while the table is sorted by name,
  // which EveryNameOfTheTableIsFound asserts.
  auto table = named_entities();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const NamedEntity& r, std::string_view n) { return r.name < n; });
  // lower_bound stops at the first name not less than the one sought, which may be the end or a
  // larger name. The end is tested first so that it is not dereferenced.
  return it == table.end() || it->name != name ? nullptr : &*it;
}

// The ASSERT on has_value guards the dereference of got below it. A failed ASSERT leaves this
// helper only, so the calling loop goes on to its next name.
void expect_same(std::string_view name) {
  const NamedEntity* want = model(name);
  std::optional<std::string_view> got = lookup_named(name);
  ASSERT_EQ(got.has_value(), want != nullptr) << name;
  if (want) {
    EXPECT_EQ(*got, want->text) << name;
  }
  // The legacy look-up may answer only for a name that is in the table and carries the legacy
  // flag.
  std::optional<std::string_view> legacy = lookup_legacy(name);
  ASSERT_EQ(legacy.has_value(), want && want->legacy) << name;
  if (legacy) {
    EXPECT_EQ(*legacy, want->text) << name;
  }
}

TEST(EntityNames, EveryNameOfTheTableIsFound) {
  auto table = named_entities();
  ASSERT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const NamedEntity& a, const NamedEntity& b) { return a.name < b.name; }));
  for (const NamedEntity& e : table) {
    std::optional<std::string_view> got = lookup_named(e.name);
    ASSERT_TRUE(got.has_value()) << e.name;
    // Compares addresses, not characters: the look-up must hand back a view of the table's own
    // text.
    EXPECT_EQ(got->data(), e.text.data()) << e.name;
  }
}

TEST(EntityNames, AlmostNamesAgreeWithASearchOfTheTable) {
  for (std::string_view n : {"", "a", "amp", "AMP", "Amp", "ampx", "am", "nbsp", "NBSP", "lt", "LT", "gT",
                             "CounterClockwiseContourIntegral", "CounterClockwiseContourIntegralx",
                             "zwnj", "zwnjz", "0", "x41"})
    expect_same(n);
  auto table = named_entities();
  // The fixed seed repeats the same names from run to run, so a failure can be reproduced.
  std::mt19937 rng(67);
  std::uniform_int_distribution<std::size_t> pick(0, table.size() - 1);
  for (int round = 0; round < 20000; ++round) {
    std::string n(table[pick(rng)].name);
    switch (rng() % 5) {
      // The modulus is size + 1, so the cut can leave nothing or the entire name.
      case 0: n.resize(rng() % (n.size() + 1)); break;                        // a prefix
      // '0' plus 0 to 74 gives the bytes from '0' to 'z'.
      case 1: n.push_back(static_cast<char>('0' + rng() % 75)); break;         // one more byte
      // Flipping bit 0x20 turns 'a' into 'A', but a digit such as '1' (0x31) into the control byte
      // 0x11. The test for empty avoids a modulus of zero.
      case 2: if (!n.empty()) n[rng() % n.size()] ^= 0x20; break;              // one case flipped
      case 3: n += table[pick(rng)].name; break;                               // two names
      default: n.assign(40 + rng() % 40, 'a'); break;                          // longer than any
    }
    expect_same(n);
  }
}

}  // namespace test_entity_names
