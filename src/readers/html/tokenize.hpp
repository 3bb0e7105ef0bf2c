// The HTML tokenizer: one forward pass from text to start tags, end tags, text and comments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brenk_readers::html::tokenize {

using Attribute = std::pair<std::string, std::string>;

struct StartTag {
  std::string name;                    // lower-cased
  std::vector<Attribute> attributes;  // names lower-cased, values decoded, source order
  bool self_closing = false;
};
struct EndTag { std::string name; };
struct Text { std::string text; };
struct Comment { std::string markup; };  // "<!--" through "-->" when present

using Token = std::variant<StartTag, EndTag, Text, Comment>;

std::vector<Token> tokenize(std::string_view text);

// The slice lower-cased: ASCII letters, or every character by its full lower-case mapping.
std::string collect_lower(std::string_view s);

// Character references decoded. In attribute values a legacy name without ";" stays literal
// when "=" follows it.
std::string decode_entities(std::string_view s, bool in_attribute);

}  // namespace brenk_readers::html::tokenize
