// TeX math written in running text: $inline$, $$display$$ and \(..\) / \[..\] (or with doubled
// backslashes). Character forms count positions in code points, byte forms in UTF-8 bytes.
// The caller has seen the opening delimiter at the given position.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brenk_readers::inline_scan {

struct BackslashMath {
  std::string content;
  bool display = false;
  std::size_t end = 0;
};

std::optional<std::pair<std::string, std::size_t>> scan_inline_math(std::span<const char32_t> text,
                                                                    std::size_t pos);
std::optional<std::pair<std::string, std::size_t>> scan_display_math(std::span<const char32_t> text,
                                                                     std::size_t pos);
std::optional<BackslashMath> scan_backslash_math(std::span<const char32_t> text, std::size_t pos,
                                                 std::size_t k);

std::optional<std::pair<std::string, std::size_t>> scan_inline_math_bytes(std::string_view text,
                                                                          std::size_t pos);
std::optional<std::pair<std::string, std::size_t>> scan_display_math_bytes(std::string_view text,
                                                                           std::size_t pos);
std::optional<BackslashMath> scan_backslash_math_bytes(std::string_view text, std::size_t pos,
                                                       std::size_t k);

}  // namespace brenk_readers::inline_scan
