// Markdown to native: the first byte picks the flavour; the tree the reader built must come back
// unchanged through the native writer and reader.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view flavour = zurezor_fuzz::kMarkdownFlavours[data[0] & 7];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (auto doc = zurezor_fuzz::read(flavour, input)) zurezor_fuzz::check_round_trip(*doc, "native");
  return 0;
}
