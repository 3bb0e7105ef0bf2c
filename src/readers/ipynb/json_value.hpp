// The notebook as one JSON value, and the small readings and writings of values that the
// notebook reader shares between cells and outputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brenk_readers::ipynb {

using Json = nlohmann::json;

// Arrays and objects may nest this deep; one more level fails the read.
inline constexpr std::size_t kMaxJsonDepth = 127;

// The whole text as one JSON value, with only white space around it. Objects hold their
// members in byte order of names, and of two members with one name the later one wins.
// Throws brenk_base::Error::json.
Json parse_json(std::string_view text);

// The member `name` of an object, or nullptr (also when `value` is no object).
const Json* member(const Json& value, std::string_view name);
Json* member(Json& value, std::string_view name);
// The member when it is a string, else nullptr.
const std::string* string_member(const Json& value, std::string_view name);
// A number of either integer kind whose value fits a signed 64-bit integer.
std::optional<std::int64_t> as_integer(const Json& value);

// A string itself, an array's string elements joined (in `storage`), anything else empty.
std::string_view value_text(const Json& value, std::string& storage);

// Compact JSON, members by name, floats in general decimal form.
void json_write(const Json& value, std::string& out);

// Attribute text: strings as they are (quoted when they would read back as a number, a
// boolean or nothing), other values as compact JSON.
std::string attribute_value(const Json& value);

}  // namespace brenk_readers::ipynb
