// Glyphs of characters and commands, spacing, primes and n-ary operators for OMML.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "writers/math/omml/translator.hpp"

namespace brenk_writers::math::omml::glyphs {

// A text to show, with the kind by which leaf chooses the properties of its run.
struct Glyph {
  std::string text;
  LeafKind kind;
};

Glyph char_glyph(char32_t ch);
std::optional<Glyph> command_glyph(std::string_view name);
std::optional<Elements> command_nucleus(std::string_view name, const RunStyle& style);
std::string prime_marks(unsigned count);
Element colon_equals(const RunStyle& style);

struct NAry {
  char32_t ch;
  // The operators in n_ary_operator point this at string literals, so copies are cheap and nothing
  // needs freeing.
  const char* placement;
};
std::optional<NAry> n_ary_operator(const parse::Body& body);
// Pass null as next when the operator ends its sequence.
std::optional<Element> n_ary_element(const NAry& op, const Atom& atom, const Atom* next, const RunStyle& style,
                                     std::uint32_t depth);

}  // namespace brenk_writers::math::omml::glyphs
