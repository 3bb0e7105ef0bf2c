// The recursive descent from tokens to atom lists, shared by the readers of commands,
// environments and text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "writers/math/parse/lexer.hpp"
#include "writers/math/parse/tree.hpp"

namespace brenk_writers::math::parse {

using lexer::Token;
using lexer::TokenKind;
using lexer::TokenSpan;

// Atoms up to the end of the tokens (in_group false) or up to and including the Close that ends
// the group (in_group true).
std::optional<Atoms> parse_atoms(TokenSpan tokens, std::size_t& pos, std::size_t depth, bool in_group);

// One atom. `pending` holds digits left over from a required argument taken from a number.
std::optional<Atom> parse_atom(TokenSpan tokens, std::size_t& pos, std::size_t depth, std::string_view& pending);

// One atom with fresh pending digits, appended with a Number atom for leftover digits.
bool parse_atom_into(TokenSpan tokens, std::size_t& pos, std::size_t depth, Atoms& atoms);

// The argument of ^ or _.
std::optional<Atoms> parse_script(TokenSpan tokens, std::size_t& pos, std::size_t depth);

struct LabelArg {
  enum class Kind { Text, Absent, Malformed };
  Kind kind = Kind::Absent;
  std::string text;
};

// The argument of \label and \tag.
LabelArg read_label_arg(TokenSpan tokens, std::size_t& pos);

inline void skip_spaces(TokenSpan t, std::size_t& pos) {
  while (pos < t.size() && t[pos].is(TokenKind::Space)) ++pos;
}

}  // namespace brenk_writers::math::parse
