// SHA-1 digests (FIPS 180-4), for content-addressed media names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brenk_core::media::sha1 {

using State = std::array<std::uint32_t, 5>;

// The block function: folds one 64-byte block into the state.
void compress(State& state, std::span<const std::uint8_t, 64> block);

// The 20-byte digest.
std::array<std::uint8_t, 20> digest(std::span<const std::uint8_t> data);

// The digest as 40 lower-case hexadecimal digits.
std::string hex(std::span<const std::uint8_t> data);
std::string hex(std::string_view data);

}  // namespace brenk_core::media::sha1
