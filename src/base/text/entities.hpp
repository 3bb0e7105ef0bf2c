// HTML character references: the HTML5 named references and numeric ones.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace brenk_base::entities {

// The replacement text of a named reference; name without "&" and ";". Case-sensitive.
std::optional<std::string_view> lookup_named(std::string_view name);
// The same, only for the legacy names that HTML accepts without a ";" (such as "amp", "copy").
std::optional<std::string_view> lookup_legacy(std::string_view name);

// A reference starting at chars[amp] == '&'. Name or digits only below `limit`; the ";" may
// stand at `limit`. Returns the replacement and the index just after ";".
std::optional<std::pair<std::string, std::size_t>> read_reference(std::span<const char32_t> chars,
                                                                   std::size_t amp,
                                                                   std::size_t limit,
                                                                   bool allow_hex);

// Every character reference in `s` decoded the way HTML reads text: numeric ones with or
// without ";", the HTML5 names with ";", the legacy names also without it. In attribute values
// a legacy name without ";" stays literal when "=" follows it.
std::string decode_html(std::string_view s, bool in_attribute);

// What a reference to U+0000 gives: U+FFFD, since a NUL would end the text for many consumers;
// or the NUL itself, for text that never leaves the program as a string of its own (the
// highlighter's syntax definitions, whose patterns may name it).
enum class ZeroReference { Replacement, Nul };

// References as XML reads them in text and attribute values: the five predefined names and
// numeric references, ";" required; a numeric reference naming no character stays as written.
std::string decode_xml(std::string_view text, ZeroReference zero = ZeroReference::Replacement);
// The same decoding over `size` bytes at `data`, written over them (a decoded reference is never
// longer than the reference); the decoded length.
std::size_t decode_xml_in_place(char* data,
                                std::size_t size,
                                ZeroReference zero = ZeroReference::Replacement);

// What a numeric reference naming no character (a surrogate, past U+10FFFF) gives: the
// reference stays as written (XML), or it reads as U+FFFD (HTML).
enum class NoCharacter { Literal, Replacement };
// The body of a numeric reference between "&" and ";" ("#65", "#x41", "#X41", a "+" allowed
// before the digits) appended decoded to `out`; false, appending nothing, when the body is no
// such reference, its number needs more than 32 bits, or it names no character and `no_char` is
// Literal.
bool decode_numeric_body(std::string_view body,
                         NoCharacter no_char,
                         std::string& out,
                         ZeroReference zero = ZeroReference::Replacement);

}  // namespace brenk_base::entities
