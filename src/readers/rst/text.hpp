// Lines and the small text functions shared by the whole reStructuredText reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/utf8.hpp"

namespace brenk_readers::rst {

// Lines are views into text that lives for the whole read (the prepared input, an included
// file, or the parser's own storage); a dedented region is a list of suffixes of such lines.
using Lines = std::vector<std::string_view>;

// The input as lines: line ends unified, U+0000 made U+FFFD, tabs expanded to 8-column stops,
// trailing white space removed. `storage` keeps the text the lines point into.
Lines preprocess(std::string_view text, std::string& storage);

bool is_ws(char32_t c);
bool is_blank(std::string_view text);
std::size_t indent_of(std::string_view text);
std::string_view dedent(std::string_view text, std::size_t n);
// The text without its first n characters (all of it when shorter).
std::string_view drop_chars(std::string_view text, std::size_t n);
std::size_t char_count(std::string_view text);
using brenk_base::utf8::trim;
using brenk_base::utf8::trim_end;
using brenk_base::utf8::trim_start;
std::string escape_uri(std::string_view text);

// Reference names.
std::string normalize_name(std::string_view text);
std::string defer_reference(std::string_view name);
inline constexpr std::string_view kDeferMarker{"\0ref\0", 5};
std::optional<std::string> indirect_referent(std::string_view text);

// The white-space separated words of a text.
std::vector<std::string> split_words(std::string_view text);

}  // namespace brenk_readers::rst
