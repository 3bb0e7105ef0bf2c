// The output pipeline after rendering: line formation at the break markers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/options.hpp"

namespace brenk_writers::html {

// Forms the output lines from rendered text: U+0000 and U+0002 are break opportunities (U+0002
// a line feed under preserve), U+0003 a word boundary that never breaks; appends to `out`.
void reflow_into(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns, std::string& out);
std::string reflow(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns);

}  // namespace brenk_writers::html
