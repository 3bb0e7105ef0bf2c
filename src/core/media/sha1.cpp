/*
 * Computes SHA-1 digests of data given whole or in pieces. Hasher collects input into 64-byte
 * blocks and hands them to compress_blocks, which uses the processor's SHA instructions where
 * present and the portable rounds otherwise; both advance the same five-word state. finish adds
 * the padding and reads the digest out of that state, so it comes once, after the last update. The
 * hex functions write a digest as 40 lower-case digits.
 */
#include "core/media/sha1.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define BRENK_SHA1_X86 1
#endif

namespace brenk_core::media::sha1 {

namespace detail_sha1 {


// Assembling the word from single bytes works for any alignment and host byte order: 01 02 03 04
// gives 0x01020304.
std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

#ifdef BRENK_SHA1_X86

// Enables these instructions for the marked functions alone, so the rest of the build keeps its
// baseline. Such a function may run only after has_sha_instructions has returned true.
#define BRENK_SHA1_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Rounds 4g .. 4g+3 on the processor's SHA instructions. The four message registers take turns:
// group g consumes m[g % 4] and moves the schedule of the three groups after it one step on.
template <int G>
[[gnu::always_inline]] BRENK_SHA1_TARGET inline void rounds(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                           __m128i (&m)[4]) {
  // Every 20 rounds, which is five groups, the round function and constant change: groups 0 to 4
  // use 0, groups 15 to 19 use 3.
  constexpr int kFunction = G / 5;
  __m128i& e = G % 2 == 0 ? e0 : e1;
  __m128i& other = G % 2 == 0 ? e1 : e0;
  // In group 0 e holds E itself. Later it holds an earlier abcd, from which sha1nexte derives E by
  // rotating its top word before adding the message words.
  if constexpr (G == 0) e = _mm_add_epi32(e, m[0]);
  else e = _mm_sha1nexte_epu32(e, m[G % 4]);
  // Must be saved before sha1rnds4 overwrites abcd, as the next group takes its E from here.
  other = abcd;
  // Last of three schedule steps for one register. Words 16 to 19 are made in m[0]: group 1
  // applies msg1, group 2 the xor, group 3 this msg2, and group 4 consumes them. The bounds on G
  // stop each step once no later group needs its result.
  if constexpr (G >= 3 && G <= 18) m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e, kFunction);
  if constexpr (G >= 1 && G <= 16) m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
  if constexpr (G >= 2 && G <= 17) m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
}

// The comma fold runs the groups strictly from left to right, which the schedule depends on.
template <int... G>
[[gnu::always_inline]] BRENK_SHA1_TARGET inline void all_rounds(__m128i& abcd, __m128i& e0, __m128i& e1,
                                                               __m128i (&m)[4],
                                                               std::integer_sequence<int, G...>) {
  (rounds<G>(abcd, e0, e1, m), ...);
}

BRENK_SHA1_TARGET void compress_blocks_sha(State& state, const std::uint8_t* data, std::size_t blocks) {
  // Reverses all 16 bytes, which makes the words big-endian and puts the first one in the top
  // lane, where the SHA instructions expect it.
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // 0x1B reverses the order of the four words, so state[0] lands in the top lane; the same shuffle
  // undoes this at the end.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (std::size_t b = 0; b < blocks; ++b, data += 64) {
    const __m128i abcd_before = abcd;
    const __m128i e_before = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_swap);
    // Needs no starting value: group 0 writes it as other before group 1 reads it.
    __m128i e1;
    all_rounds(abcd, e0, e1, m, std::make_integer_sequence<int, 20>());
    // Group 19 left the next E in e0 (taken from abcd before its last rounds).
    e0 = _mm_sha1nexte_epu32(e0, e_before);
    abcd = _mm_add_epi32(abcd, abcd_before);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

// SSSE3 and SSE4.1 are checked as well, because the byte shuffle and the final extract need them.
// __get_cpuid returns zero if the processor lacks the leaf asked for.
bool has_sha_instructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
  if (!ssse3 || !sse41) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 29)) != 0;
}

#endif

}  // namespace detail_sha1

bool accelerated() {
#ifdef BRENK_SHA1_X86
  // A static local is initialised once, even with several threads, so the processor is queried
  // only on the first call.
  static const bool has = detail_sha1::has_sha_instructions();
  return has;
#else
  return false;
#endif
}

void compress_blocks_portable(State& state, std::span<const std::uint8_t> blocks) {
  // Whole blocks only; bytes past the last multiple of 64 are ignored, as on the accelerated path.
  const std::size_t n = blocks.size() / 64;
  for (std::size_t i = 0; i < n; ++i) compress(state, blocks.subspan(64 * i).first<64>());
}

void compress_blocks(State& state, std::span<const std::uint8_t> blocks) {
#ifdef BRENK_SHA1_X86
  if (accelerated()) {
    detail_sha1::compress_blocks_sha(state, blocks.data(), blocks.size() / 64);
    return;
  }
#endif
  compress_blocks_portable(state, blocks);
}

void compress(State& state, std::span<const std::uint8_t, 64> block) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = detail_sha1::load_be32(block.data() + 4 * i);
  // Each new word mixes four earlier ones: w[16] is w[13] ^ w[8] ^ w[2] ^ w[0], rotated left by
  // one.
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
    // The order matters: each variable is copied down before it is overwritten, and t was computed
    // from the old values.
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = t;
  }
  // Unsigned addition wraps modulo 2^32, as SHA-1 requires.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

// Between calls fewer than 64 bytes stay buffered. With 40 held and 100 arriving, 24 complete the
// buffer, one block is compressed straight from the input and 12 are kept.
void Hasher::update(std::span<const std::uint8_t> data) {
  // An empty piece may come without storage (a null pointer), which memcpy must not be given.
  if (data.empty()) return;
  // Counted before data is narrowed below, since finish needs the full length.
  length_ += data.size();
  if (buffered_ > 0) {
    const std::size_t take = std::min(data.size(), 64 - buffered_);
    std::memcpy(buffer_ + buffered_, data.data(), take);
    buffered_ += take;
    data = data.subspan(take);
    if (buffered_ < 64) return;
    compress_blocks(state_, std::span<const std::uint8_t>(buffer_, 64));
    buffered_ = 0;
  }
  const std::size_t full = data.size() / 64;
  if (full > 0) compress_blocks(state_, data.first(64 * full));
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
  // The 0x80 byte and the eight length bytes need nine places: 55 leftover bytes just fit in 64,
  // while 56 need a second block.
  const std::size_t tail_len = rest < 56 ? 64 : 128;
  const std::uint64_t bits = length_ * 8;
  // The lowest byte goes last, which makes the length big-endian.
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // This changes state_ itself, so the Hasher cannot take more data or finish again afterwards.
  compress_blocks(state_, std::span<const std::uint8_t>(tail, tail_len));
  std::array<std::uint8_t, 20> out{};
  for (int i = 0; i < 5; ++i) {
    // Each word is written highest byte first, whatever the host byte order.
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
    // High half first, so 0xA9 becomes "a9".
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
