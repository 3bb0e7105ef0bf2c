// Braced groups read as text: text commands, \operatorname and the names other readers need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "writers/math/parse/atoms.hpp"

namespace brenk_writers::math::parse::text {

bool is_text_command(std::string_view name);
bool is_text_accent_command(std::string_view name);

// One braced group. Text mode (raw false) keeps blanks, converts quotes and dashes and admits
// nested groups and embedded formulas, each one level deeper than `depth`; raw mode drops
// blanks and admits only a few commands.
std::optional<std::vector<TextPiece>> parse_verbatim_group(TokenSpan tokens, std::size_t& pos, bool raw,
                                                           std::size_t depth);

std::string finish_text_run(std::string text, bool raw);
std::string text_pieces_to_string(const std::vector<TextPiece>& pieces);

// The letter composed with a text accent (by its command name), or nullopt.
std::optional<std::string_view> accented_letter(std::string_view command, char32_t letter);

}  // namespace brenk_writers::math::parse::text
