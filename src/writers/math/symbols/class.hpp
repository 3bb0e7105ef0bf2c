// The spacing class of a math symbol.
#pragma once

#include <cstdint>

namespace brenk_writers::math::symbols {

enum class Class : std::uint8_t {
  Ordinary = 0, Binary, Relation, Opening, Closing, Punctuation, LargeOperator,
};

}  // namespace brenk_writers::math::symbols
