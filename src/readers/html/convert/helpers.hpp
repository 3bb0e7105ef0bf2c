// Small pieces from which the HTML converter assembles inlines and blocks: the white-space
// model, attributes, raw tags, URL escaping and a few element tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"
#include "readers/html/tree.hpp"

namespace brenk_readers::html::convert::helpers {

namespace ast = brenk_ast::ast;
using tree::Element;
using tree::Node;
using tree::Nodes;

// Space or SoftBreak: the white space that trimming and edge moves act on.
bool is_break(const ast::Inline& i);
void push_text(ast::Inlines& out, std::string_view text);
void push_break(ast::Inlines& out, bool newline);
void push_str(ast::Inlines& out, std::string_view text);
void absorb(ast::Inlines& out, ast::Inline inline_);
ast::Inlines trim_inlines(ast::Inlines list);
// The same, in place: a list with nothing to trim is left as it is.
void trim(ast::Inlines& list);
void flush(ast::Inlines& pending, ast::Blocks& blocks);
std::string collapse_ws(std::string_view text);
void merge_adjacent_formatting(ast::Inlines& out, ast::Inline inline_);

ast::Attr extract_attr(const Element& e, std::initializer_list<std::string_view> excluded = {});
ast::Attr div_attr(const Element& e, bool add_tag_class);
void merge_attr(ast::Attr& target, ast::Attr other);
std::string open_tag(const Element& e);
std::string close_tag(std::string_view name);
std::string escape_uri(std::string_view text);

bool is_checkbox(const Element& e);
bool contains_checkbox(const Node& node);
bool is_small_caps(const Element& e);
ast::ListAttributes list_attributes(const Element& e);
std::optional<ast::MathType> math_script_type(const Element& e);

ast::Inline image(const Element& e);

}  // namespace brenk_readers::html::convert::helpers
