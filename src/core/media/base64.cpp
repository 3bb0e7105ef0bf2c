/*
 * Turns bytes into base64 text and back. The encoders all go through encode_into, which appends to
 * a string the caller owns, and encode_mime then cuts the finished text into lines. Decoding first
 * drops whitespace, then reads groups of four characters through a table computed at compile time
 * from the alphabet the encoder indexes, so the two directions cannot drift apart. Bad input gives
 * nullopt rather than the bytes decoded so far.
 */
#include "core/media/base64.hpp"

#include <array>

namespace brenk_core::media::base64 {

namespace detail_base64 {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kMimeLine = 76;  // the line length of MIME bodies
constexpr std::uint8_t kInvalid = 0xFF;

// Characters outside the alphabet, '=' among them, keep kInvalid. Real values end at 63, so the
// marker cannot be mistaken for one.
constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}
constexpr std::array<std::uint8_t, 256> kValue = make_values();

bool is_skipped(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace detail_base64

using namespace detail_base64;

void encode_into(std::string& out, std::span<const std::uint8_t> data) {
  // The division rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve(out.size() + (data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes become one 24-bit number, read off six bits at a time from the top: "Man" is
    // 0x4D616E, giving 19, 22, 5, 46 and so "TWFu".
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // Zero, one or two bytes are left. Missing low bits count as zero, and '=' fills the group: "M"
  // gives 19 and 16, so "TQ==".
  const std::size_t rest = data.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
}

std::string encode(std::span<const std::uint8_t> data) {
  std::string out;
  encode_into(out, data);
  return out;
}

std::string encode(std::string_view data) {
  return encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::string encode_mime(std::span<const std::uint8_t> data) {
  const std::string flat = encode(data);
  std::string out;
  out.reserve(flat.size() + flat.size() / kMimeLine + 1);
  // append stops at the end of flat, so the last line may be shorter: 100 bytes make 136
  // characters, in lines of 76 and 60.
  for (std::size_t at = 0; at < flat.size(); at += kMimeLine) {
    out.append(flat, at, kMimeLine);
    out += '\n';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (!is_skipped(c)) clean += c;
  }
  std::vector<std::uint8_t> out;
  // Empty or all-whitespace text is valid and gives an empty vector, not nullopt.
  if (clean.empty()) return out;
  if (clean.size() % 4 != 0) return std::nullopt;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t g = 0; g < clean.size(); g += 4) {
    const bool last = g + 4 == clean.size();
    const std::uint8_t a = kValue[static_cast<unsigned char>(clean[g])];
    const std::uint8_t b = kValue[static_cast<unsigned char>(clean[g + 1])];
    // '=' has no value in the table, so padding in the first two places of a group fails here.
    if (a == kInvalid || b == kInvalid) return std::nullopt;
    const char c3 = clean[g + 2];
    const char c4 = clean[g + 3];
    if (c3 == '=') {
      // Padding may only close the text, and '=' in third place demands another in fourth.
      if (!last || c4 != '=') return std::nullopt;
      out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
      break;
    }
    const std::uint8_t c = kValue[static_cast<unsigned char>(c3)];
    if (c == kInvalid) return std::nullopt;
    if (c4 == '=') {
      if (!last) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
      out.push_back(static_cast<std::uint8_t>((b << 4) | (c >> 2)));
      break;
    }
    const std::uint8_t d = kValue[static_cast<unsigned char>(c4)];
    if (d == kInvalid) return std::nullopt;
    // The shifts are done in int and run past eight bits; the cast keeps the low byte, dropping
    // bits already written with the byte before.
    out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    out.push_back(static_cast<std::uint8_t>((b << 4) | (c >> 2)));
    out.push_back(static_cast<std::uint8_t>((c << 6) | d));
  }
  return out;
}

}  // namespace brenk_core::media::base64
