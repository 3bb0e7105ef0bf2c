// The Markdown reader's intermediate blocks of a long document come from a range of their own
// while its scope is open: a chunk whose pieces are all back must leave the process at once (the
// point of the range), a chunk with a piece still out must keep its contents, and small inputs,
// inner scopes and other threads must not disturb it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ast/own_ranges.hpp"
#include "readers/commonmark/ir.hpp"
#include "readers/commonmark/ir_memory.hpp"

namespace test_markdown_ir_memory {

namespace cm = brenk_readers::commonmark;
namespace irm = brenk_readers::commonmark::ir_memory;

namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;  // an input that opens the range
// Builds for the sanitizers keep these blocks on the plain heap: there is no range to look at.
constexpr bool kRange = ZZ_OWN_RANGES;

bool resident(const void* p) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  auto* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / page * page);
  unsigned char v = 0;
  if (::mincore(start, page, &v) != 0) return false;
  return (v & 1) != 0;
}

}  // namespace

TEST(MarkdownIrMemory, EmptyChunksLeaveAndLiveOnesKeepTheirContents) {
  if (!kRange) GTEST_SKIP() << "this build keeps the blocks on the plain heap";
  ASSERT_EQ(irm::pieces_out(), 0u);
  {
    irm::Scope scope(kLarge);
    ASSERT_TRUE(scope.holds_range());
    {
      irm::Scope inner(kLarge);  // a document read inside the document shares the range
      EXPECT_FALSE(inner.holds_range());
    }
    // Enough 1 KB pieces for several chunks; all but one piece of the first chunk go back.
    std::vector<char*> pieces;
    for (int i = 0; i < 400; ++i) {
      auto* p = static_cast<char*>(irm::allocate(1000));
      std::memset(p, 'a' + i % 26, 1000);
      pieces.push_back(p);
    }
    EXPECT_EQ(irm::pieces_out(), 400u);
    char* kept = pieces[0];
    char* early = pieces[100];  // well past the first chunk, well before the current one
    for (std::size_t i = 1; i < pieces.size(); ++i) irm::deallocate(pieces[i], 1000);
    EXPECT_EQ(irm::pieces_out(), 1u);
    EXPECT_TRUE(resident(kept));
    EXPECT_EQ(std::string(kept, 3), "aaa");
    EXPECT_FALSE(resident(early));
    irm::deallocate(kept, 1000);
    EXPECT_EQ(irm::pieces_out(), 0u);
  }
  // The next long document gets the range again.
  irm::Scope again(kLarge);
  EXPECT_TRUE(again.holds_range());
}

TEST(MarkdownIrMemory, SmallInputsAndOtherThreadsUseTheHeap) {
  if (!kRange) GTEST_SKIP() << "this build keeps the blocks on the plain heap";
  {
    irm::Scope small(1000);
    EXPECT_FALSE(small.holds_range());
    cm::IrBlocks blocks(10);
    EXPECT_EQ(irm::pieces_out(), 0u);
  }
  irm::Scope scope(kLarge);
  ASSERT_TRUE(scope.holds_range());
  cm::IrBlocks mine(3);
  EXPECT_EQ(irm::pieces_out(), 1u);
  std::thread other([] {
    irm::Scope theirs(kLarge);  // the range is held: this thread's blocks use the heap
    EXPECT_FALSE(theirs.holds_range());
    cm::IrItems items(5, cm::IrBlocks(2));
    EXPECT_EQ(items[4].size(), 2u);
  });
  other.join();
  EXPECT_EQ(irm::pieces_out(), 1u);
  // Pieces too large for the range take their own pages and leave with them.
  std::vector<char, cm::IrAllocator<char>> big(std::size_t{1} << 20, 'x');
  EXPECT_EQ(irm::pieces_out(), 1u);
  EXPECT_EQ(big[(std::size_t{1} << 20) - 1], 'x');
}

}  // namespace test_markdown_ir_memory
