// The highlighter does not load syntax definitions yet: no language is known, so code is
// written plain (numbered blocks still get their line structure).
#include "writers/html/render/highlighting.hpp"

namespace brenk_writers::html {

std::optional<std::string_view> known_language(brenk_highlight::highlighter::Highlighter&,
                                               const std::vector<std::string>&) {
  return std::nullopt;
}

HighlightedLines highlight_code(brenk_highlight::highlighter::Highlighter&, std::string_view, std::string_view) {
  return {};
}

}  // namespace brenk_writers::html
