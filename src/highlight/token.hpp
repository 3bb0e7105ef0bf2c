// Tokens of highlighted code and the 31 token kinds with their names, CSS classes and macros.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_highlight::token {

enum class TokenKind : std::uint8_t {
  Normal,
  Keyword,
  DataType,
  DecVal,
  BaseN,
  Float,
  Constant,
  Char,
  SpecialChar,
  String,
  VerbatimString,
  SpecialString,
  Import,
  Comment,
  Documentation,
  Annotation,
  CommentVar,
  Function,
  Variable,
  ControlFlow,
  Operator,
  BuiltIn,
  Extension,
  Preprocessor,
  Attribute,
  RegionMarker,
  Information,
  Warning,
  Alert,
  Error,
  Other,
};

inline constexpr std::size_t kTokenKindCount = 31;

// The kind a definition's default-style name ("dsKeyword", ...) stands for; Normal otherwise.
TokenKind from_default_style(std::string_view name);

// "Keyword", "DataType", ...: the key of a theme's text styles.
std::string_view kind_name(TokenKind kind);

// The two-letter class of HTML output; empty for Normal.
std::string_view css_class(TokenKind kind);

// The LaTeX macro name without backslash: the kind name followed by "Tok".
std::string latex_macro(TokenKind kind);

// Every kind in value order.
const std::array<TokenKind, kTokenKindCount>& all_kinds();

struct Token {
  TokenKind kind = TokenKind::Normal;
  std::string text;
  bool operator==(const Token&) const = default;
};

// A token as a piece of the code it was found in: valid while that code is.
struct TokenView {
  TokenKind kind = TokenKind::Normal;
  std::string_view text;
};

}  // namespace brenk_highlight::token
