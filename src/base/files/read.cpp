// The guarded file reads. The path is opened with O_NONBLOCK and checked with fstat on the open
// descriptor, so what is read is what was checked, and a FIFO without a writer never blocks.
#include "base/files/read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace brenk_base::files {

namespace read_detail {

namespace fs = std::filesystem;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A regular file opened for reading, and its size; nullopt for anything else.
std::optional<std::uint64_t> open_regular(std::string_view path, int extra_flags, Fd& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_flags);
  if (fd < 0) return std::nullopt;
  out.reset(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Reads at most `limit` bytes; `over` is set when more were there.
std::optional<std::string> read_up_to(int fd, std::uint64_t size_hint, std::size_t limit, bool* over) {
  std::string data;
  data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size_hint, limit)));
  char buf[65536];
  for (;;) {
    // One byte past the limit tells a file that grew past it from one that ends there.
    std::size_t want = std::min(sizeof buf, limit - data.size() + 1);
    ssize_t n = ::read(fd, buf, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    std::size_t got = static_cast<std::size_t>(n);
    if (data.size() + got > limit) {
      data.append(buf, limit - data.size());
      if (over) *over = true;
      return data;
    }
    data.append(buf, got);
  }
  if (over) *over = false;
  return data;
}

bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

}  // namespace read_detail

std::optional<std::string> read_regular_file(std::string_view path, std::size_t max_bytes) {
  read_detail::Fd fd(-1);
  auto size = read_detail::open_regular(path, 0, fd);
  if (!size || *size > max_bytes) return std::nullopt;
  bool over = false;
  auto data = read_detail::read_up_to(fd.get(), *size, max_bytes, &over);
  if (!data || over) return std::nullopt;
  return data;
}

std::optional<std::string> read_regular_file_prefix(std::string_view path, std::size_t limit) {
  read_detail::Fd fd(-1);
  auto size = read_detail::open_regular(path, 0, fd);
  if (!size) return std::nullopt;
  return read_detail::read_up_to(fd.get(), *size, limit, nullptr);
}

std::optional<std::string> confine(std::string_view root, std::string_view name, AbsolutePaths absolute) {
  namespace fs = std::filesystem;
  if (name.empty() || name.find('\0') != std::string_view::npos || root.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::error_code ec;
  fs::path base = fs::canonical(fs::path(root.empty() ? std::string_view(".") : root), ec);
  if (ec) return std::nullopt;
  fs::path given{std::string(name)};
  if (given.is_absolute() && absolute == AbsolutePaths::kRefused) return std::nullopt;
  fs::path joined;
  if (given.is_absolute()) {
    if (absolute == AbsolutePaths::kAsGiven) {
      joined = given;
    } else {
      joined = base / given.relative_path();
    }
  } else {
    joined = base / given;
  }
  // ".." may not climb above the root, even on the way to a file inside it.
  if (!given.is_absolute() || absolute == AbsolutePaths::kUnderRoot) {
    int depth = 0;
    for (const auto& part : given.relative_path()) {
      if (part == "..") {
        if (--depth < 0) return std::nullopt;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
    }
  }
  fs::path real = fs::canonical(joined, ec);
  if (ec || !read_detail::inside(base, real)) return std::nullopt;
  return real.string();
}

DocumentFiles::DocumentFiles(AbsolutePaths absolute, std::optional<std::string> root)
    : root_(root ? std::move(*root) : std::string(".")), absolute_(absolute) {}

std::optional<std::string> read_confined(std::string_view root, std::string_view name, AbsolutePaths absolute,
                                         std::size_t max_bytes) {
  auto path = confine(root, name, absolute);
  if (!path) return std::nullopt;
  read_detail::Fd fd(-1);
  // The resolved path has no symbolic links left; one put in its place since is refused.
  auto size = read_detail::open_regular(*path, O_NOFOLLOW, fd);
  if (!size || *size > max_bytes) return std::nullopt;
  bool over = false;
  auto data = read_detail::read_up_to(fd.get(), *size, max_bytes, &over);
  if (!data || over) return std::nullopt;
  return data;
}

std::optional<std::string> DocumentFiles::read(std::string_view name) {
  std::size_t left = kMaxDocumentTotalBytes - used_;
  auto data = read_confined(root_, name, absolute_, std::min(kMaxDocumentFileBytes, left));
  if (data) used_ += data->size();
  return data;
}

}  // namespace brenk_base::files
