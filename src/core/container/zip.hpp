// ZIP archives for the package formats (DOCX, ODT, EPUB): an in-memory writer and a reader.
// Plain ZIP only: methods 0 (stored) and 8 (raw DEFLATE); no ZIP64, encryption or multi-disk.
// Every failure throws the container kind of brenk_base::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/container/owned_text.hpp"

namespace brenk_core::container::zip {

using ByteSpan = std::span<const std::uint8_t>;

// All entries of one archive together may hold at most `read_allowance` bytes once read: a few
// hundred bytes of DEFLATE can claim gigabytes, and entries may share their data, so without a
// total a tiny hostile package would exhaust memory. The allowance grows with the archive, so a
// small archive cannot claim a gigabyte; real packages stay far below it.
inline constexpr std::uint64_t kMinReadAllowance = std::uint64_t{64} << 20;  // 64 MiB, any archive
inline constexpr std::uint64_t kReadAllowanceFactor = 100;                   // times the archive
inline constexpr std::uint64_t kMaxReadTotal = std::uint64_t{1} << 30;       // 1 GiB, the most

// max(64 MiB, 100 x the archive size), never above kMaxReadTotal.
constexpr std::uint64_t read_allowance(std::uint64_t archive_size) {
  if (archive_size > kMaxReadTotal / kReadAllowanceFactor) return kMaxReadTotal;
  const std::uint64_t scaled = archive_size * kReadAllowanceFactor;
  return scaled < kMinReadAllowance ? kMinReadAllowance : scaled;
}

struct CentralEntry {
  std::string name;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t offset = 0;
  std::uint16_t method = 0;
  std::uint16_t version_needed = 10;
  bool utf8 = false;
};

struct ZipEntry {
  std::string name;
  std::vector<std::uint8_t> data;
  bool operator==(const ZipEntry&) const = default;
};

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Appends an entry without compression.
  void store(std::string_view name, ByteSpan data);
  void store(std::string_view name, std::string_view text);
  // Appends an entry compressed with raw DEFLATE (level 6) when that makes it smaller, else
  // stored exactly as store() would.
  void deflate(std::string_view name, ByteSpan data);
  void deflate(std::string_view name, std::string_view text);
  // An entry's data in the form deflate() would write it, made ahead of its place in the
  // archive so that a large part need not be kept whole until then (`name` is for the error).
  struct Packed {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;    // before compression
    std::uint64_t stored = 0;  // the bytes held
    std::uint16_t method = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
  };
  Packed pack(std::string_view name, ByteSpan data);
  Packed pack(std::string_view name, std::string_view text);
  // The same with a compressor of its own: no state of any archive is touched, so it may run on
  // another thread while an archive goes on. The bytes are pack()'s.
  static Packed pack_alone(std::string_view name, ByteSpan data);
  // Appends an entry packed before, as deflate() would have appended its data.
  void add(std::string_view name, const Packed& packed);
  // The complete archive. The archive is left empty, as if new.
  std::vector<std::uint8_t> finish();

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::vector<CentralEntry>& entries() const { return entries_; }

 private:
  struct Compressor;
  // The data deflated into `out`, and its length; 0 when that would not make it smaller.
  std::size_t compress(std::string_view name, ByteSpan data, std::unique_ptr<std::uint8_t[]>& out);
  void write_entry(std::string_view name, std::uint32_t crc, std::uint64_t size, std::uint16_t method,
                   ByteSpan stored);

  std::vector<std::uint8_t> bytes_;
  std::vector<CentralEntry> entries_;
  std::unique_ptr<Compressor> compressor_;  // made on the first deflate()
};

// Entries packed on a few threads of their own while the caller goes on making the next ones.
// Each is packed as ZipArchive::pack_alone() packs it, so the bytes are those of packing them one
// by one. The threads share nothing but the queue of entries handed over; the data of an entry
// is let go as soon as it is packed. Handing over waits while the entries not yet packed hold
// more than `held_bytes` (one entry is always taken), so memory stays bounded however slow the
// threads are. The first thread starts with the first entry of kPackHereBelow bytes or more:
// until then, and when no thread can be started, entries are packed at once on the calling
// thread. Failures keep the order of the entries: the first entry that fails is the one whose
// failure is raised.
class PackingCrew {
 public:
  static constexpr std::size_t kPackHereBelow = 1024;  // starting a thread costs more

  PackingCrew(std::size_t threads, std::size_t held_bytes);
  ~PackingCrew();  // stops the threads; the entries not yet packed are dropped
  PackingCrew(const PackingCrew&) = delete;
  PackingCrew& operator=(const PackingCrew&) = delete;

  // Hands over the next entry (`name` is for the error). A failure packing it here is raised
  // here, unless an entry handed over before failed too: then that one's is raised.
  void submit(std::string name, std::string data);
  // Every entry in the order handed over, once all are packed; raises the first failure.
  std::vector<ZipArchive::Packed> finish();
  // For a failure of the caller's own: waits for the entries handed over and raises the first
  // failure among them, if any; returns when none failed, so that the caller's is raised.
  void raise_earlier_failure();

 private:
  struct Shared;
  void start_threads();
  std::unique_ptr<Shared> shared_;
};

// Where an entry's data stands in the archive and how large it is once read.
struct ArchiveEntry {
  ByteSpan raw;
  std::uint64_t size = 0;
  std::uint16_t method = 0;
};

// An archive read as its entries are asked for: the central directory is checked at once (every
// entry's place and method, and the total the entries inflate to, bounded by
// read_allowance(data.size()) or by `max_total` given outright), and an entry is inflated only
// when a reader wants it, into memory the reader then owns. Of two entries with one name, the one
// later in the directory wins. The bytes given must outlive it.
class Archive {
 public:
  explicit Archive(ByteSpan data);
  Archive(ByteSpan data, std::uint64_t max_total);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  const ArchiveEntry* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  std::vector<std::uint8_t> bytes(const ArchiveEntry& entry) const;
  std::string text(const ArchiveEntry& entry) const;  // the bytes as they are, not checked as UTF-8
  // The same bytes in a buffer that is written once (for parts parsed where they lie).
  OwnedText owned_text(const ArchiveEntry& entry) const;
  // The same as valid UTF-8: what is not becomes U+FFFD as brenk_base::utf8::decode_lossy reads it.
  OwnedText utf8_text(const ArchiveEntry& entry) const;

 private:
  struct Inflater;
  std::map<std::string, ArchiveEntry, std::less<>> entries_;
  std::unique_ptr<Inflater> inflater_;  // its decompressor is made on the first inflate
};

// The entries in central-directory order, all of them together at most
// read_allowance(data.size()) bytes.
std::vector<ZipEntry> read(ByteSpan data);
// The same with the bound given outright.
std::vector<ZipEntry> read(ByteSpan data, std::uint64_t max_total);
// read(), then name -> bytes in byte order of the names; of two entries with one name, the one
// later in the central directory wins.
std::map<std::string, std::vector<std::uint8_t>> read_map(ByteSpan data);

// CRC-32 of the ZIP format (0 for empty data).
std::uint32_t crc32(ByteSpan data);

}  // namespace brenk_core::container::zip
