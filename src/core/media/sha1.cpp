#include "core/media/sha1.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brenk_core::media::sha1 {

namespace detail_sha1 {


std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace detail_sha1

void compress(State& state, std::span<const std::uint8_t, 64> block) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = detail_sha1::load_be32(block.data() + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

void Hasher::update(std::span<const std::uint8_t> data) {
  // An empty piece may come without storage (a null pointer), which memcpy must not be given.
  if (data.empty()) return;
  length_ += data.size();
  if (buffered_ > 0) {
    const std::size_t take = std::min(data.size(), 64 - buffered_);
    std::memcpy(buffer_ + buffered_, data.data(), take);
    buffered_ += take;
    data = data.subspan(take);
    if (buffered_ < 64) return;
    compress(state_, std::span<const std::uint8_t, 64>(buffer_, 64));
    buffered_ = 0;
  }
  const std::size_t full = data.size() / 64;
  for (std::size_t i = 0; i < full; ++i) compress(state_, data.subspan(64 * i).first<64>());
  buffered_ = data.size() - 64 * full;
  if (buffered_ > 0) std::memcpy(buffer_, data.data() + 64 * full, buffered_);
}

void Hasher::update(std::string_view data) {
  update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::array<std::uint8_t, 20> Hasher::finish() {
  // The tail, a 0x80 byte, zeros and the bit length (big-endian) fill one or two last blocks.
  std::uint8_t tail[128] = {};
  const std::size_t rest = buffered_;
  if (rest > 0) std::memcpy(tail, buffer_, rest);
  tail[rest] = 0x80;
  const std::size_t tail_len = rest < 56 ? 64 : 128;
  const std::uint64_t bits = length_ * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compress(state_, std::span<const std::uint8_t, 64>(tail, 64));
  if (tail_len == 128) compress(state_, std::span<const std::uint8_t, 64>(tail + 64, 64));
  std::array<std::uint8_t, 20> out{};
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
  }
  return out;
}

std::array<std::uint8_t, 20> digest(std::span<const std::uint8_t> data) {
  Hasher h;
  h.update(data);
  return h.finish();
}

std::string hex(const std::array<std::uint8_t, 20>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(40);
  for (std::uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string hex(std::span<const std::uint8_t> data) { return hex(digest(data)); }

std::string hex(std::string_view data) {
  return hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace brenk_core::media::sha1
