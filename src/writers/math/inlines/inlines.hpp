// The inline translator of math trees and its glyph styling.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ast/ast.hpp"
#include "writers/math/parse/tree.hpp"
#include "writers/math/symbols/symbols.hpp"

namespace brenk_writers::math::inlines {

using brenk_ast::ast::Inline;
using brenk_ast::ast::Inlines;
using parse::Atom;
using parse::Body;
using symbols::Alphabet;
using symbols::Class;
using symbols::NegatedKind;

enum class InlineStyle : std::uint8_t {
  Normal = 0, Bold, Italic, BoldItalic, Upright, Monospace, Mapped, BoldMapped,
};

// The rendering of one nucleus.
struct Rendered {
  // A Rendered built from inlines alone is ordinary, without limits and not an operator name.
  Inlines inlines;
  bool limits = false;
  Class cls = Class::Ordinary;
  bool operator_name = false;
};

// Glyph classification.
std::optional<Class> glyph_class(char32_t ch);
// How one character is shown. The text may differ from the character itself, as "-" becomes
// U+2212. Unlike Rendered, class and limits have no defaults, so each value must be created with
// all three fields.
struct CharGlyph {
  std::string text;
  Class cls;
  bool limits;
};
// Gives a result for any character, falling back to the ordinary class, whereas glyph_class
// reports an unknown one as empty.
CharGlyph char_glyph(char32_t ch);
// The text is the glyph to show, not the name that was looked up.
struct NegatedBase {
  NegatedKind kind;
  std::string text;
};
// The target is a single character or a symbol name; the result is empty when it is neither digit,
// letter, delimiter nor relation.
std::optional<NegatedBase> negated_base(std::string_view target);
bool is_alphabetic(char32_t ch);  // ASCII letters and the Unicode Alphabetic property

// Glyph styling.
std::optional<Rendered> render_char(char32_t ch, InlineStyle style, Alphabet alphabet);
std::optional<Inlines> style_glyph(char32_t ch, InlineStyle style, Alphabet alphabet);
Inlines style_single_glyph(std::string_view glyph, bool letter, InlineStyle style, Alphabet alphabet);
std::string substitute_char(char32_t ch, Alphabet alphabet);
std::string substitute_run(std::string_view text, Alphabet alphabet);
Inline italic(std::string text);
std::optional<Inlines> append_combining(Inlines inlines, char32_t mark);
Inlines strip_italic(Inlines inlines);
Inlines flatten_emph(Inlines inlines);

// The translator.
std::optional<Inlines> lower_styled(std::span<const Atom> atoms, InlineStyle style, Alphabet alphabet);
std::optional<Rendered> render_nucleus(const Body& body, InlineStyle style, Alphabet alphabet);
std::optional<Rendered> styled(std::span<const Atom> atoms, InlineStyle style, Alphabet alphabet);
std::optional<Rendered> math_class_wrapper(std::span<const Atom> atoms, Class cls);
std::optional<Inlines> upright_inner(std::span<const Atom> atoms);
Inlines merge_adjacent_str(Inlines inlines);

}  // namespace brenk_writers::math::inlines
