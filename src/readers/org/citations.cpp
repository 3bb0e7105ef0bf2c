// Bracketed citations: "[cite:...]" and "[cite/style:...]".
#include "readers/org/citations.hpp"

namespace brenk_readers::org {

namespace {

// Splits the body of a bracketed citation at its semicolons and turns each piece that holds an "@"
// into one citation. The key runs over the characters key_char accepts, the text on either side of
// it goes through parse_inlines, and the style sets the mode of the first citation. A piece
// without an "@" is kept as a shared prefix or suffix and joined to the first or last citation.
bool key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '_';
}

// "na", "noauthor" and "suppress" match as prefixes, so "noauthor/bare" suppresses the author too.
// substr clamps its length, so shorter styles are fine.
ast::CitationMode mode_of(const std::optional<std::string_view>& style) {
  if (!style) return ast::CitationMode::NormalCitation;
  std::string_view s = *style;
  if (s == "author" || s == "text" || s == "t") return ast::CitationMode::AuthorInText;
  if (s.substr(0, 2) == "na" || s.substr(0, 8) == "noauthor" || s.substr(0, 8) == "suppress")
    return ast::CitationMode::SuppressAuthor;
  return ast::CitationMode::NormalCitation;
}

}  // namespace

std::optional<std::vector<ast::Citation>> parse_citation_items(std::string_view body,
                                                               std::optional<std::string_view> style,
                                                               Context& ctx, int depth) {
  if (body.find('@') == std::string_view::npos) return std::nullopt;
  std::vector<ast::Citation> items;
  std::optional<std::string_view> global_prefix, global_suffix;
  std::size_t p = 0;
  for (;;) {
    std::size_t q = body.find(';', p);
    std::string_view piece = body.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
    std::size_t at = piece.find('@');
    // In "see;@a;@b;end" the piece "see" waits for the first citation and "end" for the last.
    if (at == std::string_view::npos) {
      (items.empty() ? global_prefix : global_suffix) = piece;
    } else {
      std::size_t k = at + 1;
      while (k < piece.size() && key_char(piece[k])) ++k;
      std::string prefix(piece.substr(0, at));
      if (items.empty() && global_prefix) {
        prefix = std::string(*global_prefix) + ";" + prefix;
        global_prefix.reset();
      }
      ast::Citation c;
      c.id = std::string(piece.substr(at + 1, k - at - 1));
      c.prefix = parse_inlines(trim(prefix), ctx, depth);
      // Only the end is trimmed, so "@a p. 3" keeps the space between key and suffix.
      c.suffix = parse_inlines(trim_end(piece.substr(k)), ctx, depth);
      // Must come before the push: the empty list marks the first citation.
      c.mode = items.empty() ? mode_of(style) : ast::CitationMode::NormalCitation;
      items.push_back(std::move(c));
    }
    if (q == std::string_view::npos) break;
    p = q + 1;
  }
  if (items.empty()) return std::nullopt;
  if (global_suffix) {
    auto& last = items.back().suffix;
    if (!last.empty()) last.emplace_back(ast::Str{";"});
    for (auto& x : parse_inlines(trim(*global_suffix), ctx, depth)) last.push_back(std::move(x));
  }
  return items;
}

}  // namespace brenk_readers::org
