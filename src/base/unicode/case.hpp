// Case mapping of single characters: the full Unicode mapping, one character at a time (no
// context rules such as final sigma).
#pragma once

#include <string>
#include <string_view>

namespace brenk_base::unicode {

// Appends the full lower-case mapping of `c` (which may be several characters) as UTF-8.
void append_lower(std::string& out, char32_t c);

// Appends the full upper-case mapping of `c` (which may be several characters, "ß" gives "SS").
void append_upper(std::string& out, char32_t c);

// Calls emit(char32_t) for each character of the lower-case mapping of `c`.
template <class F>
void for_each_lower(char32_t c, F&& emit);

// The text lower-cased character by character; invalid bytes become U+FFFD.
std::string lower(std::string_view text);

// Implementation detail of for_each_lower: writes up to 8 characters, returns how many.
int lower_mapping(char32_t c, char32_t out[8]);
int upper_mapping(char32_t c, char32_t out[8]);

template <class F>
void for_each_lower(char32_t c, F&& emit) {
  if (c < 0x80) {
    emit(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  char32_t buf[8];
  int n = lower_mapping(c, buf);
  for (int i = 0; i < n; ++i) emit(buf[i]);
}

}  // namespace brenk_base::unicode
