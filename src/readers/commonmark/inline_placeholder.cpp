// Stand-in inline parser until the full one lands: words, spaces and soft breaks only.
#include "readers/commonmark/inline.hpp"

namespace brenk_readers::commonmark {

// Splits the text into runs of non-blank characters and emits each as a Str, remembering the
// blanks passed since the last word so that at most one separator precedes the next.
ast::Inlines parse_inlines(std::string_view text, InlineEnv& env) {
  ast::Inlines out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  bool pending_space = false;
  bool pending_break = false;
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (c == '\n') pending_break = true;
      else pending_space = true;
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
    // A newline anywhere in the gap outranks spaces, so "a \n b" gives Str, SoftBreak, Str;
    // leading and trailing blanks yield nothing.
    if (!out.empty()) {
      if (pending_break) out.emplace_back(ast::SoftBreak{});
      else if (pending_space) out.emplace_back(ast::Space{});
    }
    pending_space = pending_break = false;
    out.emplace_back(ast::Str{std::string(text.substr(start, i - start))});
  }
  return out;
}

}  // namespace brenk_readers::commonmark
