// Format specs: a format name followed by "+ext" and "-ext" changes.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/extensions.hpp"

namespace brenk::format_spec {

using Parsed = std::pair<std::string, brenk_core::extensions::Extensions>;

// The output side. Throws Error::unsupported_extension or Error::unknown_extension.
Parsed parse_format_spec(std::string_view spec);
// The input side: starts from the reader defaults.
Parsed parse_reader_format_spec(std::string_view spec);
// Whether the spec's last change of `e` turns it off ("html5-raw_html"); a spec that does not
// name `e` turns nothing off. The spec is one that parsed.
bool turns_off(std::string_view spec, brenk_core::extensions::Extension e);

}  // namespace brenk::format_spec
