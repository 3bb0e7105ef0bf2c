// Show rules: selectors and the spans they pick out of text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst::show {

bool block_selected(const Value& selector, const ast::Block& block);
std::optional<Value> inline_selected(const Value& selector, const ast::Inline& inl);
std::vector<std::pair<std::size_t, std::size_t>> literal_spans(std::string_view text, std::string_view needle);
std::vector<std::pair<std::size_t, std::size_t>> pattern_spans(const std::string& regex, std::string_view text);

}  // namespace brenk_readers::typst::show
