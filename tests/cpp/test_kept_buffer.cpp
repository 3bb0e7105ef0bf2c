// The output buffer kept between conversions: it is handed out only when it is large enough,
// comes out empty, goes to one taker only, and sizes outside its bounds are never kept.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/text/kept_buffer.hpp"

namespace test_kept_buffer {

namespace kb = brenk_base::kept_buffer;

namespace {

std::string filled(std::size_t room, char c) {
  std::string s;
  s.reserve(room);
  s.assign(room / 2, c);
  return s;
}

}  // namespace

TEST(KeptBuffer, LargeEnoughRoomIsHandedOutOnceAndEmpty) {
  kb::drop();
  const std::size_t room = std::size_t{1} << 20;
  std::string out = filled(room, 'x');
  const char* data = out.data();
  kb::give_back(std::move(out));
  EXPECT_GE(kb::kept_room(), room);
  // Too much asked: nothing handed out, the buffer stays.
  EXPECT_EQ(kb::take(2 * room).capacity() < 2 * room, true);
  EXPECT_GE(kb::kept_room(), room);
  std::string again = kb::take(room - 100);
  EXPECT_EQ(again.data(), data);
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), room);
  EXPECT_EQ(kb::kept_room(), 0u);
  // A second taker gets nothing.
  EXPECT_LT(kb::take(room - 100).capacity(), room);
  kb::give_back(std::move(again));
  EXPECT_GE(kb::kept_room(), room);
  kb::drop();
  EXPECT_EQ(kb::kept_room(), 0u);
}

TEST(KeptBuffer, SmallAndHugeRoomIsNeverKept) {
  kb::drop();
  kb::give_back(filled(kb::kKeptFrom - 4096, 'a'));
  EXPECT_EQ(kb::kept_room(), 0u);
  kb::give_back(filled(kb::kMaxKept + 4096, 'b'));
  EXPECT_EQ(kb::kept_room(), 0u);
  // Small requests take nothing even when a buffer is kept.
  kb::give_back(filled(kb::kKeptFrom * 2, 'c'));
  EXPECT_GT(kb::kept_room(), 0u);
  EXPECT_LT(kb::take(1000).capacity(), 1000u);
  EXPECT_GT(kb::kept_room(), 0u);
  kb::drop();
}

TEST(KeptBuffer, TheLargerBufferStays) {
  kb::drop();
  kb::give_back(filled(std::size_t{4} << 20, 'a'));
  const std::size_t large = kb::kept_room();
  kb::give_back(filled(std::size_t{1} << 20, 'b'));
  EXPECT_EQ(kb::kept_room(), large);
  kb::drop();
}

TEST(KeptBuffer, ThreadsTakeAndGiveWithoutSharing) {
  kb::drop();
  kb::give_back(filled(std::size_t{1} << 20, 'a'));
  std::vector<std::thread> threads;
  std::vector<int> bad(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 200; ++i) {
        std::string s = kb::take(kb::kKeptFrom);
        s.reserve(kb::kKeptFrom);
        s.assign(1000, static_cast<char>('a' + t));
        for (char c : s)
          if (c != 'a' + t) ++bad[t];
        kb::give_back(std::move(s));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int b : bad) EXPECT_EQ(b, 0);
  kb::drop();
}

}  // namespace test_kept_buffer
