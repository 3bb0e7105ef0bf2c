// The OMML lowering of atom lists, shared with the glyphs, structures and wrappers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "writers/math/parse/tree.hpp"
#include "core/container/xml.hpp"

namespace brenk_writers::math::omml {

using parse::Atom;
using parse::Atoms;
using Element = brenk_core::container::xml::StaticElement;
using Elements = std::vector<Element>;
using Node = brenk_core::container::xml::StaticNode;

inline constexpr std::uint32_t kMaxLowerDepth = 256;  // deeper lists fail the formula

// On and Off are fixed choices; ByKind is the default, and commands that only add bold, such as
// bm, keep it.
enum class ItalicMode : std::uint8_t { Off = 0, On, ByKind };
enum class LeafKind : std::uint8_t { Letter = 0, Numeral, Upright };

// Passed down by const reference: a styling command builds a new value instead of changing the one
// it got. The default value is plain math with no command applied.
struct RunStyle {
  // Not owned. The values set in wrappers.cpp are string literals, which live as long as the
  // program; null means no script was chosen.
  const char* script = nullptr;  // the "m:scr" value
  ItalicMode italic = ItalicMode::ByKind;
  bool styled = false;
  // Set by the text commands; mathrel and the other class commands carry it over from the current
  // style.
  bool normal = false;
  bool bold = false;
};

// No value means failure, which differs from an empty list, so test the optional before using the
// elements.
std::optional<Elements> lower_seq(std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth, bool display);
std::optional<Elements> lower_atom(const Atom& atom, const RunStyle& style, std::uint32_t depth, bool display);
std::optional<Elements> nucleus(const parse::Body& body, const RunStyle& style, std::uint32_t depth);
std::optional<Elements> script_slot(std::span<const Atom> atoms, const RunStyle& style, std::uint32_t depth);

Element run(std::string_view text, std::optional<Element> props);
Element leaf(std::string_view text, LeafKind kind, const RunStyle& style);
Element upright_props();
Element wrap(const char* name, Elements elements);
Element flag(const char* name);
Element val(const char* name, std::string_view value);  // an element with one "m:val"
Elements non_empty(Elements elements);
Element zero_width_run();
Element upright_run(std::string_view text);

}  // namespace brenk_writers::math::omml
