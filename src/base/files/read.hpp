// Reading files that the caller or a document names, the one guarded way.
//
// Every reader of a named file goes through here:
//   - files the caller names by path (theme files, syntax definitions): `read_regular_file` or
//     `read_regular_file_prefix`;
//   - files named inside a directory (template partials under the template directory):
//     `read_confined`, which keeps every name under that directory;
//   - files a document names (an include, an import, a data file): one `DocumentFiles` per
//     conversion, which confines every path under its root and counts the bytes it hands out.
// Only regular files are read (never a FIFO, device or directory), opened without blocking, so
// nothing a path names can stall a conversion. Any refusal reads as "not found": callers report
// their own not-found message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_base::files {

inline constexpr std::size_t kMaxDocumentFileBytes = 16u << 20;   // one file a document names
inline constexpr std::size_t kMaxDocumentTotalBytes = 64u << 20;  // all files one document names

// The whole of a regular file of at most `max_bytes` bytes; nullopt for anything else (missing,
// not regular, unreadable, larger than `max_bytes`, a path holding U+0000).
std::optional<std::string> read_regular_file(std::string_view path, std::size_t max_bytes);

// The first `limit` bytes of a regular file of any size (fewer when the file is shorter).
std::optional<std::string> read_regular_file_prefix(std::string_view path, std::size_t limit);

// How a document's absolute path is taken.
enum class AbsolutePaths : std::uint8_t {
  kUnderRoot,  // "/a/b" names root/a/b, as Typst reads it
  kAsGiven,    // "/a/b" names /a/b, refused unless that lies inside the root (rst)
  kRefused,    // only names relative to the root are taken (template partials)
};

// The file under `root` that a document's `name` stands for, as an absolute path free of
// symbolic links, or nullopt when it is refused: empty or holding U+0000, ".." climbing above
// the root, a symbolic link leading out of the root, or a file that does not exist. A relative
// name resolves against the root.
std::optional<std::string> confine(std::string_view root, std::string_view name, AbsolutePaths absolute);

// The whole of the file under `root` that `name` stands for (as `confine` finds it), when it is
// a regular file of at most `max_bytes` bytes; nullopt when refused or anything else.
std::optional<std::string> read_confined(std::string_view root, std::string_view name, AbsolutePaths absolute,
                                         std::size_t max_bytes);

// The files one document names, read under a root (the working directory by default).
class DocumentFiles {
 public:
  explicit DocumentFiles(AbsolutePaths absolute, std::optional<std::string> root = std::nullopt);

  // The file's bytes, or nullopt when it is refused, larger than kMaxDocumentFileBytes, or would
  // take the document past kMaxDocumentTotalBytes.
  std::optional<std::string> read(std::string_view name);

  std::size_t bytes_read() const { return used_; }

 private:
  std::string root_;
  AbsolutePaths absolute_;
  std::size_t used_ = 0;
};

}  // namespace brenk_base::files
