/*
 * Decides whether raw text marked with a format name may go into a writer's output unchanged,
 * comparing the names without regard to ASCII case and trimming line feeds from the end first.
 */
#include "writers/common/raw.hpp"
#include "base/text/ascii.hpp"

namespace brenk_writers::common {

namespace raw_detail {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (brenk_base::ascii::lower(a[i]) != brenk_base::ascii::lower(b[i])) return false;
  return true;
}

}  // namespace raw_detail

std::optional<std::string> raw_passthrough(std::string_view format, std::string_view text,
                                           std::string_view writer_format, RawTrim mode) {
  if (!raw_detail::ascii_iequal(format, writer_format)) return std::nullopt;
  if (mode == RawTrim::OneNewline && !text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (mode == RawTrim::AllNewlines)
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // Tested after trimming: under OneNewline "\n" gives nullopt, while "\n\n" gives "\n".
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace brenk_writers::common
