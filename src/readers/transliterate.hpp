// Folds of accented Latin letters to ASCII, for identifiers: ASCII is kept, a listed letter
// becomes its lower-case base letter, anything else is dropped.
#pragma once

#include <string>
#include <string_view>

namespace brenk_readers::transliterate {

std::string fold_to_ascii(std::string_view text);
std::string rst_asciify(std::string_view text);
std::string docx_asciify(std::string_view text);
std::string transliterate_ascii(std::string_view text);

}  // namespace brenk_readers::transliterate
