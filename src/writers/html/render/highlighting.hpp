// What the renderer asks of the highlighter: whether a class names a known language, and the
// token lines of code in that language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::html {

// Token lines of highlighted code; the tokens refer into `storage` or into static class names.
struct HighlightedLines {
  std::vector<std::vector<CodeToken>> lines;
  std::vector<std::string> storage;
};

// The first class, in class order, that names a language the highlighter knows.
std::optional<std::string_view> known_language(brenk_highlight::highlighter::Highlighter& highlighter,
                                               const std::vector<std::string>& classes);
// The tokens of `code` in `language`; no lines when the highlighter yields nothing.
HighlightedLines highlight_code(brenk_highlight::highlighter::Highlighter& highlighter, std::string_view language,
                                std::string_view code);

}  // namespace brenk_writers::html
