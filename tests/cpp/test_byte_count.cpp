// Counting a byte value, checked against std::count: every length and start around the block
// sizes, texts of nothing but the byte (where a lane's sum would first overflow), and texts
// that end at the end of their allocation, so that no byte after them is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "base/text/bytes.hpp"

namespace test_byte_count {

namespace bytes = brenk_base::bytes;

std::size_t plain_count(std::string_view s, char c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

TEST(ByteCount, EveryLengthAndStartAgreesWithThePlainCount) {
  std::mt19937 rng(73);
  std::uniform_int_distribution<int> pick(0, 5);
  const char alphabet[] = {' ', '\n', 'a', '\0', '\xFF', ' '};
  std::string buf(700, ' ');
  for (char& c : buf) c = alphabet[pick(rng)];
  for (std::size_t start = 0; start < 40; ++start) {
    for (std::size_t len = 0; start + len <= buf.size(); ++len) {
      std::string_view s(buf.data() + start, len);
      for (char c : {' ', '\n', '\0', '\xFF'}) ASSERT_EQ(bytes::count(s, c), plain_count(s, c)) << start << " " << len;
    }
  }
}

TEST(ByteCount, TextsOfOnlyTheByteCountEveryByte) {
  for (std::size_t len : {15u, 16u, 17u, 255u * 16u - 1u, 255u * 16u, 255u * 16u + 1u, 254u * 16u + 15u,
                          255u * 32u + 7u, 100000u}) {
    const std::string s(len, '\n');
    EXPECT_EQ(bytes::count(s, '\n'), len) << len;
    EXPECT_EQ(bytes::count(s, ' '), 0u) << len;
  }
}

TEST(ByteCount, TextAtTheEndOfItsAllocation) {
  std::mt19937 rng(7);
  for (std::size_t len = 0; len < 80; ++len) {
    auto owned = std::make_unique<char[]>(len);
    for (std::size_t i = 0; i < len; ++i) owned[i] = rng() % 3 == 0 ? ' ' : 'x';
    std::string_view s(owned.get(), len);
    EXPECT_EQ(bytes::count(s, ' '), plain_count(s, ' ')) << len;
  }
}

}  // namespace test_byte_count
