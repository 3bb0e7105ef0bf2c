// Text functions of tabular bodies and key-value options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::latex::tables {

enum class Rule : std::uint8_t { None, Counted, Uncounted };

std::vector<brenk_ast::ast::Alignment> parse_column_spec(std::string_view spec);
// The end of a rule command at pos (pos itself when there is none) and its kind.
std::pair<std::size_t, Rule> rule_command_at(std::string_view text, std::size_t pos);
// Comments removed before the lines of a body are joined: a "%" after an even number of
// backslashes, to the end of its line.
std::string strip_comments(std::string_view text);

std::vector<std::string> split_top_level(std::string_view text, char separator);
// The content of the brace group at pos (after spaces) and the position after its partner.
std::optional<std::pair<std::string, std::size_t>> read_brace_group(std::string_view text,
                                                                    std::size_t pos);
std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text);
// width and height of \includegraphics options, fractions of the text width as percentages.
std::vector<std::pair<std::string, std::string>> image_attributes(std::string_view options);

}  // namespace brenk_readers::latex::tables
