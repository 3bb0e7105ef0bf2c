/*
 * Scans one attribute block in a single forward pass. After skipping blanks, the parser chooses by
 * the next byte: closing brace, identifier, class, or key and value. Unquoted parts go through
 * read_token, which moves the parser's own index. One malformed item rejects the whole block, so a
 * caller gets a complete Attr or nothing.
 */
#include "readers/commonmark/attr.hpp"

namespace brenk_readers::commonmark::attr {

namespace {

bool attr_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::string read_token(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size() && !attr_blank(text[pos]) && text[pos] != '}') ++pos;
  return std::string(text.substr(start, pos - start));
}

std::optional<std::pair<brenk_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t start, bool later_id_wins) {
  if (start >= text.size() || text[start] != '{') return std::nullopt;
  brenk_ast::ast::Attr attr;
  std::size_t i = start + 1;
  bool have_id = false;
  for (;;) {
    while (i < text.size() && attr_blank(text[i])) ++i;
    if (i >= text.size()) return std::nullopt;
    char c = text[i];
    // The position counts from the start of text: "{}" at 5 gives 7.
    if (c == '}') return std::make_pair(std::move(attr), i + 1);
    if (c == '#') {
      ++i;
      // Only a blank or "}" ends the token, so "#a.b" is the single identifier "a.b".
      std::string id = read_token(text, i);
      if (id.empty()) return std::nullopt;
      if (later_id_wins || !have_id) attr.id = std::move(id);
      have_id = true;
    } else if (c == '.') {
      ++i;
      std::string cls = read_token(text, i);
      if (cls.empty()) return std::nullopt;
      attr.classes.push_back(std::move(cls));
    } else {
      std::size_t key_start = i;
      while (i < text.size() && !attr_blank(text[i]) && text[i] != '=' && text[i] != '}') ++i;
      // A bare word ("{abc}") or an empty key ("{=x}") fails here, while "{k=}" passes with an
      // empty value.
      if (i == key_start || i >= text.size() || text[i] != '=') return std::nullopt;
      std::string key(text.substr(key_start, i - key_start));
      ++i;
      std::string value;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        char quote = text[i++];
        bool closed = false;
        while (i < text.size()) {
          char d = text[i];
          // The backslash is dropped and the next byte kept as it is, so an escaped quote does not
          // close the value.
          if (d == '\\' && i + 1 < text.size()) {
            value.push_back(text[i + 1]);
            i += 2;
            continue;
          }
          if (d == quote) {
            closed = true;
            ++i;
            break;
          }
          value.push_back(d);
          ++i;
        }
        if (!closed) return std::nullopt;
      } else {
        value = read_token(text, i);
      }
      attr.attrs.emplace_back(std::move(key), std::move(value));
    }
  }
}

void merge(brenk_ast::ast::Attr& acc, const brenk_ast::ast::Attr& further) {
  if (acc.id.empty()) acc.id = further.id;
  // Duplicates stay, in order: acc's entries come first.
  acc.classes.insert(acc.classes.end(), further.classes.begin(), further.classes.end());
  acc.attrs.insert(acc.attrs.end(), further.attrs.begin(), further.attrs.end());
}

}  // namespace brenk_readers::commonmark::attr
