// Conversion between UTF-8 and the fixed-width code unit arrays that a host language keeps its
// strings in (one, two or four bytes per code point), sixteen bytes at a time over ASCII.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brenk::utf_codec {

inline constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Encodes n code points of the given width as UTF-8 at out, which has room for n bytes per byte
// of width, at most 3 (width 2) or 4 (width 4) per code point. Returns the bytes written, or
// kFailed when a code point is a surrogate (or above U+10FFFF).
std::size_t encode_latin1(const std::uint8_t* in, std::size_t n, char* out);
std::size_t encode_ucs2(const std::uint16_t* in, std::size_t n, char* out);
std::size_t encode_ucs4(const std::uint32_t* in, std::size_t n, char* out);

// Copies the ASCII bytes at the start of in to out; returns how many there were (n when all).
std::size_t copy_ascii(const char* in, std::size_t n, char* out);

// Whether any byte of in is 0xF0 or above: the lead byte of a code point beyond U+FFFF, which a
// host string keeps four bytes wide.
bool has_four_byte_lead(const char* in, std::size_t n);

// What a decoder needs to know before it makes room: whether the bytes are strict UTF-8 (no
// overlong forms, surrogates or code points above U+10FFFF), how many code points they hold and
// the largest of them.
struct Scan {
  bool valid = true;
  std::size_t count = 0;
  std::uint32_t max = 0;
};
Scan scan(const char* in, std::size_t n);

// Decodes valid UTF-8 (as scan found it) into code units of one, two or four bytes, each wide
// enough for the largest code point.
void decode_latin1(const char* in, std::size_t n, std::uint8_t* out);
void decode_ucs2(const char* in, std::size_t n, std::uint16_t* out);
void decode_ucs4(const char* in, std::size_t n, std::uint32_t* out);

}  // namespace brenk::utf_codec
