// Tokens of a TeX formula and the expansion of the macros it defines for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brenk_writers::math::parse::lexer {

enum class TokenKind : std::uint8_t { Command, Char, Number, Subscript, Superscript, Open, Close, Space };

// Names and digits are views into the formula's source, which outlives its tokens.
struct Token {
  TokenKind kind = TokenKind::Char;
  char32_t ch = 0;        // Char
  std::string_view text;  // Command name (without backslash) or Number digits

  bool is(TokenKind k) const { return kind == k; }
  bool is_char(char32_t c) const { return kind == TokenKind::Char && ch == c; }
  bool is_command(std::string_view n) const { return kind == TokenKind::Command && text == n; }
};

using Tokens = std::vector<Token>;
using TokenSpan = std::span<const Token>;

inline constexpr std::size_t kMaxExpansions = 4096;        // self-using macros stop here
inline constexpr std::size_t kMaxPassStart = 65536;        // no further pass on a longer list
inline constexpr std::size_t kMaxListTokens = std::size_t{1} << 18;    // tokens one list may hold
inline constexpr std::size_t kMaxCopiedTokens = std::size_t{1} << 25;  // tokens written over all passes

Tokens tokenize(std::string_view tex);

// A braced group starting at pos, without its outer braces; pos moves past its Close.
std::optional<Tokens> read_group(TokenSpan tokens, std::size_t& pos);

Tokens expand_macros(Tokens tokens);

}  // namespace brenk_writers::math::parse::lexer
