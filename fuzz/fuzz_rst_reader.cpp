// The reStructuredText reader: the first byte picks the extensions (bit 0 smart, bit 1 GitHub
// identifiers), the rest is the text. Includes read nothing: the fuzzer runs in a directory
// without .rst files of its own.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kFormats[4] = {"rst", "rst+smart", "rst+gfm_auto_identifiers",
                                                   "rst+smart+gfm_auto_identifiers"};
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)zurezor_fuzz::read(kFormats[data[0] & 3], input);
  return 0;
}
