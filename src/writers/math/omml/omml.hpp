// TeX math as the text of one Office Math element (OMML, "m:" prefix, no namespace
// declaration), for the DOCX writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenk_writers::math::omml {

// None when the formula does not parse or holds something OMML cannot show.
std::optional<std::string> to_omml(std::string_view tex, bool display);

}  // namespace brenk_writers::math::omml
