// The OPML reader's own small scanner: elements with their attributes and character data.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"

namespace brenk_readers::opml {

struct Element {
  std::string name;
  std::vector<Element> children;
  std::map<std::string, std::string> attributes;  // the character data under "__text"

  Element() = default;
  Element(const Element&) = default;
  Element(Element&&) noexcept = default;
  Element& operator=(const Element&) = default;
  Element& operator=(Element&&) noexcept = default;
  ~Element();  // takes deep outlines apart without recursion

  const std::string* attr(std::string_view key) const {
    auto it = attributes.find(std::string(key));
    return it == attributes.end() ? nullptr : &it->second;
  }
  const Element* child(std::string_view n) const {
    for (const Element& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
};

// The root elements of the input, in order.
std::vector<Element> scan(std::string_view text);

// Straight quotes, dashes and ellipses of a heading's inlines.
brenk_ast::ast::Inlines smart_inlines(brenk_ast::ast::Inlines inlines);

}  // namespace brenk_readers::opml
