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

// C's white space: space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// HTML's and CSS's white space: the same without the vertical tab.
constexpr bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Text with the `blank` bytes taken off both ends (is_space by default).
constexpr std::string_view trim(std::string_view s, bool (*blank)(char) = is_space) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace brenk_base::ascii
