// The small lookups of the math translators: Greek letters, operator names, negated relations,
// accents, spacing commands and styled alphabets. Names are taken without their backslash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "writers/math/symbols/class.hpp"
#include "writers/math/symbols/table.hpp"

namespace brenk_writers::math::symbols {

enum class Alphabet : std::uint8_t { DoubleStruck = 0, Script, Fraktur, BoldScript, BoldFraktur };

enum class NegatedKind : std::uint8_t { RelationGlyph = 0, IdentifierGlyph, DigitGlyph };

struct Glyph {
  std::string_view text;
  bool flag;  // greek: letter; named_function: limits
};

std::optional<Glyph> greek(std::string_view name);
std::optional<Glyph> named_function(std::string_view name);
bool is_limit_operator(std::string_view name);
std::optional<std::string_view> negated_relation(std::string_view name);
std::optional<std::string_view> negated_relation_typst(std::string_view name);
bool is_unnegatable(std::string_view name);
bool command_negatable(std::string_view name);
std::optional<char32_t> accent(std::string_view name);
std::optional<std::string_view> spacing(std::string_view name);
std::optional<std::string> styled_letter(Alphabet alphabet, char32_t ch);

}  // namespace brenk_writers::math::symbols
