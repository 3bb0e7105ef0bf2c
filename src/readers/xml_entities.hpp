// References in XML text and attribute values: the five predefined names and numeric
// references, ";" required.
#pragma once

#include <string>
#include <string_view>

namespace brenk_readers::xml_entities {

std::string decode_entities(std::string_view text);

}  // namespace brenk_readers::xml_entities
