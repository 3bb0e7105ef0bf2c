// Data files read by `read`, `json`, `yaml`, `toml`, `csv` and `xml`, turned into values.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/typst/value.hpp"
#include "readers/xml/xml.hpp"
#include "readers/yaml/yaml.hpp"

namespace brenk_readers::typst::data {

// Arrays and dictionaries may nest this deep; a file holding anything deeper reads as none.
inline constexpr std::size_t kMaxDataDepth = 512;
// The nesting limit handed to the tolerant XML tree.
inline constexpr std::size_t kXmlNesting = 256;

// The value of a data file in the named format; nothing for an unknown name, malformed JSON or
// YAML, or data nested deeper than kMaxDataDepth.
std::optional<Value> load(const std::string& function, std::string_view text);

// The whole text as one JSON value (only white space around it); objects ordered by key, a
// repeated key keeping its last value; nothing when malformed or too deep.
std::optional<Value> parse_json(std::string_view text);

// A parsed YAML value; nothing when it nests too deep.
std::optional<Value> from_yaml(const brenk_readers::yaml::Yaml& yaml);

// The top-level nodes of an XML tree (elements and texts) as values.
std::vector<Value> children(std::span<const brenk_readers::xml::Node> nodes);

// The line-based TOML reader: always a dictionary; none only when it nests too deep.
Value toml(std::string_view text);
Value toml_value(std::string_view text);
std::vector<std::string> split_items(std::string_view text);
Value scalar(std::string_view text);
std::string unquote(std::string_view text);
void sort_tables(std::vector<std::pair<std::string, Value>>& entries);

// A stable sort of dictionary entries by the bytes of their keys (one level).
void sort_by_key(std::vector<std::pair<std::string, Value>>& entries);

}  // namespace brenk_readers::typst::data
