// The argument readers shared by the built-in functions, and the element functions that need no
// parser state.
#pragma once

#include <optional>
#include <string>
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

// Inline element functions.
Value text_call(const Args& arguments);
Value link_call(const Args& arguments);
Value raw_call(const Args& arguments);
ast::Inline citation(const std::string& key, ast::CitationMode mode);
ast::CitationMode citation_mode(const Value* value);
std::string lorem(const Args& arguments);
Value datetime(const Args& arguments);
template <typename Mapping> ast::Inlines map_text(ast::Inlines inlines, Mapping mapping);

// Block element functions and layout wrappers.
Value heading_call(const Args& arguments);
Value quote_call(const Args& arguments);
ast::Block figure(const Args& arguments);
ast::Inline image(const Args& arguments, const std::optional<std::string>& base_directory);
ast::ListAttributes enumeration_from(const Args& arguments, const ast::ListAttributes& current);
std::optional<ast::Inlines> bibliography_title(const Args& arguments);
Value wrap_body(const Args& arguments, ast::Attr attr, ast::Inlines inlines);
std::vector<std::pair<std::string, std::string>> rotation_angle(const Args& arguments);
std::string stack_direction(const Args& arguments);
std::vector<ast::Blocks> item_bodies(const Args& arguments);
std::vector<std::pair<ast::Inlines, std::vector<ast::Blocks>>> term_entries(const Args& arguments);

// Tables and grids.
ast::Block build_table(Args arguments, ast::Caption caption);
std::string column_count(const Args& arguments);
std::string alignment_name(const Args& arguments);

// Turns a list of arrays or dictionaries into call arguments (`..` spreads).
Args spread_arguments(Value value);

}  // namespace brenk_readers::typst
