// The template engine counts, trims and splits text by Unicode characters.
#include "base/budget.hpp"
#include "template/engine/detail.hpp"

namespace brenk_template::detail {

// U+0021 to U+0084 are rejected early. The control characters U+001C to U+001F and the zero-width
// space U+200B do not count.
bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (!is_white_space(brenk_base::utf8::decode(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

// Scans forward, remembering the end of the last character that is not white: `a b ` leaves end at
// 3. All-white text gives an empty view.
std::string_view trim_white(std::string_view s) {
  s = trim_white_start(s);
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    bool white = is_white_space(brenk_base::utf8::decode(s, i));
    if (!white) end = i;
  }
  return s.substr(0, end);
}

// Charges first, so the n units just added count in the check.
void spend(std::size_t n) {
  brenk_base::budget::charge(n);
  if (brenk_base::budget::exhausted()) brenk_base::budget::throw_output_too_large();
}

void fail(std::string message) { throw Failure{TemplateError{std::move(message)}}; }

}  // namespace brenk_template::detail
