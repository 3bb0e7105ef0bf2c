// ZIP writer and reader: byte layout, round trips, interoperation with Python's zipfile and
// `unzip -t`, every error message and the limit on what one archive may expand to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/container/zip.hpp"
#include "base/error.hpp"

namespace test_zip {

namespace zip = brenk_core::container::zip;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// ZIP fields are little-endian, so the byte at the lower offset is the low one. Neither reader
// checks bounds: the caller must know that the whole field lies inside the buffer.
std::uint16_t rd16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
std::uint32_t rd32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
         (std::uint32_t{b[at + 3]} << 24);
}
// Overwrites a field in place without changing the archive's length, so all other offsets stay
// valid while a test damages one value.
void wr16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void wr32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The add functions append instead of overwriting, lowest byte first: 0x06054b50 goes out as 50 4b
// 05 06.
void add16(Bytes& b, std::uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); }
void add32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Offset of the central directory of an archive without a comment.
std::size_t cd_offset(const Bytes& a) { return rd32(a, a.size() - 22 + 16); }

// Deterministic test payloads, regenerated the same way on the Python side.
Bytes pattern(std::size_t n) {
  Bytes b(n);
  // Since 7 is odd, the first 251 values are all different, which leaves a 64 or 100 byte payload
  // nothing to compress. The i / 251 term then shifts later runs: at i = 251 the sum is 1757 + 1,
  // giving 222. The Python copy of this formula must change together with it.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
  return b;
}
Bytes repetitive(std::size_t n) {
  Bytes b(n);
  // The literal has exactly 16 characters before its terminator, so i % 16 never picks the
  // terminating zero.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("hello zip world\n"[i % 16]);
  return b;
}

// Turns the outcome of a read into text, so that a missing error appears as a mismatch against the
// expected message. Exceptions of other types are not caught and fail the test. The limit is
// always passed on explicitly, which means the fixed ceiling applies here by default and not the
// allowance that depends on the archive's size.
std::string read_message(const Bytes& archive, std::uint64_t limit = zip::kMaxReadTotal) {
  try {
    zip::read(archive, limit);
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::Container);
    return e.message();
  }
  return "(no error)";
}

// A central directory and end record appended to local entries that the test lays out itself.
Bytes with_directory(Bytes local, const std::vector<zip::CentralEntry>& entries) {
  // The directory starts where the local entries end. This must be noted before anything is
  // appended, because the end record stores it as the directory's offset.
  const auto cd = static_cast<std::uint32_t>(local.size());
  for (const auto& e : entries) {
    // The fields from here to the offset make up the fixed 46 bytes of a central record, with the
    // name following directly. Their order and widths are the file format, so none may be dropped
    // even when its value is zero.
    add32(local, 0x02014b50);
    add16(local, 20);
    add16(local, e.version_needed);
    add16(local, 0);
    add16(local, e.method);
    add16(local, 0);
    add16(local, 0x21);
    add32(local, e.crc);
    add32(local, e.compressed_size);
    add32(local, e.uncompressed_size);
    add16(local, static_cast<std::uint16_t>(e.name.size()));
    add16(local, 0);
    add16(local, 0);
    add16(local, 0);
    add16(local, 0);
    add32(local, 0);
    // The offset is copied as given, so several records may point at one local entry. The
    // expansion tests depend on this to list the same stream many times.
    add32(local, e.offset);
    local.insert(local.end(), e.name.begin(), e.name.end());
  }
  // Measured before the end record is added, so it covers the central records alone.
  const auto size = static_cast<std::uint32_t>(local.size() - cd);
  add32(local, 0x06054b50);
  add16(local, 0);
  add16(local, 0);
  // The count is written twice, once for this disk and once for the whole archive, and the two
  // agree in an archive of one part.
  add16(local, static_cast<std::uint16_t>(entries.size()));
  add16(local, static_cast<std::uint16_t>(entries.size()));
  add32(local, size);
  add32(local, cd);
  add16(local, 0);
  return local;
}

// --- outside tools -----------------------------------------------------------------------------

struct TempDir {
  // The process id keeps test programs running side by side apart, and the static counter
  // separates directories made within one process.
  std::filesystem::path path;
  TempDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("zurezor-zip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // The overload that takes an error code does not report failure by throwing. An exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Asks the shell whether it can find the program, with all output discarded. Callers skip their
// test on false, so a machine without the tool does not count as a failure.
bool have_program(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command; its exit status and standard output.
std::pair<int, std::string> run(const std::string& cmd) {
  // Only standard output is captured; a caller that wants error text as well adds 2>&1 to the
  // command. The status is -1 when the command could not be started or did not exit normally, for
  // instance when a signal ended it.
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return {-1, out};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The pipe has been read to its end by now, so the child cannot be left blocked on a full pipe
  // while we wait for it.
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

void write_file(const std::filesystem::path& p, const Bytes& b) {
  // Binary mode keeps the bytes as they are. The stream closes when the function returns, so a
  // tool started afterwards finds the complete file.
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  // Stream buffer iterators take raw bytes and skip no whitespace. A file that could not be opened
  // comes back as an empty buffer.
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Python twins of pattern() and repetitive(), placed at the head of the scripts. They must give
// the same bytes as the C++ functions: repetitive(5000) joins 313 copies into 5008 bytes and cuts
// them to 5000.
constexpr const char* kPythonPayloads = R"PY(
def pattern(n):
    return bytes((i * 7 + i // 251) % 256 for i in range(n))
def repetitive(n):
    return (b"hello zip world\n" * (n // 16 + 1))[:n]
)PY";

// The entries that both the writer tests and the Python-written fixtures use.
struct Sample {
  std::string name;
  Bytes data;
  // Chooses between deflate() and store(). It is a request only, as deflate() still stores data
  // that does not shrink.
  bool deflate;
};

// The order matters: the Python checks below list methods, flags and contents in this same
// sequence, so an entry added or moved here has to be added or moved there too. The fifth name is
// the only one with bytes outside ASCII.
std::vector<Sample> samples() {
  return {
      {"mimetype", bytes_of("application/epub+zip"), false},
      {"empty.txt", {}, true},
      {"dir/text.xml", repetitive(5000), true},
      {"dir/noise.bin", pattern(3000), true},
      {"caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.txt", bytes_of("unicode name"), true},
      {"stored.bin", pattern(100), false},
  };
}

Bytes sample_archive() {
  zip::ZipArchive a;
  for (const auto& s : samples()) {
    if (s.deflate) {
      a.deflate(s.name, s.data);
    } else {
      a.store(s.name, s.data);
    }
  }
  return a.finish();
}

}  // namespace

// --- writing ----------------------------------------------------------------------------------

TEST(ZipWrite, EmptyArchiveIsTheBareEndRecord) {
  zip::ZipArchive a;
  Bytes out = a.finish();
  // These are the signature bytes. The other 18 bytes of the record hold counts, sizes, offsets
  // and a comment length, all zero for an archive without entries.
  Bytes expected = {0x50, 0x4b, 0x05, 0x06};
  expected.resize(22, 0);
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(zip::read(out).empty());
}

TEST(ZipWrite, LocalHeaderFields) {
  zip::ZipArchive a;
  a.store("a.txt", std::string_view("hi"));
  Bytes out = a.finish();
  EXPECT_EQ(rd32(out, 0), 0x04034b50u);
  EXPECT_EQ(rd16(out, 4), 10);      // version needed
  EXPECT_EQ(rd16(out, 6), 0);       // flags
  EXPECT_EQ(rd16(out, 8), 0);       // method
  EXPECT_EQ(rd16(out, 10), 0);      // time
  // A DOS date packs day, month and years since 1980 as day + 32 * month + 512 * years, so 0x21 is
  // 1 January 1980. A fixed date keeps the output the same from run to run.
  EXPECT_EQ(rd16(out, 12), 0x21);   // date
  EXPECT_EQ(rd32(out, 14), zip::crc32(bytes_of("hi")));
  EXPECT_EQ(rd32(out, 18), 2u);
  EXPECT_EQ(rd32(out, 22), 2u);
  EXPECT_EQ(rd16(out, 26), 5);
  EXPECT_EQ(rd16(out, 28), 0);
  // The fixed header takes 30 bytes, then come 5 bytes of name and 2 of data, which places the
  // directory at 37.
  EXPECT_EQ(std::string(out.begin() + 30, out.begin() + 37), "a.txthi");
  const std::size_t cd = cd_offset(out);
  EXPECT_EQ(cd, 37u);
  EXPECT_EQ(rd32(out, cd), 0x02014b50u);
  EXPECT_EQ(rd16(out, cd + 4), 20);  // version made by
  EXPECT_EQ(rd16(out, cd + 6), 10);
  // The entry's local header offset, zero because it is the first in the file.
  EXPECT_EQ(rd32(out, cd + 42), 0u);
  EXPECT_EQ(out.size(), 37u + 46 + 5 + 22);
}

TEST(ZipWrite, Crc32) {
  // This is the published check value of the CRC-32 that ZIP uses, so a wrong polynomial or bit
  // order would show here.
  EXPECT_EQ(zip::crc32(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(zip::crc32(Bytes{}), 0u);
}

TEST(ZipWrite, DeflateKeepsCompressionOnlyWhenSmaller) {
  zip::ZipArchive a;
  a.deflate("empty", Bytes{});
  a.deflate("one", bytes_of("x"));
  a.deflate("noise", pattern(64));
  a.deflate("text", repetitive(4096));
  const auto& e = a.entries();
  ASSERT_EQ(e.size(), 4u);
  // The first three payloads are empty, a single byte and 64 different bytes, none of which gets
  // smaller. They must be stored and marked as needing only version 1.0.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e[i].method, 0) << e[i].name;
    EXPECT_EQ(e[i].version_needed, 10) << e[i].name;
    EXPECT_EQ(e[i].compressed_size, e[i].uncompressed_size) << e[i].name;
  }
  EXPECT_EQ(e[3].method, 8);
  EXPECT_EQ(e[3].version_needed, 20);
  // The text repeats every 16 bytes, so 4096 bytes shrink to far less than this bound. The bound
  // is loose in order not to tie the test to one exact compressed size.
  EXPECT_LT(e[3].compressed_size, 200u);
  EXPECT_EQ(e[3].uncompressed_size, 4096u);
  EXPECT_EQ(e[3].crc, zip::crc32(repetitive(4096)));
}

// An entry packed ahead of its place (its source then let go) is written exactly as deflate()
// writes it: compressed or stored, empty or not, and in the order the entries are added, not
// the order they were packed.
TEST(ZipWrite, PackedEntriesAreWrittenAsDeflateWritesThem) {
  const std::vector<std::pair<std::string, Bytes>> parts = {
      {"empty", Bytes{}}, {"one", bytes_of("x")}, {"noise", pattern(64)},
      {"text", repetitive(4096)}, {"big noise", pattern(70000)}, {"caf\xC3\xA9", repetitive(100000)},
  };
  zip::ZipArchive direct;
  direct.store("mimetype", std::string_view("application/zip"));
  for (const auto& [name, data] : parts) direct.deflate(name, data);
  const Bytes expected = direct.finish();

  zip::ZipArchive ahead;
  std::vector<zip::ZipArchive::Packed> packed;
  // Packing runs from the last part to the first, so that the order of packing differs from the
  // order of adding.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    Bytes copy = it->second;
    packed.push_back(ahead.pack(it->first, copy));
    copy.assign(copy.size(), 0);  // the packed form holds its own bytes
  }
  // Stored only after all the packing is done, yet it must come first in the file, which shows
  // that pack() itself appends nothing to the archive.
  ahead.store("mimetype", std::string_view("application/zip"));
  // Undoes the reversal: with six parts, part 0 was packed last and is found at index 5.
  for (std::size_t i = 0; i < parts.size(); ++i) ahead.add(parts[i].first, packed[parts.size() - 1 - i]);
  EXPECT_EQ(ahead.finish(), expected);

  // The text form packs as the bytes do.
  zip::ZipArchive a, b;
  a.add("t", a.pack("t", std::string_view("hello hello hello hello hello hello")));
  b.deflate("t", std::string_view("hello hello hello hello hello hello"));
  EXPECT_EQ(a.finish(), b.finish());
}

// An entry packed with a compressor of its own, on other threads while an archive deflates on
// this one, is the entry pack() makes: the same bytes, method, sizes and CRC.
TEST(ZipWrite, PackedAloneOnOtherThreadsIsPackedAsPackMakesIt) {
  const std::vector<std::pair<std::string, Bytes>> parts = {
      {"empty", Bytes{}}, {"one", bytes_of("x")}, {"noise", pattern(64)},
      {"text", repetitive(4096)}, {"big noise", pattern(70000)}, {"big text", repetitive(300000)},
  };
  // Sized before any thread starts, so each worker fills a slot of its own and the vector never
  // moves while they run. That is why no lock is needed.
  std::vector<zip::ZipArchive::Packed> alone(parts.size());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < parts.size(); ++i)
    workers.emplace_back([&, i] { alone[i] = zip::ZipArchive::pack_alone(parts[i].first, parts[i].second); });
  zip::ZipArchive direct;
  for (const auto& [name, data] : parts) direct.deflate(name, data);
  // All workers must be joined before their results are read below, and this comes after the
  // deflate loop so that both can run at the same time.
  for (auto& t : workers) t.join();
  const Bytes expected = direct.finish();

  zip::ZipArchive added;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    zip::ZipArchive one;
    const zip::ZipArchive::Packed p = one.pack(parts[i].first, parts[i].second);
    EXPECT_EQ(alone[i].method, p.method) << parts[i].first;
    EXPECT_EQ(alone[i].crc, p.crc) << parts[i].first;
    EXPECT_EQ(alone[i].size, p.size) << parts[i].first;
    // This one is an ASSERT because the comparison that follows reads p.stored bytes from both
    // buffers and would overrun the shorter one if they differed.
    ASSERT_EQ(alone[i].stored, p.stored) << parts[i].first;
    // An entry without bytes may have no buffer, and memcmp must not be given a null pointer even
    // for a length of zero.
    if (p.stored) {
      EXPECT_EQ(std::memcmp(alone[i].bytes.get(), p.bytes.get(), p.stored), 0) << parts[i].first;
    }
    added.add(parts[i].first, alone[i]);
  }
  EXPECT_EQ(added.finish(), expected);
}

// Entries handed to a crew come back in the order handed over, each packed as pack() packs it,
// whatever the number of threads and however little may wait for them.
TEST(ZipWrite, CrewPacksEntriesAsPackMakesThem) {
  std::vector<std::pair<std::string, std::string>> parts;
  auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  parts.emplace_back("empty", "");
  parts.emplace_back("one", "x");
  // This part and the next lie on either side of the size named by kPackHereBelow, so both sides
  // of that boundary are covered.
  parts.emplace_back("under the hand-over size", text(repetitive(zip::PackingCrew::kPackHereBelow - 1)));
  parts.emplace_back("at the hand-over size", text(repetitive(zip::PackingCrew::kPackHereBelow)));
  parts.emplace_back("noise", text(pattern(5000)));
  parts.emplace_back("big noise", text(pattern(70000)));
  parts.emplace_back("big text", text(repetitive(300000)));
  for (int i = 0; i < 40; ++i) {
    // Every third entry is noise and the rest is text, with sizes growing up to 34200 bytes; entry
    // 0 is empty. Such uneven work lets later entries finish before earlier ones, which puts the
    // order of the results to the test.
    parts.emplace_back("mixed " + std::to_string(i), text(i % 3 ? repetitive(900 * i) : pattern(700 * i)));
  }

  zip::ZipArchive one;
  std::vector<zip::ZipArchive::Packed> expected;
  for (const auto& [name, data] : parts) expected.push_back(one.pack(name, data));

  // Zero threads is a case as well: the crew must then still deliver every entry.
  for (const std::size_t threads : {0, 1, 2, 4}) {
    // A bound of 1 is smaller than nearly every part, so submit() has to let an oversized entry
    // through and not wait forever. At 2^30 the bound is never reached. The casts give the braced
    // list a single element type, without which the loop would not compile.
    for (const std::size_t held : {std::size_t{1}, std::size_t{100000}, std::size_t{1} << 30}) {
      zip::PackingCrew crew(threads, held);
      for (const auto& [name, data] : parts) crew.submit(name, data);
      crew.raise_earlier_failure();  // none failed: returns
      const std::vector<zip::ZipArchive::Packed> got = crew.finish();
      // The count has to match before got is indexed by the positions of parts.
      ASSERT_EQ(got.size(), parts.size());
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string where = parts[i].first + ", threads " + std::to_string(threads) + ", held " +
                                  std::to_string(held);
        EXPECT_EQ(got[i].method, expected[i].method) << where;
        EXPECT_EQ(got[i].crc, expected[i].crc) << where;
        EXPECT_EQ(got[i].size, expected[i].size) << where;
        ASSERT_EQ(got[i].stored, expected[i].stored) << where;
        if (got[i].stored) {
          EXPECT_EQ(std::memcmp(got[i].bytes.get(), expected[i].bytes.get(), got[i].stored), 0) << where;
        }
      }
    }
  }
}

// A crew let go with entries still waiting drops them and stops its threads; a crew handed
// nothing starts none.
TEST(ZipWrite, CrewLetGoWithEntriesWaitingStops) {
  {
    // The 50 entries come to 10 MB, well under the bound of 1 GiB, so they may all be waiting when
    // the scope ends. finish() is not called: the test passes if the destructor returns without a
    // hang or a crash.
    zip::PackingCrew crew(2, std::size_t{1} << 30);
    for (int i = 0; i < 50; ++i) {
      crew.submit("big " + std::to_string(i), std::string(200000, static_cast<char>('a' + i % 26)));
    }
  }
  {
    zip::PackingCrew crew(2, 1);
    EXPECT_TRUE(crew.finish().empty());
  }
}

TEST(ZipWrite, Utf8NameFlagInBothHeaders) {
  zip::ZipArchive a;
  a.store("caf\xC3\xA9", std::string_view("x"));
  a.store("plain", std::string_view("y"));
  Bytes out = a.finish();
  // Skips the first entry: a header of 30 bytes, a name of 5 bytes, as the accented letter takes
  // two, and one byte of data.
  const std::size_t second_local = 30 + 5 + 1;
  // Bit 11 of the flags says that the name is UTF-8. The flags stand at offset 6 in a local header
  // but at offset 8 in a central record, so both places are checked, and the plain ASCII name must
  // leave the bit clear.
  EXPECT_EQ(rd16(out, 6), 0x0800);
  EXPECT_EQ(rd16(out, second_local + 6), 0);
  const std::size_t cd = cd_offset(out);
  EXPECT_EQ(rd16(out, cd + 8), 0x0800);
  // The second central record lies 46 + 5 bytes beyond the first.
  EXPECT_EQ(rd16(out, cd + 46 + 5 + 8), 0);
}

TEST(ZipWrite, RoundTripKeepsNamesOrderAndBytes) {
  const auto entries = zip::read(sample_archive());
  const auto expected = samples();
  // Stops on a differing count, since the loop indexes both lists with the same position.
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].data, expected[i].data) << expected[i].name;
  }
}

// finish() hands over the bytes and resets the object, so a second call yields the bare 22-byte
// end record and not the old entry again.
TEST(ZipWrite, FinishLeavesAnEmptyArchive) {
  zip::ZipArchive a;
  a.store("x", std::string_view("1"));
  (void)a.finish();
  EXPECT_TRUE(a.entries().empty());
  EXPECT_EQ(a.finish().size(), 22u);
}

TEST(ZipWrite, NameLongerThan65535BytesIsRefused) {
  zip::ZipArchive a;
  // The name length is a 16-bit field, so 65536 is the first length it cannot hold.
  const std::string name(65536, 'n');
  try {
    a.store(name, std::string_view("x"));
    FAIL() << "no error";
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.kind(), brenk_base::ErrorKind::Container);
    EXPECT_EQ(e.message(), "container error: zip entry '" + name + "' exceeds 4 GiB (ZIP64 is unsupported)");
  }
  // The refusal must come before anything is appended. A header left half written would shift the
  // entries after it, whereas here the same archive goes on to accept another entry.
  EXPECT_TRUE(a.bytes().empty());
  EXPECT_TRUE(a.entries().empty());
  a.store(std::string(65535, 'n'), std::string_view("x"));  // the longest name that fits
  EXPECT_EQ(zip::read(a.finish()).size(), 1u);
}

TEST(ZipWrite, MoreThan65535EntriesIsRefused) {
  zip::ZipArchive a;
  for (int i = 0; i < 65535; ++i) a.store("a", Bytes{});
  zip::ZipArchive b;
  // The entry count is a 16-bit field too. All 65536 calls to store() are accepted, and the
  // refusal comes from finish(), where the count has to be written; that is why only finish()
  // stands inside the try block.
  for (int i = 0; i < 65536; ++i) b.store("a", Bytes{});
  EXPECT_EQ(zip::read(a.finish()).size(), 65535u);
  try {
    (void)b.finish();
    FAIL() << "no error";
  } catch (const brenk_base::Error& e) {
    EXPECT_EQ(e.message(), "container error: zip archive exceeds 4 GiB (ZIP64 is unsupported)");
  }
}

// --- outside judges -----------------------------------------------------------------------------

TEST(ZipInterop, PythonZipfileReadsOurArchives) {
  if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  write_file(dir.path / "ours.zip", sample_archive());
  const std::string script = std::string(kPythonPayloads) + R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        print(info.filename, info.compress_type, info.flag_bits)
)PY";
  write_file(dir.path / "check.py", bytes_of(script));
  // One file name is not ASCII, so Python is told to print UTF-8 whatever the locale; otherwise
  // the line might not match or printing might fail. Error output stays out of the captured text,
  // which is compared line by line.
  auto [status, out] = run("PYTHONIOENCODING=utf-8 python3 " + (dir.path / "check.py").string() + " " + (dir.path / "ours.zip").string());
  ASSERT_EQ(status, 0) << out;
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    // print() ends each line with a newline, and the loop relies on this: the next line begins at
    // nl + 1.
    std::size_t nl = out.find('\n', at);
    lines.push_back(out.substr(at, nl - at));
    at = nl + 1;
  }
  const auto expected_samples = samples();
  ASSERT_EQ(lines.size(), expected_samples.size()) << out;
  // Entry by entry in the order of samples(), 0 means stored and 8 means deflated.
  const char* methods[] = {"0", "0", "8", "8", "0", "0"};  // empty and tiny payloads stay stored
  // 2048 is 0x0800, the UTF-8 name flag, expected only for the fifth entry.
  const char* flags[] = {"0", "0", "0", "0", "2048", "0"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected_samples[i].name + " " + methods[i] + " " + flags[i]);
  }
}

TEST(ZipInterop, PythonSeesTheSameBytes) {
  if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  write_file(dir.path / "ours.zip", sample_archive());
  const std::string script = std::string(kPythonPayloads) + R"PY(
import sys, zipfile
expected = {
    "mimetype": b"application/epub+zip",
    "empty.txt": b"",
    "dir/text.xml": repetitive(5000),
    "dir/noise.bin": pattern(3000),
    "caf\u00e9/\u65e5\u672c.txt": b"unicode name",
    "stored.bin": pattern(100),
}
with zipfile.ZipFile(sys.argv[1]) as z:
    got = {i.filename: z.read(i) for i in z.infolist()}
    assert [i.filename for i in z.infolist()] == list(expected), z.namelist()
assert got == expected
print("ok")
)PY";
  write_file(dir.path / "check.py", bytes_of(script));
  // Error output is merged in, so that the traceback of a failed assert appears in the test's
  // message. It also means that a stray warning would break the exact comparison with "ok".
  auto [status, out] = run("python3 " + (dir.path / "check.py").string() + " " + (dir.path / "ours.zip").string() + " 2>&1");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "ok\n");
}

// unzip -t unpacks each entry in memory and compares its CRC, which gives a second judge that
// shares no code with Python's zipfile.
TEST(ZipInterop, UnzipTestsOurArchives) {
  if (!have_program("unzip")) GTEST_SKIP() << "unzip is not installed";
  TempDir dir;
  write_file(dir.path / "ours.zip", sample_archive());
  auto [status, out] = run("unzip -t " + (dir.path / "ours.zip").string() + " 2>&1");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
}

TEST(ZipInterop, ArchivesPythonWritesReadBack) {
  if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  // Stored and deflated entries, a directory entry, a UTF-8 name, an archive comment, and a
  // second archive written to a pipe, whose entries carry data descriptors.
  const std::string script = std::string(kPythonPayloads) + R"PY(
import sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(out + "/a.zip", "w") as z:
    z.writestr("mimetype", b"application/epub+zip", compress_type=zipfile.ZIP_STORED)
    z.writestr("dir/", b"")
    z.writestr("dir/text.xml", repetitive(5000), compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("noise.bin", pattern(3000), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    z.writestr("caf\u00e9.txt", b"unicode name", compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("empty", b"", compress_type=zipfile.ZIP_DEFLATED)
    z.comment = b"x" * 65535
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out + "/b.zip", "wb") as raw:
    with zipfile.ZipFile(Pipe(raw), "w", compression=zipfile.ZIP_DEFLATED) as z:
        with z.open("streamed.xml", "w") as f:
            f.write(repetitive(20000))
        with z.open("second.bin", "w") as f:
            f.write(pattern(777))
)PY";
  write_file(dir.path / "make.py", bytes_of(script));
  auto [status, out] = run("python3 " + (dir.path / "make.py").string() + " " + dir.path.string() + " 2>&1");
  ASSERT_EQ(status, 0) << out;

  // The comment of 65535 bytes puts the end record as far from the end of the file as the format
  // permits, so this read also exercises the longest backward search.
  const auto a = zip::read(read_file(dir.path / "a.zip"));
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0].name, "mimetype");
  EXPECT_EQ(a[0].data, bytes_of("application/epub+zip"));
  // A directory entry is not dropped: it is listed under its name with the closing slash and has
  // no data.
  EXPECT_EQ(a[1].name, "dir/");
  EXPECT_TRUE(a[1].data.empty());
  EXPECT_EQ(a[2].name, "dir/text.xml");
  EXPECT_EQ(a[2].data, repetitive(5000));
  EXPECT_EQ(a[3].name, "noise.bin");
  EXPECT_EQ(a[3].data, pattern(3000));
  EXPECT_EQ(a[4].name, "caf\xC3\xA9.txt");
  EXPECT_EQ(a[4].data, bytes_of("unicode name"));
  EXPECT_EQ(a[5].name, "empty");
  EXPECT_TRUE(a[5].data.empty());

  const Bytes b_bytes = read_file(dir.path / "b.zip");
  // Bit 3 says that the CRC and sizes follow the data and are not yet known in the local header.
  // Checking it first makes sure the fixture really holds such an entry; Python writes one because
  // the Pipe class offers no way to seek.
  EXPECT_NE(rd16(b_bytes, 6) & 0x0008, 0) << "expected a data-descriptor entry";
  const auto b = zip::read_map(b_bytes);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b.at("streamed.xml"), repetitive(20000));
  EXPECT_EQ(b.at("second.bin"), pattern(777));
}

// --- reading ------------------------------------------------------------------------------------

TEST(ZipRead, EndRecordSearch) {
  Bytes base = zip::ZipArchive().finish();
  // A comment of the greatest length is found behind...
  Bytes with_comment = base;
  // The comment length is the last field of the end record, at offset 20. It must agree with the
  // bytes appended on the next line.
  wr16(with_comment, 20, 65535);
  with_comment.resize(with_comment.size() + 65535, 'c');
  EXPECT_TRUE(zip::read(with_comment).empty());
  // ...one byte more is out of reach.
  with_comment.push_back('c');
  EXPECT_EQ(read_message(with_comment),
            "container error: corrupt zip archive: missing end-of-central-directory record");
  // One byte less than an end record, then a full 22 bytes without a signature: the first probes
  // the size check and the second the search itself.
  EXPECT_EQ(read_message(Bytes(21, 0)),
            "container error: corrupt zip archive: missing end-of-central-directory record");
  EXPECT_EQ(read_message(Bytes(22, 0)),
            "container error: corrupt zip archive: missing end-of-central-directory record");
  // A real end record without its first byte, so the signature is incomplete.
  Bytes short_base(base.begin() + 1, base.end());
  EXPECT_EQ(read_message(short_base),
            "container error: corrupt zip archive: missing end-of-central-directory record");
}

TEST(ZipRead, ErrorMessages) {
  zip::ZipArchive w;
  w.store("a.txt", std::string_view("stored data"));
  w.deflate("b.xml", repetitive(2000));
  const Bytes good = w.finish();
  const std::size_t cd = cd_offset(good);
  const std::size_t cd2 = cd + 46 + 5;  // second central record
  // The second local header follows the first one's 30 header bytes, 5 bytes of name and the 11
  // bytes of "stored data".
  const std::size_t second_local = 30 + 5 + 11;
  ASSERT_EQ(zip::read(good).size(), 2u);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  const std::string p = "container error: corrupt zip archive: ";
  // Each case damages one field and expects the message of the check it reaches first. Counted
  // from the end, size - 6 is the directory offset and size - 12 the total entry count. Offset 0
  // lands on a local header, and a third record on the end record, so both show a wrong signature.
  // A first stream byte of 0xFF selects the reserved DEFLATE block type. The declared 900 MiB
  // stays below the 1 GiB ceiling, so the size mismatch is reported and not the limit.
  const std::vector<Case> cases = {
      {"directory offset past the data", [&](Bytes& b) { wr32(b, b.size() - 6, 0xFFFFFFF0); },
       p + "truncated field"},
      {"no signature at the directory", [&](Bytes& b) { wr32(b, b.size() - 6, 0); },
       p + "bad central-directory signature"},
      {"more entries than records", [&](Bytes& b) { wr16(b, b.size() - 12, 3); },
       p + "bad central-directory signature"},
      {"name running past the data", [&](Bytes& b) { wr16(b, cd + 28, 0xFFFF); },
       p + "truncated central-directory name"},
      {"name not UTF-8", [&](Bytes& b) { b[cd + 46] = 0xFF; }, p + "non-UTF-8 entry name"},
      {"local header past the data", [&](Bytes& b) { wr32(b, cd + 42, static_cast<std::uint32_t>(b.size() - 10)); },
       p + "truncated field"},
      {"huge local header offset", [&](Bytes& b) { wr32(b, cd + 42, 0xFFFFFFFF); }, p + "truncated field"},
      {"data running past the end", [&](Bytes& b) { wr32(b, cd + 20, 0x00FFFFFF); }, p + "truncated entry data"},
      {"local extra field past the end", [&](Bytes& b) { wr16(b, 28, 0xFFFF); }, p + "truncated entry data"},
      {"method 12", [&](Bytes& b) { wr16(b, cd + 10, 12); }, p + "unsupported compression method 12"},
      {"method 9", [&](Bytes& b) { wr16(b, cd2 + 10, 9); }, p + "unsupported compression method 9"},
      {"bad DEFLATE stream", [&](Bytes& b) { b[second_local + 30 + 5] = 0xFF; }, p + "DEFLATE decode failed"},
      {"stream longer than declared", [&](Bytes& b) { wr32(b, cd2 + 24, 1999); }, p + "DEFLATE decode failed"},
      {"stream shorter than declared", [&](Bytes& b) { wr32(b, cd2 + 24, 2001); },
       p + "DEFLATE size disagrees with declared size"},
      {"declared size far beyond the stream", [&](Bytes& b) { wr32(b, cd2 + 24, 900u << 20); },
       p + "DEFLATE size disagrees with declared size"},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so damage never adds up from one case to the next.
    Bytes damaged = good;
    c.damage(damaged);
    EXPECT_EQ(read_message(damaged), c.message) << c.what;
  }
}

TEST(ZipRead, TruncatedFixedRecord) {
  // A central signature with fewer than 46 bytes behind it.
  Bytes b;
  add32(b, 0x02014b50);
  b = with_directory(b, {});
  // The helper was given no entries, so the count is raised to 1 and the directory offset moved to
  // 0, where the lone signature stands. The whole buffer has 4 + 22 = 26 bytes, too few for a
  // record of 46.
  wr16(b, b.size() - 12, 1);
  wr32(b, b.size() - 6, 0);
  EXPECT_EQ(read_message(b), "container error: corrupt zip archive: truncated field");
}

TEST(ZipRead, OffsetOverflowIsOnlyPossibleOn32BitPlatforms) {
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "32-bit offsets cannot overflow a 64-bit size";
  zip::ZipArchive w;
  w.store("a", std::string_view("x"));
  Bytes b = w.finish();
  // Adding the 30 bytes of a local header to this offset would wrap around to 14 in 32 bits and
  // seem to lie inside the file.
  wr32(b, cd_offset(b) + 42, 0xFFFFFFF0);
  EXPECT_EQ(read_message(b), "container error: corrupt zip archive: archive offset out of range");
}

TEST(ZipRead, StoredEntryUsesCentralSizes) {
  zip::ZipArchive w;
  w.store("a.txt", std::string_view("central wins"));
  Bytes b = w.finish();
  // Spoils the compressed size, the uncompressed size and then the method in the local header. A
  // reader that used them would return 3 bytes or try to inflate plain text, so the full text
  // proves that the central record decides.
  wr32(b, 18, 3);
  wr32(b, 22, 99999);
  wr16(b, 8, 8);  // the local method is not read either
  const auto e = zip::read(b);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].data, bytes_of("central wins"));
}

TEST(ZipRead, DuplicateNames) {
  zip::ZipArchive w;
  w.store("a.xml", std::string_view("first"));
  w.store("b.xml", std::string_view("other"));
  w.deflate("a.xml", std::string_view("second"));
  const Bytes b = w.finish();
  // The list keeps both entries of the same name in file order, while the map has room for one and
  // keeps the later.
  const auto list = zip::read(b);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].data, bytes_of("first"));
  EXPECT_EQ(list[2].data, bytes_of("second"));
  const auto map = zip::read_map(b);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.begin()->first, "a.xml");
  EXPECT_EQ(map.at("a.xml"), bytes_of("second"));
}

// --- the limit on expansion -----------------------------------------------------------------------

TEST(ZipBomb, OneEntryDeclaringMoreThanTheLimit) {
  zip::ZipArchive w;
  w.deflate("a", repetitive(4096));
  Bytes b = w.finish();
  // Changes only the declared size in the central record; the stream itself still expands to 4096
  // bytes.
  wr32(b, cd_offset(b) + 24, 0x80000000u);  // 2 GiB from a few dozen bytes
  // Refused from the declared size, before anything is inflated.
  EXPECT_EQ(read_message(b), "container error: zip archive inflates to more than 1073741824 bytes");
}

TEST(ZipBomb, EntriesSharingOneStreamCountEachTime) {
  // One 64 KiB entry that compresses to a few hundred bytes, listed by many central records.
  zip::ZipArchive w;
  const Bytes zeros(64 << 10, 0);
  w.deflate("z", zeros);
  // The record and the local bytes are copied while the archive is still open, as finish() would
  // clear the entries and append a directory of its own.
  const zip::CentralEntry one = w.entries()[0];
  const Bytes local = w.bytes();
  // Without real compression the deflated half of this test would only repeat the stored half
  // below.
  ASSERT_EQ(one.method, 8);

  std::vector<zip::CentralEntry> sixteen(16, one);
  std::vector<zip::CentralEntry> seventeen(17, one);
  // 16 * 65536 is 1048576, so reaching the limit exactly is allowed, and the seventeenth copy is
  // what goes over it.
  const std::uint64_t limit = 1 << 20;  // exactly sixteen copies
  EXPECT_EQ(zip::read(with_directory(local, sixteen), limit).size(), 16u);
  EXPECT_EQ(read_message(with_directory(local, seventeen), limit),
            "container error: zip archive inflates to more than 1048576 bytes");

  // Stored entries count as well: sharing their bytes would multiply them just the same.
  zip::ZipArchive s;
  s.store("s", zeros);
  std::vector<zip::CentralEntry> stored(17, s.entries()[0]);
  EXPECT_EQ(read_message(with_directory(s.bytes(), stored), limit),
            "container error: zip archive inflates to more than 1048576 bytes");
}

TEST(ZipBomb, TheDefaultBoundGrowsWithTheArchive) {
  // Three points fix the rule: a floor of 64 MiB, 100 times the archive's size above that, and a
  // ceiling of kMaxReadTotal.
  EXPECT_EQ(zip::read_allowance(0), std::uint64_t{64} << 20);
  EXPECT_EQ(zip::read_allowance(1 << 20), std::uint64_t{100} << 20);
  EXPECT_EQ(zip::read_allowance(std::uint64_t{1} << 40), zip::kMaxReadTotal);

  // Entries sharing one 64 KiB stream: a small archive reaches its 64 MiB floor after 1,024
  // copies and stops there, long before a gigabyte.
  zip::ZipArchive w;
  w.deflate("z", Bytes(64 << 10, 0));
  const Bytes local = w.bytes();
  const std::vector<zip::CentralEntry> fits(1024, w.entries()[0]);
  const std::vector<zip::CentralEntry> over(1025, w.entries()[0]);
  EXPECT_EQ(zip::read(with_directory(local, fits)).size(), 1024u);
  const Bytes bomb = with_directory(local, over);
  // 64 MiB divided by 100 is 671088.64, so an archive under 671089 bytes gets the floor as its
  // allowance. Above that the message below would name another number.
  ASSERT_LT(bomb.size(), std::size_t{671089});  // below the size where 100 x passes the floor
  // The plus sign turns each lambda into a plain function pointer. The two lambdas have different
  // types, and the braced list needs one common type.
  for (auto read : {+[](const Bytes& b) { (void)zip::read(b); }, +[](const Bytes& b) { (void)zip::read_map(b); }}) {
    try {
      read(bomb);
      // ADD_FAILURE records the problem and goes on, so that read_map() is still tried after
      // read() has failed.
      ADD_FAILURE() << "no error";
    } catch (const brenk_base::Error& e) {
      EXPECT_EQ(e.message(), "container error: zip archive inflates to more than 67108864 bytes");
    }
  }
}

TEST(ZipBomb, HonestArchivesBelowTheLimitRead) {
  zip::ZipArchive w;
  // A single repeated letter can shrink by far more than 100 to 1, so the ratio alone might refuse
  // this archive. The 64 MiB floor is what lets 8 MiB through.
  w.deflate("big", Bytes(8 << 20, 'a'));
  EXPECT_EQ(zip::read(w.finish())[0].data.size(), std::size_t{8} << 20);
}

TEST(ZipRead, RandomDamageOnlyEverGivesContainerErrors) {
  const Bytes good = sample_archive();
  // A fixed seed makes each run damage the same bytes, so a failure can be repeated. The
  // arithmetic wraps at 32 bits, which is well defined for unsigned values.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes b = good;
    const int hits = 1 + static_cast<int>(next() % 4);
    // The new value comes from the top bits of one draw and the position from another. An
    // assignment evaluates its right side first, so the value is drawn before the position.
    for (int h = 0; h < hits; ++h) b[next() % b.size()] = static_cast<std::uint8_t>(next() >> 24);
    // Some rounds also cut the archive short, possibly down to nothing, to reach the checks for
    // truncated input.
    if (next() % 8 == 0) b.resize(next() % b.size());
    try {
      (void)zip::read(b);
    } catch (const brenk_base::Error& e) {
      // A read that succeeds is fine too, since the damage may hit a field that is not read. What
      // must not happen is an error of another kind, and an exception of another type would escape
      // this handler and fail the test.
      ASSERT_EQ(e.kind(), brenk_base::ErrorKind::Container) << e.message();
      ++failures;
    }
  }
  // Guards against an empty success: if no round had failed, the loop would have proved nothing
  // about errors.
  EXPECT_GT(failures, 0);
}

}  // namespace test_zip
