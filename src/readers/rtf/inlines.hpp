// Inline assembly: flat lists of formatted atoms to nested inlines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::rtf {

struct CharStyle {
  bool bold = false, italic = false, underline = false, strikeout = false, superscript = false,
       subscript = false, small_caps = false, all_caps = false, hidden = false, monospace = false;
  bool same_wrappers(const CharStyle& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && strikeout == o.strikeout &&
           superscript == o.superscript && subscript == o.subscript && small_caps == o.small_caps;
  }
  bool operator==(const CharStyle&) const = default;
  bool any_wrapper() const {
    return bold || italic || underline || strikeout || superscript || subscript || small_caps;
  }
};

struct Atom {
  enum class Kind : std::uint8_t { Text, Space, LineBreak, Node };
  Kind kind = Kind::Text;
  CharStyle style;
  std::string text;
  brenk_ast::ast::Inline node;
};

// Flat atoms to inlines: monospace runs become Code, flags become nested wrappers in the order
// Strong > Emph > Strikeout > Subscript > Superscript > SmallCaps > Underline.
brenk_ast::ast::Inlines build_inlines(std::vector<Atom> atoms);

// The text of a code block when every atom is plain monospace text.
std::optional<std::string> mono_code_block(const std::vector<Atom>& atoms);

// A heading's inlines without one enclosing Emph or Strong (repeatedly).
brenk_ast::ast::Inlines strip_heading_emphasis(brenk_ast::ast::Inlines inlines);

// A field result with links placed inside the formatting.
brenk_ast::ast::Inlines linkify(const brenk_ast::ast::Target& target, brenk_ast::ast::Inlines inlines);

}  // namespace brenk_readers::rtf
