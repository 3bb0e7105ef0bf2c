// Code-cell outputs of a notebook, and the payload and text helpers they share with cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "core/media/media_bag.hpp"
#include "readers/ipynb/json_value.hpp"

namespace brenk_readers::ipynb {

// The text of a value (as value_text), moved out of the value when it is a string: each
// payload and source is used once, so a large notebook is not held twice.
std::string take_text(Json& value);

// The bytes of a data-bundle member: SVG as its text, anything else base64-decoded, or the
// text itself when it is not base64. The value is emptied.
std::vector<std::uint8_t> decode_payload(std::string_view mime, Json& value);

// The text without terminal escape sequences.
std::string strip_ansi(std::string text);

// The block of one output, or nothing for an output of unknown type.
std::optional<brenk_ast::ast::Block> output_block(Json& output, brenk_core::media::MediaBag& media);

}  // namespace brenk_readers::ipynb
