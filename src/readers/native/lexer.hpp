// The native reader's lexer: the whole text to tokens, string escapes decoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace brenk_readers::native {

struct Token {
  enum class Kind : std::uint8_t {
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma, Equals, Ident, Str, Num
  };
  Kind kind;
  std::string text;  // Ident, Str (decoded) and Num (as written)
  std::size_t offset = 0;  // where it starts in the input
};

// The form shown in messages: `Comma`, `Ident("Para")`, `Str("a\n")`.
std::string debug_form(const Token& t);
std::string_view kind_name(Token::Kind k);

// Throws the parse error, with the position of the token that failed, on the first fault.
std::vector<Token> tokenize(std::string_view input);

// What every stage of the native reader raises on the first fault; the stage that knows the
// position turns it into the parse error.
struct Fault {
  std::string message;
};
[[noreturn]] void fail(std::string_view message);

// The parse error for a fault at byte `offset` of `input`: the message, then the line and column.
brenk_base::Error parse_error(std::string_view input, std::size_t offset, std::string_view message);

}  // namespace brenk_readers::native
