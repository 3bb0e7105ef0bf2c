// The commands with arguments: fractions, roots, sized delimiters, stacks, arrows, negation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "writers/math/parse/atoms.hpp"

namespace brenk_writers::math::parse::commands {

bool is_accent_command(std::string_view name);
bool is_styled_command(std::string_view name);
std::optional<std::uint8_t> binom_kind(std::string_view name);
// The size in hundredths of an em of \big and its kin, or 0.
std::uint16_t big_size(std::string_view name);

std::optional<Atoms> parse_required_group(TokenSpan tokens, std::size_t& pos, std::size_t depth, std::string_view& pending);
std::optional<Atoms> parse_optional_bracket(TokenSpan tokens, std::size_t& pos, std::size_t depth);
std::optional<Atom> parse_big_delim(std::uint16_t size, TokenSpan tokens, std::size_t& pos);
std::optional<Atom> parse_genfrac(TokenSpan tokens, std::size_t& pos, std::size_t depth, std::string_view& pending);
std::optional<Atom> parse_extensible_arrow(std::string_view name, TokenSpan tokens, std::size_t& pos,
                                           std::size_t depth, std::string_view& pending);

// The commands of this family read by parse_atom after the command token; nullopt in `handled`
// leaves the name to the caller.
std::optional<Atom> parse_command(std::string_view name, TokenSpan tokens, std::size_t& pos,
                                  std::size_t depth, std::string_view& pending, bool& handled);

}  // namespace brenk_writers::math::parse::commands
