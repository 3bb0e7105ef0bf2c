// Display width: how many terminal columns a text occupies.
//
// Every text writer measures what it pads, aligns or wraps with `measure(text, true)`; do not
// count bytes or code points yourself. Controls and combining marks take no column, East Asian
// wide and fullwidth characters and emoji take two, everything else one. Emoji presentation
// sequences (X U+FE0F), modifier sequences (base + skin tone), joiner sequences and flags
// count as one wide glyph. Printable ASCII is measured without decoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace brenk_writers::common::width {

// Width of one character: 0, 1 or 2, without looking at its neighbours.
int char_width(char32_t c);

// Width of `c` followed by the text `rest`. `leading`: `c` starts the measured text, so a
// combining mark with nothing to combine with counts 1.
int width_in_context(char32_t c, std::string_view rest, bool leading);

// Width of a UTF-8 text, saturating. Pass `leading` set; only the Markdown writer's pipe-table
// rows pass it clear.
std::size_t measure(std::string_view text, bool leading = true);

// Width character by character without sequence rules; each combining mark counts 1.
std::size_t per_character_width(std::string_view text);

}  // namespace brenk_writers::common::width
