// How much markup one package may expand to. An archive of a few megabytes can inflate to a
// gigabyte, and a tree of small elements costs tens of bytes per source byte, so the package
// readers bound both the entries they read and the XML and HTML text they parse by the size of
// the archive. Real packages stay far below the bound.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/container/zip.hpp"
#include "core/error.hpp"

namespace brenk_core::container {

inline constexpr std::uint64_t kMinPackageAllowance = std::uint64_t{64} << 20;  // 64 MiB
inline constexpr std::uint64_t kPackageAllowanceFactor = 100;

// max(64 MiB, 100 x the archive size), never above the ZIP reader's own total.
constexpr std::uint64_t package_allowance(std::uint64_t archive_size) {
  std::uint64_t scaled = archive_size > zip::kMaxReadTotal / kPackageAllowanceFactor
                             ? zip::kMaxReadTotal
                             : archive_size * kPackageAllowanceFactor;
  return std::min(zip::kMaxReadTotal, std::max(kMinPackageAllowance, scaled));
}

// Counts the markup text parsed for one package; charge() fails once the total passes the bound.
class ParseAllowance {
 public:
  explicit ParseAllowance(std::uint64_t archive_size) : left_(package_allowance(archive_size)) {}
  void charge(std::uint64_t bytes) {
    if (bytes > left_) {
      left_ = 0;
      throw Error::container("package holds more markup than its size allows");
    }
    left_ -= bytes;
  }

 private:
  std::uint64_t left_;
};

}  // namespace brenk_core::container
