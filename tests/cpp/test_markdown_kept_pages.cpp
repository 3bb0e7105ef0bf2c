// The Markdown reader's large passing buffers keep a few of their mappings for the next buffer of
// their size: a mapping given back must serve the next such buffer with its pages still in the
// process, while buffers past the largest kept size and mappings past the kept total must leave.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ast/own_ranges.hpp"
#include "readers/commonmark/page_alloc.hpp"

namespace test_markdown_kept_pages {

namespace kp = brenk_readers::commonmark::kept_pages;

namespace {

constexpr std::size_t kKiB = 1024;
// Builds for the sanitizers map and unmap every buffer: nothing is kept there, nor where the
// bound of what is kept is zero.
constexpr bool kKeeps = ZZ_OWN_RANGES && kp::kMaxKept > 0;

bool resident(const void* p) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / page * page);
  unsigned char v = 0;
  if (::mincore(start, page, &v) != 0) return false;
  return (v & 1) != 0;
}

}  // namespace

TEST(MarkdownKeptPages, AMappingGivenBackServesTheNextBufferOfItsSize) {
  if (!kKeeps) GTEST_SKIP() << "this build keeps no mappings";
  kp::drop();
  auto* a = static_cast<char*>(kp::take(300 * kKiB));
  std::memset(a, 'x', 300 * kKiB);
  kp::give_back(a, 300 * kKiB);
  EXPECT_EQ(kp::kept_bytes(), 512 * kKiB);  // the size is rounded up to a power of two
  // A buffer of another size within the same power of two takes the same pages, written already.
  auto* b = static_cast<char*>(kp::take(400 * kKiB));
  EXPECT_EQ(b, a);
  EXPECT_EQ(kp::kept_bytes(), 0u);
  EXPECT_TRUE(resident(b + 299 * kKiB));
  EXPECT_EQ(std::string_view(b + 299 * kKiB, 4), "xxxx");
  // A buffer of another power of two maps pages of its own.
  auto* c = static_cast<char*>(kp::take(700 * kKiB));
  EXPECT_NE(c, a);
  kp::give_back(b, 400 * kKiB);
  kp::give_back(c, 700 * kKiB);
  EXPECT_EQ(kp::kept_bytes(), 512 * kKiB + 1024 * kKiB);
  kp::drop();
  EXPECT_EQ(kp::kept_bytes(), 0u);
}

TEST(MarkdownKeptPages, LargeBuffersAndManyMappingsLeaveTheProcess) {
  if (!kKeeps) GTEST_SKIP() << "this build keeps no mappings";
  kp::drop();
  const std::size_t large = kp::kLargestKept + 1;
  void* big = kp::take(large);
  kp::give_back(big, large);
  EXPECT_EQ(kp::kept_bytes(), 0u);
  // Many buffers given back at once: what stays is bounded, the rest is unmapped.
  std::vector<void*> buffers;
  for (int i = 0; i < 64; ++i) buffers.push_back(kp::take(kp::kLargestKept));
  for (void* p : buffers) kp::give_back(p, kp::kLargestKept);
  EXPECT_GT(kp::kept_bytes(), 0u);
  EXPECT_LE(kp::kept_bytes(), kp::kMaxKept);
  for (int i = 0; i < 64; ++i) buffers[i] = kp::take(256 * kKiB);
  for (void* p : buffers) kp::give_back(p, 256 * kKiB);
  EXPECT_LE(kp::kept_bytes(), kp::kMaxKept);
  kp::drop();
  EXPECT_EQ(kp::kept_bytes(), 0u);
}

}  // namespace test_markdown_kept_pages
