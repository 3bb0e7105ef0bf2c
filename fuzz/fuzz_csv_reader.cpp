// The CSV (first byte even) or TSV (odd) reader; every table it builds must survive json -> json.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (auto doc = zurezor_fuzz::read((data[0] & 1) ? "tsv" : "csv", input)) zurezor_fuzz::check_round_trip(*doc, "json");
  return 0;
}
