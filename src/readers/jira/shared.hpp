// Character-sequence routines of the Jira reader; texts are sequences of code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "readers/dokuwiki/helpers.hpp"

namespace brenk_readers::jira::shared {

using brenk_readers::dokuwiki::helpers::matches_at;

// Tab, line feed and space; no other white space counts in Jira markup.
inline bool is_space(char32_t c) { return c == '\t' || c == '\n' || c == ' '; }

// The first index at or after `from` where the token stands exactly.
std::optional<std::size_t> find_token(std::u32string_view chars, std::size_t from, std::u32string_view token);

// The characters from start up to end as UTF-8; end is clamped to the text, and an end before
// start gives nothing.
std::string slice_to_string(std::u32string_view chars, std::size_t start, std::size_t end);

// "{code}", "{noformat}", "{quote}" or "{panel}" at the index.
bool bare_block_macro_at(std::u32string_view chars, std::size_t index);

// The text without its leading Jira spaces.
std::u32string_view trim_leading_spaces(std::u32string_view text);

}  // namespace brenk_readers::jira::shared
