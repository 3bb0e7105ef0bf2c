// The eight built-in themes as JSON texts, in their table order.
#pragma once

#include <span>
#include <string_view>

namespace brenk_highlight::registry {

struct BuiltinTheme {
  std::string_view name;
  std::string_view json;
};

std::span<const BuiltinTheme> builtin_themes();

}  // namespace brenk_highlight::registry
