// Built-in syntax definitions and themes by name.
#pragma once

#include <optional>
#include <string_view>

#include "highlight/style.hpp"

namespace brenk_highlight::registry {

// The built-in theme of that name (case-insensitive), or nullopt. Throws style::Error.
std::optional<style::Theme> builtin_style(std::string_view name);

}  // namespace brenk_highlight::registry
