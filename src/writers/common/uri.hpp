// Recognising and escaping URIs, and telling whether a link's text is just its address.
#pragma once

#include <string>
#include <string_view>

namespace brenk_writers::common::uri {

// Tab, line feed, form feed, carriage return, space, '"', '<', '>', '[', ']', '^', '`', '{',
// '|' and '}' as "%XX"; everything else, non-ASCII included, unchanged.
std::string escape_uri(std::string_view text);
// A letter followed by letters, digits, '+', '-' and '.'.
bool is_uri_scheme(std::string_view text);
// A registered scheme name, compared without ASCII case.
bool is_known_scheme(std::string_view name);
// Only URI characters and complete "%XX" escapes; with allow_non_ascii any non-ASCII byte too.
bool is_percent_escaped_uri(std::string_view text, bool allow_non_ascii);
// A known scheme before the first ':' and a percent-escaped text.
bool is_uri(std::string_view text);
// The label equals the URL, or the percent-decoded URL as UTF-8.
bool label_matches_url(std::string_view label, std::string_view url);

}  // namespace brenk_writers::common::uri
