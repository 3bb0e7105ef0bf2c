// Internals of the template engine shared by its files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "template/engine/node.hpp"
#include "base/unicode/utf8.hpp"

namespace brenk_template::detail {

using namespace brenk_template::node;  // NOLINT: the engine's own node types

// ---- Text as Unicode characters ---------------------------------------------------------------

// The Unicode White_Space property.
bool is_white_space(char32_t c);
std::string_view trim_white(std::string_view s);
std::string_view trim_white_start(std::string_view s);

// ---- Tokens -----------------------------------------------------------------------------------

struct TextTok { std::string text; };
struct VarTok { Expr expr; };
struct PartialTok {
  std::string name;
  std::optional<Expr> expr;
  std::optional<std::string> separator;
};
struct IfTok { Expr expr; };
struct ElseIfTok { Expr expr; };
struct ElseTok {};
struct EndIfTok {};
struct ForTok { Expr expr; };
struct SepTok {};
struct EndForTok {};

using Token = std::variant<TextTok, VarTok, PartialTok, IfTok, ElseIfTok, ElseTok, EndIfTok,
                           ForTok, SepTok, EndForTok>;

// Thrown inside the engine and turned into a Result at its public entries.
struct Failure {
  TemplateError error;
};
[[noreturn]] void fail(std::string message);

// Counts n units of work (output bytes, loop rounds, nodes visited) against the output budget
// running on this thread, and stops the render with the budget error once it is spent. Without
// a running budget it does nothing.
void spend(std::size_t n);

std::vector<Token> lex(std::string_view text);
Expr parse_expr(std::string_view text);
struct PartialParts {
  std::string name;
  std::optional<std::string> separator;
};
PartialParts partial_parts(std::string_view text);
// Removes the rest of the line after control directives that end their line. The line feed
// after a partial call is kept: a partial loses its own final line feed, so the two together
// give exactly one.
void trim_standalone(std::vector<Token>& tokens);
bool forward_blank(const std::vector<Token>& tokens, std::size_t i);

// ---- Pipes ------------------------------------------------------------------------------------

Value apply_pipe(const Value& value, const Pipe& pipe);
// An optional "-" and ASCII digits within the signed 64-bit range.
std::optional<long long> as_int(std::string_view text);

}  // namespace brenk_template::detail
