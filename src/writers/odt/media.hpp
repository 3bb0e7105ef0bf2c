// Picture sizes of the ODT writer: its own dimension reading and number forms (not the shared
// dimensions module: the rules differ).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_writers::odt::media {

struct SizeSpec {
  enum Kind : std::uint8_t { Percent, Inches } kind;
  double value;
};

// A "width" or "height" attribute value; finite numbers only.
std::optional<SizeSpec> odt_parse_dimension(std::string_view text);
// Five decimals, trailing zeros and point removed.
std::string odt_show_inches(double x);
// The shortest round-trip decimal form ("0.0", "800.0", "1.5e7").
std::string odt_show_number(double x);
// The extension of a picture entry: extension_for_mime when it is 1 to 16 of [a-z0-9-]
// ("octet-stream" for application/octet-stream), else "bin".
std::string picture_extension(std::string_view mime);

}  // namespace brenk_writers::odt::media
