/*
 * Splits text into words in one pass over its code points, holding just the start of the open word
 * until white space or the end of the text closes it.
 */
#include "readers/inline_text.hpp"

#include "base/text/utf8.hpp"

namespace brenk_readers::inline_text {

brenk_ast::ast::Inlines words_to_inlines(std::string_view text) {
  namespace ast = brenk_ast::ast;
  ast::Inlines out;
  std::size_t i = 0;
  std::size_t word_start = std::string_view::npos;
  auto flush = [&](std::size_t end) {
    if (word_start == std::string_view::npos) return;
    // Added before a word, not after one, so white space at either end leaves no Space.
    if (!out.empty()) out.emplace_back(ast::Space{});
    out.emplace_back(ast::Str{std::string(text.substr(word_start, end - word_start))});
    word_start = std::string_view::npos;
  };
  while (i < text.size()) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    if (brenk_base::utf8::is_white_space(c)) flush(i);
    else if (word_start == std::string_view::npos) word_start = i;
    i += n;
  }
  flush(text.size());
  return out;
}

}  // namespace brenk_readers::inline_text
