// Org entities: "\alpha" and its kin.
#pragma once

#include <optional>
#include <string_view>

namespace brenk_readers::org::entities {

// The replacement text of an entity name (exact, case-sensitive), or nothing.
std::optional<std::string_view> entity(std::string_view name);

}  // namespace brenk_readers::org::entities
