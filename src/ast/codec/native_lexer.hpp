// The native reader's lexer: the whole text to tokens, string escapes decoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenk_ast::codec::native {

struct Token {
  enum class Kind : std::uint8_t {
    LParen, RParen, LBracket, RBracket, LBrace, RBrace, Comma, Equals, Ident, Str, Num
  };
  Kind kind;
  std::string text;  // Ident, Str (decoded) and Num (as written)
};

// The form shown in messages: `Comma`, `Ident("Para")`, `Str("a\n")`.
std::string debug_form(const Token& t);
std::string_view kind_name(Token::Kind k);

// Throws the I/O error (invalid data) on the first fault.
std::vector<Token> tokenize(std::string_view input);

// The invalid-data failure every stage of the native reader reports.
[[noreturn]] void fail(std::string_view message);

}  // namespace brenk_ast::codec::native
