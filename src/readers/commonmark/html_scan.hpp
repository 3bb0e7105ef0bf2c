// Raw HTML at block level: the seven kinds of HTML block starts and ends, and the block-level
// elements whose content the block parser reads as Markdown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_readers::commonmark {

namespace html_block {

std::optional<int> classify(std::string_view line, bool allow_kind_7);
bool closes(int kind, std::string_view line);
std::pair<bool, std::size_t> scan_complete_tag(std::string_view line);
std::pair<bool, std::size_t> scan_optional_attribute_value(std::string_view line,
                                                           std::size_t position);
bool is_block_tag(std::string_view lower_name);

}  // namespace html_block

namespace html_element {

struct OpenTag {
  std::string name;
  brenk_ast::ast::Attr attributes;
  std::size_t end = 0;
  bool self_closing = false;
};

std::optional<OpenTag> parse_open_tag(std::string_view text);
std::pair<bool, std::size_t> parse_close_tag(std::string_view text);
std::pair<bool, std::size_t> close_tag_at(std::string_view text, std::size_t position,
                                          std::string_view name);
struct DepthScan {
  std::size_t depth = 0;
  bool closed = false;
  std::size_t end = 0;
};
DepthScan scan_depth(std::string_view text, std::string_view name, std::size_t depth);

}  // namespace html_element

}  // namespace brenk_readers::commonmark
