// Typst strings, labels and dimensions for the Typst writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenk_writers::typst::detail {

// The text with a backslash before every double quote and backslash, for a Typst string.
std::string escape_string(std::string_view s);

// "<id>" for identifiers of label characters; any other identifier, its runs of white space
// made single spaces, as a label call whose string cannot run as code.
std::string label(std::string_view id);

// Whether the identifier is not empty and made of ASCII letters, digits, "-", ".", ":", "_".
bool all_label_chars(std::string_view id);

// Where a word that begins an output line takes a backslash so that it opens no list, heading
// or numbered item: before a leading "+", "-", "/" or "=", or before the full stop that follows
// leading digits ("1." would number an item). npos when it needs none.
std::size_t line_start_escape(std::string_view word);

// A decimal number without trailing zeros after its point (and without a bare point).
std::string trim_decimals(std::string number);

// A width or height as Typst code: only a number with a Typst unit, or pixels as inches;
// anything else is dropped (empty), so no attribute value runs as code.
std::string dimension(std::string_view value);

}  // namespace brenk_writers::typst::detail
