// JSON to HTML: the first byte picks writer options, the rest is the document tree. The writers
// meet trees no reader would build here.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  auto wo = zurezor_fuzz::writer_options_from(data[0]);
  (void)zurezor_fuzz::convert_text("json", (data[0] & 0x04) ? "html4" : "html5", input, wo);
  return 0;
}
