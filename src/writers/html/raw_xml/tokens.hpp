// Raw HTML as tokens: start and end tags (names as written, attribute values decoded), text,
// comments, and the other inlines standing between the pieces of an inline list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenk_writers::html::raw_xml::detail {

enum class Tok : std::uint8_t { Start, End, Text, Comment, Opaque };

struct Attribute {
  std::string name;  // as written
  std::string value;  // character references decoded
};

struct Token {
  Tok kind = Tok::Text;
  bool self_closing = false;
  bool comment_ok = false;
  std::uint32_t piece = 0;
  std::string_view source;  // the markup as written
  std::string name;          // as written
  std::string lname;         // lower-cased
  std::vector<Attribute> attrs;
  std::string text;          // Text: decoded; Comment: the content between "<!--" and "-->"
  std::int64_t match = -1;   // the partner of a start or end tag
};

// Appends the tokens of one piece of raw HTML. A "<" that starts no complete tag is text;
// declarations and processing instructions are left out; the content of script, style,
// textarea, title and xmp runs to their end tag.
void tokenize_into(std::vector<Token>& tokens, std::string_view html, std::uint32_t piece);

}  // namespace brenk_writers::html::raw_xml::detail
