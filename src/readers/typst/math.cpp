// Typst math mode to TeX math text.
#include "readers/typst/math.hpp"

#include "readers/utf8.hpp"

namespace brenk_readers::typst {

std::string math_to_tex(std::u32string_view body) {
  std::string out;
  for (char32_t c : body) utf8::append(out, c);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  std::size_t i = 0;
  while (i < out.size() && (out[i] == ' ' || out[i] == '\n')) ++i;
  return out.substr(i);
}

}  // namespace brenk_readers::typst
