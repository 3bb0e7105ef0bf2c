// The MathML lowering of atom lists, shared with the builders of composite structures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "writers/math/parse/tree.hpp"
#include "writers/math/symbols/class.hpp"
#include "core/container/xml.hpp"

namespace brenk_writers::math::mathml {

using parse::Atom;
using parse::Atoms;
using symbols::Class;
using Element = brenk_core::container::xml::StaticElement;
using Node = brenk_core::container::xml::StaticNode;
using Nodes = std::vector<Node>;

// The limit is inclusive: a list at exactly this depth is still lowered.
inline constexpr std::uint32_t kMaxLowerDepth = 256;  // deeper lists lower to nothing

// style_char maps each value to a set of code points and a mathvariant name; Bold can yield either
// "bold" or "bold-italic", depending on the character.
enum class MathVariant : std::uint8_t { DoubleStruck = 0, Script, Fraktur, Bold, SansSerif, Monospace, Italic, Upright };

// Gives one node per atom, except for brace atoms, whose builder may return several. The depth is
// that of the list itself, so code that descends into a nested list must pass depth + 1 or go
// through slot.
Nodes lower_seq(std::span<const Atom> atoms, bool display, std::uint32_t depth);
Nodes nucleus(const parse::Body& body, bool display, std::uint32_t depth);
Node apply_scripts(Node base, const Atoms* sub, const Atoms* sup, bool limits, bool display, std::uint32_t depth);
void apply_math_style(Node& node, MathVariant style);
Node slot(std::span<const Atom> atoms, bool display, std::uint32_t depth);
Node group(Nodes nodes);
Element mtext(std::string_view text, bool normal);

// The text is UTF-8 and may differ from the character asked for, as with the minus sign.
struct Glyph {
  std::string text;
  Class cls;
};
Glyph char_glyph(char32_t ch);
std::optional<char32_t> block_glyph(char32_t ch, char32_t upper_first, char32_t lower_first, bool digits,
                                    char32_t digit_first);

std::string_view open_glyph(parse::Delim d);
std::string_view close_glyph(parse::Delim d);

// The element holding one glyph text: "mi", "mo" or "mn".
Element leaf(const char* name, std::string_view text);

}  // namespace brenk_writers::math::mathml
