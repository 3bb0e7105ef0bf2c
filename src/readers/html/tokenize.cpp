#include "readers/html/tokenize.hpp"

#include "base/text/ascii.hpp"
#include "base/unicode/case.hpp"
#include "readers/html/tokenizer.hpp"

namespace brenk_readers::html::tokenize {

std::string collect_lower(std::string_view s) {
  // One pass for the usual ASCII name; the first other byte sends the whole name to the full
  // case mapping.
  // One variable returned on every path, so the result is made in the caller's place.
  std::string out(s);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      out = brenk_base::unicode::lower(s);
      break;
    }
    c = brenk_base::ascii::lower(c);
  }
  return out;
}

void tokenize(std::string_view text, Sink& sink) { detail::run(text, sink); }

std::vector<Token> tokenize(std::string_view text) {
  struct Collect final : Sink {
    std::vector<Token> tokens;
    void start(StartTag& tag) override { tokens.push_back(std::move(tag)); }
    void end(std::string_view name) override { tokens.push_back(EndTag{std::string(name)}); }
    void text(TreeText& text) override { tokens.push_back(Text{std::move(text)}); }
    void comment(std::string_view markup) override { tokens.push_back(Comment{std::string(markup)}); }
  } collect;
  tokenize(text, collect);
  return std::move(collect.tokens);
}

}  // namespace brenk_readers::html::tokenize
