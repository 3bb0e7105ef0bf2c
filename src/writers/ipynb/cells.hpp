// Pieces of the notebook writer shared by its cell and output builders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/media/media_bag.hpp"
#include "writers/ipynb/json.hpp"

namespace brenk_writers::ipynb {

// The "source" array: one string per line, each with its line feed.
Json source_lines(std::string_view text);
// Metadata members from key-value attributes, sorted by key; each key once (the last value).
Json attribute_metadata(const std::vector<std::pair<brenk_ast::ast::Text, brenk_ast::ast::Text>>& pairs,
                        std::string_view excluded);
// A signed 64-bit decimal execution count; none for no value, a bad one or a negative one.
std::optional<long long> execution_count(const brenk_ast::ast::Attr& attr);
// The MIME type of a raw format name.
std::string format_to_mime(std::string_view format);
// The MIME type and data value of one media item; throws Unrepresentable.
std::pair<std::string, Json> image_entry(std::string_view path, const brenk_core::media::MediaBag& bag);
// One output object from an output Div.
Json output_object(const brenk_ast::ast::Div& div, const brenk_core::media::MediaBag& bag);

}  // namespace brenk_writers::ipynb
