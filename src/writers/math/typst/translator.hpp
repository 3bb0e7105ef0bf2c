// The Typst math lowering shared by the sequence lowering and the structure renderers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "writers/math/parse/tree.hpp"

namespace brenk_writers::math::typst {

using parse::Atom;
using Text = std::optional<std::string>;

// Joins the general lowering to the renderers of single structures. lower_with turns a list of
// atoms into text and reaches nucleus_str, which picks a function from lookup, render or styled by
// the kind of body. An empty Text means that Typst cannot show the part, and callers pass that on.
Text lower_with(std::span<const Atom> atoms, bool display, bool spaced);
Text nucleus_str(const parse::Body& body, bool display);
// Takes the atoms as well as their text, because the number of atoms helps decide on brackets.
std::string wrap_script(std::span<const Atom> atoms, std::string text);
std::optional<std::string> first_label(std::span<const Atom> atoms);

bool is_single_token(std::string_view t);
bool is_atomic_script(std::string_view t);
bool is_lone_ascii_symbol(std::string_view t);
bool is_bare_tight(std::string_view t);
bool is_scripted_tight(std::string_view t);

namespace lookup {
std::optional<std::string> command_str(std::string_view name);
}  // namespace lookup

namespace render {
// Returns a plain string, so it cannot refuse a character; nucleus_str turns away #, % and &
// beforehand.
std::string char_str(char32_t ch);
Text frac_str(bool display, const parse::body::Frac& f);
Text matrix_str(bool display, std::uint8_t kind, const parse::Rows& rows);
Text delimited_matrix_str(bool display, std::string_view delim, const parse::Rows& rows);
Text grid_str(bool display, parse::ArrayKind kind, const parse::Rows& rows);
Text delimited_str(bool display, const parse::body::Delimited& d);
// Receives the atom besides the brace, since lower_atom adds no scripts after this call.
Text brace_str(bool display, const parse::body::Brace& b, const Atom& atom);
Text stack_str(bool display, const parse::body::Stack& s);
Text ext_arrow_str(bool display, const parse::body::ExtensibleArrow& a);
Text negated_str(std::string_view target);
Text mod_str(bool display, const parse::body::Mod& m);
Text middle_str(const parse::body::Middle& m);
Text big_delim_str(bool display, const parse::body::BigDelim& b);
}  // namespace render

namespace styled {
Text styled_str(bool display, const parse::body::Styled& s);
Text accent_str(bool display, const parse::body::Accent& a);
Text text_str(bool display, const parse::body::Text& t);
}  // namespace styled

}  // namespace brenk_writers::math::typst
