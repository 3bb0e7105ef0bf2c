// Base64 with the standard alphabet and "=" padding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brenk_core::media::base64 {

// One line, padded to a multiple of four characters.
std::string encode(std::span<const std::uint8_t> data);
std::string encode(std::string_view data);
void encode_into(std::string& out, std::span<const std::uint8_t> data);
// encode() cut into lines of 76 characters, each followed by a line feed; empty for no bytes.
std::string encode_mime(std::span<const std::uint8_t> data);
// Skips tab, line feed, form feed, carriage return and space; anything else outside the
// alphabet, misplaced padding or a length that is not a multiple of four gives nullopt.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace brenk_core::media::base64
