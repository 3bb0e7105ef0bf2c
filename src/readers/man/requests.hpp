// Logical lines, control lines and request arguments of roff.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenk_readers::man::requests {

// The input cut into lines, with continued lines (an odd run of final backslashes) joined.
std::vector<std::string> logical_lines(std::string_view text);

struct Control {
  std::string_view name;
  std::string_view rest;
};

bool is_control(std::string_view line);
bool is_comment(std::string_view line);
// Name and rest of a control line; none for a text line.
std::optional<Control> control_parts(std::string_view line);

std::vector<std::string> split_args(std::string_view text);
std::string join_args(std::string_view text);  // split_args joined with single spaces
std::pair<std::string_view, std::string_view> split_condition(std::string_view text);
std::string reduce_copy_mode(std::string_view text);
// The text before its first comment escape (a backslash and a double quote).
std::string_view strip_comment(std::string_view text);

// The size substitute_macro_args gives, computed without building it.
std::size_t substituted_size(std::string_view text, const std::vector<std::string>& args);
std::string substitute_macro_args(std::string_view text, const std::vector<std::string>& args);

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace brenk_readers::man::requests
