// The known URI scheme names (lower case).
#pragma once

#include <string_view>

namespace brenk_readers::url_schemes {

// Exact and case-sensitive: callers lower-case the scheme where they want otherwise.
bool is_scheme(std::string_view name);

}  // namespace brenk_readers::url_schemes
