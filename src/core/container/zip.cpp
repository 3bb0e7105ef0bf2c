#include "core/container/zip.hpp"

#include <libdeflate.h>
#include <cstring>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "base/error.hpp"
#include "base/unicode/utf8.hpp"
#include "base/text/utf8.hpp"

namespace brenk_core::container::zip {

namespace detail_zip {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;  // the end record may trail a comment this long
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = 0x0021;  // 1 January 1980: entries carry no real time
constexpr std::uint16_t kFlagUtf8Name = 0x0800;
constexpr std::uint16_t kVersionMadeBy = 20;
constexpr int kDeflateLevel = 6;  // the usual balance of size and speed
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
// One DEFLATE input byte yields at most 1032 output bytes (a 258-byte match per two bits); a
// declared size beyond this bound cannot be met, so no buffer that large is ever allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1040;
constexpr std::uint64_t kDeflateSlack = 4096;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint16_t get16(ByteSpan d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

std::uint32_t get32(ByteSpan d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
         (static_cast<std::uint32_t>(d[at + 2]) << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

ByteSpan as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool has_high_byte(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

[[noreturn]] void corrupt(std::string_view what) {
  std::string msg = "corrupt zip archive: ";
  msg.append(what);
  throw brenk_base::Error::container(msg);
}

// Not a corruption: the archive may be sound, but it holds more than we are willing to expand.
[[noreturn]] void too_large(std::uint64_t limit) {
  throw brenk_base::Error::container("zip archive inflates to more than " + std::to_string(limit) + " bytes");
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates one entry into `out` (a vector of bytes or a string); anything but exactly the
// declared size is an error. No more room is taken than DEFLATE could yield from the input, so a
// false declared size cannot make it allocate much.
template <class Buffer>
void inflate_entry(libdeflate_decompressor* d, ByteSpan in, std::uint32_t declared, Buffer& out) {
  const std::uint64_t reachable = static_cast<std::uint64_t>(in.size()) * kMaxDeflateRatio + kDeflateSlack;
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(declared, reachable));
  out.resize(room);
  std::size_t produced = 0;
  const libdeflate_result r = libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), room, &produced);
  if (r == LIBDEFLATE_SUCCESS) {
    if (produced != declared) corrupt("DEFLATE size disagrees with declared size");
    return;
  }
  // Bad data, or more output than declared (or than DEFLATE could ever yield).
  corrupt("DEFLATE decode failed");
}

// One entry's bytes, stored or inflated; `inflater` is made on first use.
template <class Buffer>
void read_entry(std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>& inflater, ByteSpan raw,
                std::uint16_t method, std::uint64_t size, Buffer& out) {
  if (method == 0) {
    out.assign(reinterpret_cast<const typename Buffer::value_type*>(raw.data()),
               reinterpret_cast<const typename Buffer::value_type*>(raw.data() + raw.size()));
    return;
  }
  if (!inflater) {
    inflater.reset(libdeflate_alloc_decompressor());
    if (!inflater) throw std::bad_alloc();
  }
  inflate_entry(inflater.get(), raw, static_cast<std::uint32_t>(size), out);
}

}  // namespace detail_zip

using namespace detail_zip;

std::uint32_t crc32(ByteSpan data) { return libdeflate_crc32(0, data.data(), data.size()); }

// ---------------------------------------------------------------------------------------------
// Writing

struct ZipArchive::Compressor {
  libdeflate_compressor* c = nullptr;
  Compressor() : c(libdeflate_alloc_compressor(kDeflateLevel)) {
    if (c == nullptr) throw std::bad_alloc();
  }
  ~Compressor() { libdeflate_free_compressor(c); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

void ZipArchive::store(std::string_view name, ByteSpan data) {
  if (data.size() >= kFourGiB) throw brenk_base::Error::container("zip entry '" + std::string(name) +
                                                      "' exceeds 4 GiB (ZIP64 is unsupported)");
  write_entry(name, crc32(data), data.size(), 0, data);
}

void ZipArchive::store(std::string_view name, std::string_view text) { store(name, as_bytes(text)); }

namespace {

void check_entry_size(std::string_view name, ByteSpan data) {
  if (data.size() >= kFourGiB) throw brenk_base::Error::container("zip entry '" + std::string(name) +
                                                      "' exceeds 4 GiB (ZIP64 is unsupported)");
}

// `data` deflated into `out` by `c`, and its length; 0 when that would not make it smaller.
std::size_t compress_with(libdeflate_compressor* c, ByteSpan data, std::unique_ptr<std::uint8_t[]>& out) {
  // Only output strictly smaller than the input is of use; libdeflate answers 0 when the
  // output would not fit in that room. The room is left uninitialised: a large part is mapped
  // lazily, so only the pages the compressed bytes reach are ever touched.
  const std::size_t room = data.empty() ? 0 : data.size() - 1;
  if (room == 0) return 0;
  out.reset(new std::uint8_t[room]);
  return libdeflate_deflate_compress(c, data.data(), data.size(), out.get(), room);
}

// A packed entry from its deflated length (0: stored as it is).
ZipArchive::Packed finish_packed(ZipArchive::Packed p, std::size_t n, ByteSpan data) {
  p.crc = crc32(data);
  p.size = data.size();
  if (n > 0) {
    p.method = 8;
    p.stored = n;
  } else {
    p.stored = p.size;
    p.bytes.reset(data.empty() ? nullptr : new std::uint8_t[data.size()]);
    if (!data.empty()) std::memcpy(p.bytes.get(), data.data(), data.size());
  }
  return p;
}

}  // namespace

std::size_t ZipArchive::compress(std::string_view name, ByteSpan data, std::unique_ptr<std::uint8_t[]>& out) {
  check_entry_size(name, data);
  if (!compressor_) compressor_ = std::make_unique<Compressor>();
  return compress_with(compressor_->c, data, out);
}

ZipArchive::Packed ZipArchive::pack(std::string_view name, ByteSpan data) {
  Packed p;
  const std::size_t n = compress(name, data, p.bytes);
  return finish_packed(std::move(p), n, data);
}

ZipArchive::Packed ZipArchive::pack_alone(std::string_view name, ByteSpan data) {
  check_entry_size(name, data);
  Packed p;
  std::size_t n = 0;
  if (data.size() > 1) {  // pack() makes no compressor for data it cannot shrink either
    Compressor own;
    n = compress_with(own.c, data, p.bytes);
  }
  return finish_packed(std::move(p), n, data);
}

ZipArchive::Packed ZipArchive::pack(std::string_view name, std::string_view text) {
  return pack(name, as_bytes(text));
}

void ZipArchive::add(std::string_view name, const Packed& packed) {
  write_entry(name, packed.crc, packed.size, packed.method, ByteSpan(packed.bytes.get(), packed.stored));
}

void ZipArchive::deflate(std::string_view name, ByteSpan data) {
  std::unique_ptr<std::uint8_t[]> packed;
  const std::size_t n = compress(name, data, packed);
  if (n > 0) {
    write_entry(name, crc32(data), data.size(), 8, ByteSpan(packed.get(), n));
  } else {
    write_entry(name, crc32(data), data.size(), 0, data);
  }
}

void ZipArchive::deflate(std::string_view name, std::string_view text) {
  deflate(name, as_bytes(text));
}

void ZipArchive::write_entry(std::string_view name, std::uint32_t crc, std::uint64_t size, std::uint16_t method,
                             ByteSpan stored) {
  if (name.size() > 65535 || size >= kFourGiB || stored.size() >= kFourGiB) {
    throw brenk_base::Error::container("zip entry '" + std::string(name) +
                           "' exceeds 4 GiB (ZIP64 is unsupported)");
  }
  const std::uint16_t version_needed = method == 8 ? 20 : 10;
  const bool utf8 = has_high_byte(name);
  // An offset past 32 bits is truncated here and refused by finish(): the directory lies
  // further still.
  const auto offset = static_cast<std::uint32_t>(bytes_.size());
  put32(bytes_, kLocalSignature);
  put16(bytes_, version_needed);
  put16(bytes_, utf8 ? kFlagUtf8Name : 0);
  put16(bytes_, method);
  put16(bytes_, kDosTime);
  put16(bytes_, kDosDate);
  put32(bytes_, crc);
  put32(bytes_, static_cast<std::uint32_t>(stored.size()));
  put32(bytes_, static_cast<std::uint32_t>(size));
  put16(bytes_, static_cast<std::uint16_t>(name.size()));
  put16(bytes_, 0);
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  bytes_.insert(bytes_.end(), stored.begin(), stored.end());
  entries_.push_back(CentralEntry{
      .name = std::string(name),
      .crc = crc,
      .compressed_size = static_cast<std::uint32_t>(stored.size()),
      .uncompressed_size = static_cast<std::uint32_t>(size),
      .offset = offset,
      .method = method,
      .version_needed = version_needed,
      .utf8 = utf8,
  });
}

std::vector<std::uint8_t> ZipArchive::finish() {
  const std::uint64_t cd_offset = bytes_.size();
  std::size_t cd_bytes = 0;
  for (const CentralEntry& e : entries_) cd_bytes += kCentralHeaderSize + e.name.size();
  if (entries_.size() > 65535 || cd_offset >= kFourGiB || cd_bytes >= kFourGiB) {
    *this = ZipArchive();
    throw brenk_base::Error::container("zip archive exceeds 4 GiB (ZIP64 is unsupported)");
  }
  bytes_.reserve(bytes_.size() + cd_bytes + kEndRecordSize);
  for (const CentralEntry& e : entries_) {
    put32(bytes_, kCentralSignature);
    put16(bytes_, kVersionMadeBy);
    put16(bytes_, e.version_needed);
    put16(bytes_, e.utf8 ? kFlagUtf8Name : 0);
    put16(bytes_, e.method);
    put16(bytes_, kDosTime);
    put16(bytes_, kDosDate);
    put32(bytes_, e.crc);
    put32(bytes_, e.compressed_size);
    put32(bytes_, e.uncompressed_size);
    put16(bytes_, static_cast<std::uint16_t>(e.name.size()));
    put16(bytes_, 0);  // extra field
    put16(bytes_, 0);  // comment
    put16(bytes_, 0);  // disk number
    put16(bytes_, 0);  // internal attributes
    put32(bytes_, 0);  // external attributes
    put32(bytes_, e.offset);
    bytes_.insert(bytes_.end(), e.name.begin(), e.name.end());
  }
  const auto count = static_cast<std::uint16_t>(entries_.size());
  put32(bytes_, kEndSignature);
  put16(bytes_, 0);
  put16(bytes_, 0);
  put16(bytes_, count);
  put16(bytes_, count);
  put32(bytes_, static_cast<std::uint32_t>(cd_bytes));
  put32(bytes_, static_cast<std::uint32_t>(cd_offset));
  put16(bytes_, 0);
  std::vector<std::uint8_t> out = std::move(bytes_);
  *this = ZipArchive();
  return out;
}

// ---------------------------------------------------------------------------------------------
// Packing on threads

namespace detail_zip {

// A compressor made on first use, one per thread.
struct OwnCompressor {
  libdeflate_compressor* c = nullptr;
  OwnCompressor() = default;
  ~OwnCompressor() {
    if (c) libdeflate_free_compressor(c);
  }
  OwnCompressor(const OwnCompressor&) = delete;
  OwnCompressor& operator=(const OwnCompressor&) = delete;

  // What ZipArchive::pack_alone() makes of `data`.
  ZipArchive::Packed pack(std::string_view name, std::string_view text) {
    const ByteSpan data = as_bytes(text);
    check_entry_size(name, data);
    ZipArchive::Packed p;
    std::size_t n = 0;
    if (data.size() > 1) {
      if (!c) {
        c = libdeflate_alloc_compressor(kDeflateLevel);
        if (c == nullptr) throw std::bad_alloc();
      }
      n = compress_with(c, data, p.bytes);
    }
    return finish_packed(std::move(p), n, data);
  }
};

}  // namespace detail_zip

struct PackingCrew::Shared {
  struct Entry {
    std::size_t index = 0;
    std::string name;
    std::string data;
  };

  std::size_t threads_wanted = 0;
  std::size_t held_limit = 0;
  OwnCompressor here;  // the calling thread's

  std::mutex m;
  std::condition_variable work;  // an entry waits, or the crew stops
  std::condition_variable done;  // an entry was packed
  std::deque<Entry> queue;
  std::size_t held = 0;     // bytes handed to the threads and not yet packed
  std::size_t pending = 0;  // entries handed to the threads and not yet packed
  bool stop = false;
  std::vector<ZipArchive::Packed> packed;  // by index
  std::vector<std::exception_ptr> failed;  // by index
  std::vector<std::thread> threads;

  void run() noexcept {
    OwnCompressor own;
    for (;;) {
      Entry e;
      {
        std::unique_lock lock(m);
        work.wait(lock, [&] { return stop || !queue.empty(); });
        if (stop) return;
        e = std::move(queue.front());
        queue.pop_front();
      }
      ZipArchive::Packed p;
      std::exception_ptr error;
      try {
        p = own.pack(e.name, e.data);
      } catch (...) {
        error = std::current_exception();
      }
      const std::size_t size = e.data.size();
      std::string().swap(e.data);  // let go of the data as soon as it is packed
      {
        std::lock_guard lock(m);
        packed[e.index] = std::move(p);
        failed[e.index] = std::move(error);
        held -= size;
        --pending;
      }
      done.notify_all();
    }
  }
};

PackingCrew::PackingCrew(std::size_t threads, std::size_t held_bytes) : shared_(std::make_unique<Shared>()) {
  shared_->threads_wanted = threads;
  shared_->held_limit = held_bytes;
  shared_->threads.reserve(threads);
}

PackingCrew::~PackingCrew() {
  {
    std::lock_guard lock(shared_->m);
    shared_->stop = true;
    shared_->queue.clear();
  }
  shared_->work.notify_all();
  for (std::thread& t : shared_->threads) t.join();
}

void PackingCrew::start_threads() {
  Shared& s = *shared_;
  // One more thread while every thread there is has an entry of its own to pack.
  std::size_t pending = 0;
  {
    std::lock_guard lock(s.m);
    pending = s.pending;
  }
  if (s.threads.size() >= s.threads_wanted || pending < s.threads.size()) return;
  try {
    s.threads.emplace_back([&s] { s.run(); });
  } catch (const std::system_error&) {
    // No thread now: the threads there are go on, or the entries are packed here.
  }
}

void PackingCrew::submit(std::string name, std::string data) {
  Shared& s = *shared_;
  std::size_t index = 0;
  {
    std::lock_guard lock(s.m);
    index = s.packed.size();
    s.packed.emplace_back();
    s.failed.emplace_back();
  }
  if (data.size() >= kPackHereBelow) start_threads();
  if (s.threads.empty()) {
    ZipArchive::Packed p;
    try {
      p = s.here.pack(name, data);
    } catch (...) {
      {
        std::lock_guard lock(s.m);
        s.failed[index] = std::current_exception();
      }
      raise_earlier_failure();  // an entry handed over before that failed too wins
      throw;
    }
    std::lock_guard lock(s.m);
    s.packed[index] = std::move(p);
    return;
  }
  const std::size_t size = data.size();
  {
    std::unique_lock lock(s.m);
    s.done.wait(lock, [&] { return s.held == 0 || s.held + size <= s.held_limit; });
    s.queue.push_back(Shared::Entry{index, std::move(name), std::move(data)});
    s.held += size;
    ++s.pending;
  }
  s.work.notify_one();
}

void PackingCrew::raise_earlier_failure() {
  Shared& s = *shared_;
  std::exception_ptr first;
  {
    std::unique_lock lock(s.m);
    s.done.wait(lock, [&] { return s.pending == 0; });
    for (const std::exception_ptr& e : s.failed) {
      if (e) {
        first = e;
        break;
      }
    }
  }
  if (first) std::rethrow_exception(first);
}

std::vector<ZipArchive::Packed> PackingCrew::finish() {
  raise_earlier_failure();
  std::lock_guard lock(shared_->m);
  return std::move(shared_->packed);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The entries of the central directory with the place of their data, each checked as it is
// met, and the running total of what they inflate to bounded by `max_total`. `each` gets every
// entry in directory order, before the next one is looked at.
template <class Each>
void scan_directory(ByteSpan data, std::uint64_t max_total, Each&& each) {
  const std::size_t n = data.size();
  if (n < kEndRecordSize) corrupt("missing end-of-central-directory record");
  std::size_t end_at = 0;
  bool found = false;
  const std::size_t last = n - kEndRecordSize;
  const std::size_t lowest = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  for (std::size_t at = last + 1; at-- > lowest;) {
    if (get32(data, at) == kEndSignature) {
      end_at = at;
      found = true;
      break;
    }
  }
  if (!found) corrupt("missing end-of-central-directory record");

  const std::uint16_t count = get16(data, end_at + 10);
  std::size_t pos = get32(data, end_at + 16);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (pos > n || n - pos < 4) corrupt("truncated field");
    if (get32(data, pos) != kCentralSignature) corrupt("bad central-directory signature");
    if (n - pos < kCentralHeaderSize) corrupt("truncated field");
    const std::uint16_t method = get16(data, pos + 10);
    const std::uint32_t compressed = get32(data, pos + 20);
    const std::uint32_t declared = get32(data, pos + 24);
    const std::uint16_t name_len = get16(data, pos + 28);
    const std::uint16_t extra_len = get16(data, pos + 30);
    const std::uint16_t comment_len = get16(data, pos + 32);
    const std::uint32_t local = get32(data, pos + 42);

    const std::size_t name_at = pos + kCentralHeaderSize;
    if (n - name_at < name_len) corrupt("truncated central-directory name");
    const ByteSpan name_bytes = data.subspan(name_at, name_len);
    if (!brenk_base::utf8::is_valid({reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size()})) corrupt("non-UTF-8 entry name");

    // Checked in the platform's size type: only on 32-bit platforms can these sums overflow.
    std::size_t local_fields = 0;
    if (__builtin_add_overflow(std::size_t{local}, kLocalHeaderSize, &local_fields)) {
      corrupt("archive offset out of range");
    }
    if (local_fields > n) corrupt("truncated field");
    std::size_t data_at = 0;
    std::size_t data_end = 0;
    if (__builtin_add_overflow(local_fields, std::size_t{get16(data, local + 26)}, &data_at) ||
        __builtin_add_overflow(data_at, std::size_t{get16(data, local + 28)}, &data_at) ||
        __builtin_add_overflow(data_at, std::size_t{compressed}, &data_end)) {
      corrupt("archive offset out of range");
    }
    if (data_end > n) corrupt("truncated entry data");

    ArchiveEntry entry;
    entry.raw = data.subspan(data_at, compressed);
    entry.method = method;
    if (method == 0) {
      entry.size = compressed;
    } else if (method == 8) {
      entry.size = declared;
    } else {
      corrupt("unsupported compression method " + std::to_string(method));
    }
    total += entry.size;
    if (total > max_total) too_large(max_total);
    each(std::string_view(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size()), entry);
    pos = name_at + name_len + extra_len + comment_len;
  }
}

}  // namespace

struct Archive::Inflater {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d;
};

Archive::Archive(ByteSpan data, std::uint64_t max_total) : inflater_(std::make_unique<Inflater>()) {
  scan_directory(data, max_total, [&](std::string_view name, const ArchiveEntry& e) {
    entries_.insert_or_assign(std::string(name), e);
  });
}

Archive::Archive(ByteSpan data) : Archive(data, read_allowance(data.size())) {}

Archive::~Archive() = default;

const ArchiveEntry* Archive::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::uint8_t> Archive::bytes(const ArchiveEntry& e) const {
  std::vector<std::uint8_t> out;
  read_entry(inflater_->d, e.raw, e.method, e.size, out);
  return out;
}

std::string Archive::text(const ArchiveEntry& e) const {
  std::string out;
  read_entry(inflater_->d, e.raw, e.method, e.size, out);
  return out;
}

OwnedText Archive::owned_text(const ArchiveEntry& e) const {
  OwnedText out;
  read_entry(inflater_->d, e.raw, e.method, e.size, out);
  return out;
}

OwnedText Archive::utf8_text(const ArchiveEntry& e) const {
  OwnedText out = owned_text(e);
  if (brenk_base::utf8::validate(out.view())) return OwnedText(brenk_base::utf8::decode_lossy(out.view()));
  return out;
}

std::vector<ZipEntry> read(ByteSpan data, std::uint64_t max_total) {
  std::vector<ZipEntry> out;
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater;
  scan_directory(data, max_total, [&](std::string_view name, const ArchiveEntry& e) {
    ZipEntry entry;
    entry.name.assign(name);
    read_entry(inflater, e.raw, e.method, e.size, entry.data);
    out.push_back(std::move(entry));
  });
  return out;
}

std::vector<ZipEntry> read(ByteSpan data) { return read(data, read_allowance(data.size())); }

std::map<std::string, std::vector<std::uint8_t>> read_map(ByteSpan data) {
  std::map<std::string, std::vector<std::uint8_t>> map;
  for (ZipEntry& e : read(data)) map[std::move(e.name)] = std::move(e.data);
  return map;
}

}  // namespace brenk_core::container::zip
