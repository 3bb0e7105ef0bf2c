// HTML character references: the HTML5 named references and numeric ones.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brenk_readers::entities {

// The replacement text of a named reference; name without "&" and ";". Case-sensitive.
std::optional<std::string_view> lookup_named(std::string_view name);
// The same, only for the legacy names that HTML accepts without a ";" (such as "amp", "copy").
std::optional<std::string_view> lookup_legacy(std::string_view name);

// A reference starting at chars[amp] == '&'. Name or digits only below `limit`; the ";" may
// stand at `limit`. Returns the replacement and the index just after ";".
std::optional<std::pair<std::string, std::size_t>> read_reference(std::span<const char32_t> chars,
                                                                   std::size_t amp,
                                                                   std::size_t limit,
                                                                   bool allow_hex);

}  // namespace brenk_readers::entities
