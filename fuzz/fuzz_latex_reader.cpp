// The LaTeX reader: the first byte picks the extension switches, the rest is the text.
#include "common.hpp"

namespace {
constexpr std::array<std::string_view, 4> kLatexSpecs = {"latex", "latex+raw_tex", "latex-smart",
                                                         "latex-latex_macros"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view spec = kLatexSpecs[data[0] & 3];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)zurezor_fuzz::read(spec, input);
  return 0;
}
