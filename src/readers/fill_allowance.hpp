// How many empty cells padding table rows to a column count may add in one document: rows of
// an ordinary table are filled up; past the allowance a row keeps only the cells it holds, so a
// few long rows among many short ones cannot multiply the document.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace brenk_readers::fill_allowance {

inline std::uint64_t fill_allowance_for(std::uint64_t input_length) {
  constexpr std::uint64_t kFloor = std::uint64_t{1} << 16;
  constexpr std::uint64_t kPerInputByte = 4;
  if (input_length > std::numeric_limits<std::uint64_t>::max() / kPerInputByte)
    return std::numeric_limits<std::uint64_t>::max();
  return std::max(kFloor, kPerInputByte * input_length);
}

// Takes n from the allowance when it holds that many; false (and nothing taken) otherwise.
inline bool take(std::uint64_t& allowance, std::uint64_t n) {
  if (n > allowance) return false;
  allowance -= n;
  return true;
}

}  // namespace brenk_readers::fill_allowance
