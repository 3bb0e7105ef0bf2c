// Tab expansion with one column count over the whole text (callers split lines themselves).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenk_readers::tabs {

// tab_stop must be at least 1.
std::string expand_tabs(std::string_view text, std::size_t tab_stop);

}  // namespace brenk_readers::tabs
