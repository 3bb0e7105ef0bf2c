// The DokuWiki reader: the first byte picks extensions (bit 0 smart off, bit 1 TeX math, bit 2
// raw HTML off, bit 3 identifiers, bit 4 East Asian breaks); every tree must survive json -> json.
#include "common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string format = "dokuwiki";
  if (data[0] & 1) format += "-smart";
  if (data[0] & 2) format += "+tex_math_dollars";
  if (data[0] & 4) format += "-raw_html";
  if (data[0] & 8) format += "+auto_identifiers";
  if (data[0] & 16) format += "+east_asian_line_breaks";
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (auto doc = zurezor_fuzz::read(format, input)) zurezor_fuzz::check_round_trip(*doc, "json");
  return 0;
}
