// Text functions of tabular bodies and key-value options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::latex::tables {

std::vector<std::string> split_top_level(std::string_view text, char separator);
// The content of the brace group at pos (after spaces) and the position after its partner.
std::optional<std::pair<std::string, std::size_t>> read_brace_group(std::string_view text,
                                                                    std::size_t pos);
std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text);
// width and height of \includegraphics options, fractions of the text width as percentages.
std::vector<std::pair<std::string, std::string>> image_attributes(std::string_view options);

}  // namespace brenk_readers::latex::tables
