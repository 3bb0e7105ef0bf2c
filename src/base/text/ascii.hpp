// ASCII helpers for markup syntax: case mapping that leaves every other byte (and so every UTF-8
// sequence) as it is.
#pragma once

#include <string>
#include <string_view>

namespace brenk_base::ascii {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace brenk_base::ascii
