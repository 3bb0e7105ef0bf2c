// Escaping for the HTML renderer, and the escapes that keep literal marker characters (U+0000
// to U+0003) apart from the markers the renderer writes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/text/xml_escape.hpp"

namespace brenk_writers::html {

// Appends a string literal whole, embedded U+0000 markers included.
template <std::size_t N>
inline void append_literal(std::string& out, const char (&text)[N]) {
  out.append(text, N - 1);
}

// Appends text with "&", "<", ">" escaped, the double quote with `quotes`, the apostrophe
// (as "&#39;") with `apostrophes`, and U+0000..U+0003 protected.
void escape_into(std::string_view text, std::string& out, bool quotes, bool apostrophes);
void escape_char(bool quotes, char ch, bool apostrophes, std::string& out);

// Whether escape_into(text, out, false, false) would append text unchanged. Inline: it runs
// once per word.
inline bool needs_no_escape(std::string_view text) {
  const auto& changed = brenk_base::xml_escape::detail::kClasses<brenk_base::xml_escape::kStopMarkers>;
  for (char c : text)
    if (changed[static_cast<unsigned char>(c)]) return false;
  return true;
}
// escape_into with both flags, into a new string.
std::string escape_attr(std::string_view text);

// The escape of a literal marker character (U+0001 and a second character), else the character.
void protect_char(char ch, std::string& out);
// Text with U+0000..U+0003 protected; raw HTML passes through this.
std::string protect(std::string_view text);
void protect_into(std::string_view text, std::string& out);
// Undoes protect; returns the text itself when it holds no U+0001.
std::string restore(std::string text);
// Undoes protect on out[from..] in place.
void restore_tail(std::string& out, std::size_t from);

}  // namespace brenk_writers::html
