// The reader-toolkit services the inline parser uses, behind one small door so the parser does
// not depend on where each table lives.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brenk_readers::commonmark::inlines::toolkit {

std::optional<std::string_view> named_entity(std::string_view name);
std::optional<std::string_view> emoji(std::string_view name);

}  // namespace brenk_readers::commonmark::inlines::toolkit
