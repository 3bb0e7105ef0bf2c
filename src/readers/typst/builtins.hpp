// The argument readers shared by the built-in functions, and the element functions that need no
// parser state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readers/typst/value.hpp"

namespace brenk_readers::typst {

// Argument readers.
const Value* first_positional(const Args& arguments);
const Value* named(const Args& arguments, std::string_view key);
ast::Inlines first_inlines(const Args& arguments);
ast::Inlines content_inlines(const Args& arguments);
ast::Blocks content_blocks(const Args& arguments);
std::optional<ast::Blocks> body_blocks(const Args& arguments);
std::optional<double> number_of(const Value& value);
// The numeric reading of a named argument: only numbers and integers count.
std::optional<double> named_number(const Args& arguments, std::string_view key);

// The same readers for callers that own their arguments: the content is moved out of the list
// rather than copied, so wrapping a large value costs nothing in proportion to its size.
bool is_text_or_content(const Value& value);  // a string, or block or inline content
std::optional<std::size_t> first_position(const Args& arguments);
std::optional<std::size_t> content_position(const Args& arguments);  // what content_* picks
bool is_block_level(const Value& value);  // whether body_blocks would give blocks for it
ast::Inlines take_inlines(Args& arguments, std::optional<std::size_t> position);
ast::Blocks take_blocks(Args& arguments, std::optional<std::size_t> position);

// Inline element functions.
Value text_call(Args arguments);
Value link_call(Args arguments);
Value raw_call(const Args& arguments);
ast::Inline citation(const std::string& key, ast::CitationMode mode);
ast::CitationMode citation_mode(const Value* value);
std::string lorem(const Args& arguments);
Value datetime(const Args& arguments);
Value spacing(const Args& arguments);  // `h`
// Applies a text mapping to the top-level `Str` inlines of a list; other inlines stay as they are.
template <typename Mapping> ast::Inlines map_text(ast::Inlines inlines, Mapping mapping) {
  for (auto& in : inlines)
    if (auto* s = in.get_if<ast::Str>()) s->text = mapping(std::string_view(s->text));
  return inlines;
}
std::string upper_text(std::string_view text);
std::string lower_text(std::string_view text);

// Block element functions and layout wrappers.
Value heading_call(Args arguments);
Value quote_call(Args arguments);
ast::Block figure(Args arguments);
ast::Inline image(Args arguments, const std::optional<std::string>& base_directory);
ast::ListAttributes enumeration_from(const Args& arguments, const ast::ListAttributes& current);
std::optional<ast::Inlines> bibliography_title(const Args& arguments);
// A `Div` of the body when it is block-level, else a `Span` of the inlines of the argument at
// `inline_source` (the inlines are taken only then, so nothing is converted twice).
Value wrap_body(Args arguments, ast::Attr attr, std::optional<std::size_t> inline_source);
std::vector<std::pair<std::string, std::string>> rotation_angle(const Args& arguments);
std::string stack_direction(const Args& arguments);
std::vector<ast::Blocks> item_bodies(Args arguments);
std::vector<std::pair<ast::Inlines, std::vector<ast::Blocks>>> term_entries(Args arguments);

// Tables and grids.
ast::Block build_table(Args arguments, ast::Caption caption);
std::string column_count(const Args& arguments);
std::string alignment_name(const Args& arguments);

// Turns a list of arrays or dictionaries into call arguments (`..` spreads).
Args spread_arguments(Value value);

}  // namespace brenk_readers::typst
