// Reading a KDE syntax-definition XML document into a Grammar.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "highlight/grammar.hpp"

namespace brenk_highlight::parse {

// A generic element, built before the format is looked at.
struct Node {
  std::string name;
  std::string text;
  std::vector<Node> children;
  std::map<std::string, std::string, std::less<>> attributes;

  const std::string* attr(std::string_view key) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &it->second;
  }
};

// Why a definition could not be read: the XML parser's message, or a missing "language".
struct ParseError {
  std::string message;
};

// The whole reader; the text must be valid UTF-8.
std::variant<grammar::Grammar, ParseError> parse_grammar(std::string_view text);

std::string unescape_xml(std::string_view text);
bool is_truthy(std::string_view text);
std::optional<grammar::Rule> build_rule(const Node& node);
std::vector<std::string> split_list(std::string_view text, char separator);

// The entity passes on their own (declarations, then substitution sweeps).
std::map<std::string, std::string, std::less<>> entity_declarations(std::string_view text);
// nullopt when the expansion would grow past a sane size.
std::optional<std::string> substitute_entities(std::string_view text,
                                               const std::map<std::string, std::string, std::less<>>& entities);

}  // namespace brenk_highlight::parse
