#include "writers/common/raw.hpp"

namespace brenk_writers::common {

namespace raw_detail {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace raw_detail

std::optional<std::string> raw_passthrough(std::string_view format, std::string_view text,
                                           std::string_view writer_format, RawTrim mode) {
  if (!raw_detail::ascii_iequal(format, writer_format)) return std::nullopt;
  if (mode == RawTrim::OneNewline && !text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (mode == RawTrim::AllNewlines)
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace brenk_writers::common
