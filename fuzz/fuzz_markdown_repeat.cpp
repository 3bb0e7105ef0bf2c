// Superlinear traps: a short pattern repeated into a long Markdown text. First byte: flavour
// (low 3 bits); second byte: repetitions, (b + 1) * 64; the rest is the pattern. Anything over
// the per-input time limit on a few hundred kilobytes is a quadratic (or worse) path.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 66) return 0;  // at most 1 MiB of text
  std::string_view flavour = zurezor_fuzz::kMarkdownFlavours[data[0] & 7];
  std::size_t times = (static_cast<std::size_t>(data[1]) + 1) * 64;
  std::string_view pattern(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string text;
  text.reserve(pattern.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += pattern;
  (void)zurezor_fuzz::convert_text(flavour, "html5", text);
  return 0;
}
