// Data files read by `read`, `json`, `yaml`, `toml`, `csv` and `xml`, turned into values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst::data {

std::optional<Value> load(const std::string& function, std::string_view text);
Value toml_value(std::string_view text);
std::vector<std::string> split_items(std::string_view text);
Value scalar(std::string_view text);
std::string unquote(std::string_view text);
void sort_tables(std::vector<std::pair<std::string, Value>>& entries);

}  // namespace brenk_readers::typst::data
