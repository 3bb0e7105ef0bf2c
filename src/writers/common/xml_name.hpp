// Identifiers and URIs as XML consumers accept them: ids that are XML names (without colons),
// and URIs without the characters a URI may not hold.
#pragma once

#include <string>
#include <string_view>

namespace brenk_writers::common::xml_name {

// Whether the text is a non-empty XML name without colons (what an ID attribute must hold).
bool is_name(std::string_view text);
// Whether the character may start, or stand inside, such a name.
bool is_name_start(char32_t c);
bool is_name_char(char32_t c);

// The identifier as such a name: unchanged when it is one (and when it is empty); otherwise every
// character a name may not hold becomes "_", and "id_" goes in front when the first character may
// not start a name. Applied to an id and to every reference to it, so the two still meet.
std::string to_name(std::string_view id);

// The URI with what a URI may not hold percent-encoded: blanks, controls, '"', '<', '>', '\',
// '^', '`', '{', '|', '}', '[' and ']' outside the authority, every '#' after the first, a '%'
// that starts no "%XX", and (with `non_ascii`) every byte outside ASCII. A valid URI comes back
// byte for byte.
std::string encode_uri(std::string_view uri, bool non_ascii);

}  // namespace brenk_writers::common::xml_name
