// SHA-1 digests (FIPS 180-4), for content-addressed media names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brenk_core::media::sha1 {

using State = std::array<std::uint32_t, 5>;
inline constexpr State kInitial = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// The block function: folds one 64-byte block into the state.
void compress(State& state, std::span<const std::uint8_t, 64> block);
// Folds whole 64-byte blocks into the state, in order (a trailing part block is ignored). Uses
// the processor's SHA instructions where it has them.
void compress_blocks(State& state, std::span<const std::uint8_t> blocks);
// The same by the portable block function alone, whatever the processor has.
void compress_blocks_portable(State& state, std::span<const std::uint8_t> blocks);
// Whether compress_blocks() runs on the processor's SHA instructions.
bool accelerated();

// A digest of data given in pieces, as digest() gives it for the pieces joined.
class Hasher {
 public:
  void update(std::span<const std::uint8_t> data);
  void update(std::string_view data);
  // The digest of everything given; the hasher is used up.
  std::array<std::uint8_t, 20> finish();

 private:
  State state_ = kInitial;
  std::uint8_t buffer_[64] = {};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// The 20-byte digest.
std::array<std::uint8_t, 20> digest(std::span<const std::uint8_t> data);

// The digest as 40 lower-case hexadecimal digits.
std::string hex(std::span<const std::uint8_t> data);
std::string hex(std::string_view data);
// A digest as 40 lower-case hexadecimal digits.
std::string hex(const std::array<std::uint8_t, 20>& digest);

}  // namespace brenk_core::media::sha1
