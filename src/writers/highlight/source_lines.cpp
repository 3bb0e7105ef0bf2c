/*
 * Reads the first line number of a code block from its attributes and cuts code into views of its
 * lines.
 */
#include "writers/highlight/source_lines.hpp"

#include <charconv>

namespace brenk_writers::highlight {

// The first "startFrom" decides, even when invalid. "+5" gives 5, "-3" gives -3 and "+-3" gives 1.
std::int64_t start_line(const brenk_ast::ast::Attr& attr) {
  for (const auto& [key, value] : attr.attrs) {
    if (key != "startFrom") continue;
    std::string_view v = value;
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    // from_chars takes a leading minus itself; a second sign or a lone sign fails below.
    if (v.empty() || v[0] == '+' || (v[0] == '-' && v.size() == 1) ||
        (v.size() > 1 && v[0] == '-' && (v[1] < '0' || v[1] > '9')) || (value[0] == '+' && v[0] == '-'))
      return 1;
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Trailing characters, as in "12a", and numbers too large for 64 bits give 1.
    if (ec != std::errc() || p != v.data() + v.size()) return 1;
    return n;
  }
  return 1;
}

// The views point into the code, which must outlive them.
std::vector<std::string_view> plain_source_lines(std::string_view code) {
  std::vector<std::string_view> lines;
  if (code.empty()) return lines;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t nl = code.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(code.substr(start));
      return lines;
    }
    lines.push_back(code.substr(start, nl - start));
    // For "a\n" start is now the size, so no empty line follows.
    start = nl + 1;
  }
  return lines;
}

}  // namespace brenk_writers::highlight
