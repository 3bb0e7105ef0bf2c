// The static tables of the MathML converter: characters to TeX with a class, multi-character
// operators, the characters that stack over a base, accents, function names, large operators.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/mathml/symbols_table.hpp"

namespace brenk_readers::mathml {

using SymbolEntry = std::pair<std::string_view, SymbolClass>;

namespace symbols {

std::optional<SymbolEntry> symbol(char32_t c);
std::optional<SymbolEntry> operator_(std::string_view text);
bool stacks_over(char32_t c);
bool is_large(char32_t c);

}  // namespace symbols

// The accent commands for an over-script text, innermost first; empty when it is no accent.
std::vector<std::string_view> accent_commands(std::string_view text);
bool is_function(std::string_view text);

inline bool opens_fence(SymbolClass c) {
  auto v = static_cast<int>(c);
  return v == 5 || v == 7 || v == 8 || v == 9 || v == 11;
}
inline bool closes_fence(SymbolClass c) {
  auto v = static_cast<int>(c);
  return v == 6 || v == 7 || v == 8 || v == 10 || v == 11;
}

}  // namespace brenk_readers::mathml
