// The guarded reads of named files: regular files only, size caps, and the confinement of the
// paths a document names under a root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/files/read.hpp"

namespace test_files {

namespace fs = std::filesystem;
using brenk_base::files::AbsolutePaths;
using brenk_base::files::confine;
using brenk_base::files::DocumentFiles;
using brenk_base::files::read_confined;
using brenk_base::files::read_regular_file;
using brenk_base::files::read_regular_file_prefix;

namespace {

// Gives each test a directory of its own with a root, a place outside it and a file in each, so an
// escape from the root would find something to read.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time apart.
    base_ = fs::temp_directory_path() / ("zz_files_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "root" / "sub");
    fs::create_directories(base_ / "outside");
    write(base_ / "root" / "a.txt", "A");
    write(base_ / "root" / "sub" / "b.txt", "B");
    write(base_ / "outside" / "secret.txt", "S");
    root_ = (base_ / "root").string();
  }
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& p, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a test reads it.
    std::ofstream(p, std::ios::binary) << text;
  }
  // Makes a new DocumentFiles for each call, so the bytes of earlier reads do not count towards
  // the total.
  std::optional<std::string> read(std::string_view name, AbsolutePaths a = AbsolutePaths::kAsGiven) {
    return DocumentFiles(a, root_).read(name);
  }
  fs::path base_;
  std::string root_;
};

TEST_F(FilesTest, RelativeNamesResolveUnderTheRoot) {
  EXPECT_EQ(read("a.txt"), "A");
  EXPECT_EQ(read("sub/b.txt"), "B");
  EXPECT_EQ(read("./sub/../a.txt"), "A");
  EXPECT_EQ(read("sub//b.txt"), "B");
}

TEST_F(FilesTest, DotDotMayNotClimbAboveTheRoot) {
  EXPECT_EQ(read("../outside/secret.txt"), std::nullopt);
  // The first ".." only leaves sub; the second would leave the root, and there the name is
  // refused.
  EXPECT_EQ(read("sub/../../outside/secret.txt"), std::nullopt);
  // Even on the way back into the root.
  EXPECT_EQ(read("../root/a.txt"), std::nullopt);
  // The leading slash stands for the root in this mode, and climbing from there is refused as
  // well.
  EXPECT_EQ(read("/../../" + (base_ / "outside" / "secret.txt").string(), AbsolutePaths::kUnderRoot),
            std::nullopt);
}

TEST_F(FilesTest, AbsoluteNamesByMode) {
  std::string inside = (base_ / "root" / "a.txt").string();
  std::string outside = (base_ / "outside" / "secret.txt").string();
  // As given: an absolute path is read only where it lies inside the root.
  EXPECT_EQ(read(inside, AbsolutePaths::kAsGiven), "A");
  EXPECT_EQ(read(outside, AbsolutePaths::kAsGiven), std::nullopt);
  EXPECT_EQ(read("/etc/passwd", AbsolutePaths::kAsGiven), std::nullopt);
  // Under the root: "/sub/b.txt" names root/sub/b.txt.
  EXPECT_EQ(read("/sub/b.txt", AbsolutePaths::kUnderRoot), "B");
  // Read under the root, this path names root followed by the full outside path, which does not
  // exist.
  EXPECT_EQ(read(outside, AbsolutePaths::kUnderRoot), std::nullopt);
  // Refused: only relative names, even for a file inside the root.
  EXPECT_EQ(read(inside, AbsolutePaths::kRefused), std::nullopt);
  EXPECT_EQ(read("/sub/b.txt", AbsolutePaths::kRefused), std::nullopt);
  EXPECT_EQ(read("sub/b.txt", AbsolutePaths::kRefused), "B");
  EXPECT_EQ(read("../outside/secret.txt", AbsolutePaths::kRefused), std::nullopt);
}

TEST_F(FilesTest, ReadConfinedHasItsOwnCap) {
  write(base_ / "root" / "ten.txt", "0123456789");
  EXPECT_EQ(read_confined(root_, "ten.txt", AbsolutePaths::kRefused, 10), "0123456789");
  // The cap includes its own value, and a file one byte over is refused, not cut short.
  EXPECT_EQ(read_confined(root_, "ten.txt", AbsolutePaths::kRefused, 9), std::nullopt);
  fs::create_symlink(base_ / "outside" / "secret.txt", base_ / "root" / "out.txt");
  // The target is one byte long, well under the cap, so it is the link leading outside that is
  // refused.
  EXPECT_EQ(read_confined(root_, "out.txt", AbsolutePaths::kRefused, 10), std::nullopt);
}

TEST_F(FilesTest, SymbolicLinksMustStayInside) {
  fs::create_symlink(base_ / "outside" / "secret.txt", base_ / "root" / "out.txt");
  // A link in the middle of a path has to be followed too, not just one at its end.
  fs::create_directory_symlink(base_ / "outside", base_ / "root" / "outdir");
  fs::create_symlink(base_ / "root" / "sub" / "b.txt", base_ / "root" / "in.txt");
  EXPECT_EQ(read("out.txt"), std::nullopt);
  EXPECT_EQ(read("outdir/secret.txt"), std::nullopt);
  EXPECT_EQ(read("in.txt"), "B");
}

TEST_F(FilesTest, RefusedNamesReadAsNotFound) {
  EXPECT_EQ(read(""), std::nullopt);
  // The length of 7 keeps the zero byte and the x. A C call would stop at the zero and open a.txt,
  // which exists.
  EXPECT_EQ(read(std::string_view("a.txt\0x", 7)), std::nullopt);
  EXPECT_EQ(read("missing.txt"), std::nullopt);
  EXPECT_EQ(read("sub"), std::nullopt);  // a directory
  ASSERT_EQ(::mkfifo((base_ / "root" / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read("fifo"), std::nullopt);  // returns at once: opened without blocking
  EXPECT_EQ(read_regular_file((base_ / "root" / "fifo").string(), 100), std::nullopt);
  // A device can be read without end, so its kind has to be checked before its content.
  EXPECT_EQ(read_regular_file("/dev/zero", 100), std::nullopt);
  // The expected path is made canonical because the temporary directory may itself be reached
  // through a link.
  EXPECT_EQ(confine(root_, "a.txt", AbsolutePaths::kAsGiven), fs::canonical(base_ / "root" / "a.txt").string());
}

TEST_F(FilesTest, SizeCaps) {
  write(base_ / "root" / "ten.txt", "0123456789");
  std::string p = (base_ / "root" / "ten.txt").string();
  EXPECT_EQ(read_regular_file(p, 10), "0123456789");
  EXPECT_EQ(read_regular_file(p, 9), std::nullopt);
  // Here a longer file is cut to the limit instead of refused, and a shorter one comes back whole.
  EXPECT_EQ(read_regular_file_prefix(p, 4), "0123");
  EXPECT_EQ(read_regular_file_prefix(p, 40), "0123456789");
  // A document's file is refused past 16 MiB, and its files together past 64 MiB.
  {
    std::ofstream(base_ / "root" / "big.bin");
  }
  // Growing an empty file gives it the size without writing 16 MiB of data from here.
  fs::resize_file(base_ / "root" / "big.bin", brenk_base::files::kMaxDocumentFileBytes + 1);
  EXPECT_EQ(read("big.bin"), std::nullopt);
  {
    std::ofstream(base_ / "root" / "max.bin");
  }
  fs::resize_file(base_ / "root" / "max.bin", brenk_base::files::kMaxDocumentFileBytes);
  // One object is kept for all the reads below, since the running total belongs to it.
  DocumentFiles files(AbsolutePaths::kAsGiven, root_);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(files.read("max.bin").has_value()) << i;
  EXPECT_EQ(files.bytes_read(), brenk_base::files::kMaxDocumentTotalBytes);
  // One byte would fit the cap for a single file, but the four reads have used up the total
  // exactly.
  EXPECT_EQ(files.read("a.txt"), std::nullopt);
}

}  // namespace

}  // namespace test_files
