// Superlinear traps in the reStructuredText reader: a short pattern repeated into a long text.
// First byte: bit 0 smart; second byte: repetitions, (b + 1) * 64; the rest is the pattern.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 66) return 0;  // at most 1 MiB of text
  std::string_view format = (data[0] & 1) ? "rst+smart" : "rst";
  std::size_t times = (static_cast<std::size_t>(data[1]) + 1) * 64;
  std::string_view pattern(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string text;
  text.reserve(pattern.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += pattern;
  (void)zurezor_fuzz::convert_text(format, "html5", text);
  return 0;
}
