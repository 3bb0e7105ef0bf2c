#include "highlight/style.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "highlight/registry.hpp"

namespace brenk_highlight::style {

Theme Theme::from_json(std::span<const std::uint8_t> bytes) {
  Theme t;
  t.source_json.assign(bytes.begin(), bytes.end());
  return t;
}

}  // namespace brenk_highlight::style

namespace brenk_highlight::registry {

std::optional<style::Theme> builtin_style(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kNames{
      "breezedark", "espresso", "haddock", "kate", "monochrome", "pygments", "tango", "zenburn"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!std::binary_search(kNames.begin(), kNames.end(), lower)) return std::nullopt;
  return style::Theme{};
}

}  // namespace brenk_highlight::registry
