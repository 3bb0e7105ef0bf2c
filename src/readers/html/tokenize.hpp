// The HTML tokenizer: one forward pass from text to start tags, end tags, text and comments.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "readers/html/memory.hpp"

namespace brenk_readers::html::tokenize {

// A page's tags and texts are read, made into its tree and dropped together: their storage
// comes from the tree's arena (see memory.hpp).
using TreeText = std::basic_string<char, std::char_traits<char>, memory::Allocator<char>>;
using Attribute = std::pair<TreeText, TreeText>;
using Attributes = std::vector<Attribute, memory::Allocator<Attribute>>;

struct StartTag {
  TreeText name;                      // lower-cased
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
