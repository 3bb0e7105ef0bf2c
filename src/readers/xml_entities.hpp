// References in XML text and attribute values: the five predefined names and numeric
// references, ";" required.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenk_readers::xml_entities {

std::string decode_entities(std::string_view text);
// The same decoding over `size` bytes at `data`, written over them (a decoded reference is never
// longer than the reference); the decoded length.
std::size_t decode_entities_in_place(char* data, std::size_t size);

}  // namespace brenk_readers::xml_entities
