// How much markup one package may expand to. An archive of a few megabytes can inflate to a
// gigabyte, and a tree of small elements costs tens of bytes per source byte, so the package
// readers bound both the entries they read and the XML and HTML text they parse by the size of
// the archive, with the allowance the ZIP reader uses. Real packages stay far below the bound.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/container/zip.hpp"
#include "base/allowance.hpp"
#include "base/error.hpp"

namespace brenk_core::container {

// Counts the markup text parsed for one package; charge() fails once the total passes the bound.
class ParseAllowance {
 public:
  explicit ParseAllowance(std::uint64_t archive_size) : left_(zip::read_allowance(archive_size)) {}
  void charge(std::uint64_t bytes) {
    if (!left_.take(bytes)) throw brenk_base::Error::container("package holds more markup than its size allows");
  }

 private:
  brenk_base::Allowance left_;
};

}  // namespace brenk_core::container
