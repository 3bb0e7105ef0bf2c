// The HTML tokenizer: one forward pass from text to start tags, end tags, text and comments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/tree_memory.hpp"

namespace brenk_readers::html::tokenize {

using Attribute = std::pair<std::string, std::string>;
// A chapter's tags are read and dropped together: their lists live in the conversion's memory.
using Attributes = std::vector<Attribute, brenk_ast::ast::tree_memory::Allocator<Attribute>>;
// The text between tags, likewise.
using TreeText = std::basic_string<char, std::char_traits<char>, brenk_ast::ast::tree_memory::Allocator<char>>;

struct StartTag {
  std::string name;                    // lower-cased
  Attributes attributes;              // names lower-cased, values decoded, source order
  bool self_closing = false;
};
struct EndTag { std::string name; };
struct Text { TreeText text; };
struct Comment { std::string markup; };  // "<!--" through "-->" when present

using Token = std::variant<StartTag, EndTag, Text, Comment>;

// Takes the tokens of a text one at a time, in order; it may move from the strings it is given.
class Sink {
 public:
  virtual void start(StartTag& tag) = 0;
  virtual void end(std::string& name) = 0;
  virtual void text(TreeText& text) = 0;
  virtual void comment(std::string& markup) = 0;

 protected:
  ~Sink() = default;
};

// Hands the tokens to the sink as they are read, so that no list of them is kept.
void tokenize(std::string_view text, Sink& sink);
std::vector<Token> tokenize(std::string_view text);

// The slice lower-cased: ASCII letters, or every character by its full lower-case mapping.
std::string collect_lower(std::string_view s);

}  // namespace brenk_readers::html::tokenize
