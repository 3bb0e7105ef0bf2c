// The notebook reader on arbitrary bytes; every tree it builds must survive json -> json.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto doc = zurezor_fuzz::read("ipynb", input)) zurezor_fuzz::check_round_trip(*doc, "json");
  return 0;
}
