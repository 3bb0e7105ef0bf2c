// The RTF lexer: reads tokens lazily over the input bytes, so a token costs no memory beyond
// the views it holds into the input.
#pragma once

#include <cstdint>
#include <string_view>

namespace brenk_readers::rtf {

enum class TokenKind : std::uint8_t { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Binary, Text, Space };

struct Token {
  TokenKind kind = TokenKind::End;
  bool has_param = false;
  std::int32_t param = 0;
  char32_t ch = 0;              // Text, ControlSymbol; HexByte: the byte; Text in 8-bit input: the raw byte
  bool raw_byte = false;        // Text from input that is not UTF-8: ch is a byte to decode
  std::string_view data;        // ControlWord: the name; Binary: the payload bytes
};

class Lexer {
 public:
  Lexer(std::string_view input, bool utf8) : s_(input), utf8_(utf8) {}
  Token next();
  bool at_end() const { return pos_ >= s_.size(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  bool utf8_;
};

}  // namespace brenk_readers::rtf
