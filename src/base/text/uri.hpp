// Percent-encoding for URIs written into markup. Every writer encodes a different set of bytes
// (those that would end or split its link syntax); the sets are named here, the encoding is one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brenk_base::uri {

// Which bytes are encoded: one flag per byte value.
using ByteSet = std::array<bool, 256>;

// The bytes in `list`, with the C0 controls (U+0000..U+001F), DEL and every byte from 0x80 up
// added where asked.
constexpr ByteSet byte_set(std::string_view list, bool controls = false, bool del = false, bool non_ascii = false) {
  ByteSet s{};
  for (char c : list) s[static_cast<unsigned char>(c)] = true;
  if (controls)
    for (int c = 0; c < 0x20; ++c) s[c] = true;
  if (del) s[0x7F] = true;
  if (non_ascii)
    for (int c = 0x80; c < 0x100; ++c) s[c] = true;
  return s;
}

// Every byte outside `keep`, for writers that encode all but a known-safe set.
constexpr ByteSet complement(const ByteSet& keep) {
  ByteSet s{};
  for (int c = 0; c < 0x100; ++c) s[c] = !keep[c];
  return s;
}

// The characters a URI may not hold as they are: white space, quotes, angle brackets and the
// characters its generic syntax leaves unsafe. A '%' stays: the text may be encoded already.
inline constexpr ByteSet kUnsafe = byte_set("\t\n\f\r \"<>[]^`{|}");
// The same, and every other control character and DEL, so that nothing in a URI can end a line
// or a request of its own.
inline constexpr ByteSet kUnsafeOrControl = byte_set("\"<>[]^`{|} ", true, true);

// "%" and the byte in two upper-case hexadecimal digits.
inline void append_percent(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char enc[3] = {'%', kHex[b >> 4], kHex[b & 15]};
  out.append(enc, 3);
}

// Appends `text` with every byte in `encode` percent-encoded.
inline void encode_into(std::string& out, std::string_view text, const ByteSet& encode) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!encode[b]) continue;
    out.append(text, run, i - run);
    append_percent(out, b);
    run = i + 1;
  }
  out.append(text, run, text.size() - run);
}

inline std::string encode(std::string_view text, const ByteSet& encode_set) {
  std::string out;
  out.reserve(text.size());
  encode_into(out, text, encode_set);
  return out;
}

}  // namespace brenk_base::uri
