// The Markdown reader in every flavour: the first byte picks the flavour, the rest is the text.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view flavour = zurezor_fuzz::kMarkdownFlavours[data[0] & 7];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)zurezor_fuzz::read(flavour, input);
  return 0;
}
