// The UTF-8 module: checking input once at the gate, decoding and appending code points.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_core::utf8 {

// nullopt when `bytes` is valid UTF-8; otherwise the position report
// ("invalid utf-8 sequence of N bytes from index I" or "incomplete utf-8 byte sequence from index I").
std::optional<std::string> validate(std::string_view bytes);

// Decodes the code point at `pos` of valid UTF-8 and advances `pos` past it. Invalid bytes decode
// as U+FFFD one byte at a time.
char32_t decode(std::string_view s, std::size_t& pos);

// Appends the UTF-8 encoding of `c` (U+FFFD for values that are not scalar values).
void append(std::string& out, char32_t c);

// Number of code points in valid UTF-8.
std::size_t count(std::string_view s);

}  // namespace brenk_core::utf8
