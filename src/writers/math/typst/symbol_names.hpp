// The Typst text of each TeX symbol command (generated table).
#pragma once

#include <optional>
#include <string_view>

namespace brenk_writers::math::typst::lookup {

// The Typst text of a symbol command (a Typst symbol name, an escape, or the command's glyph
// where Typst has no name for it), or none for a name that is not a symbol command.
std::optional<std::string_view> symbol_name(std::string_view command);

}  // namespace brenk_writers::math::typst::lookup
