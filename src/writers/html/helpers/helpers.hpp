// Attribute text for the HTML renderer: an Attr's id, classes and key-value pairs by flavour,
// and the table-cell, column and image helpers built on them. Every attribute is preceded by
// the breakable-space marker U+0000.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "writers/html/html.hpp"

namespace brenk_writers::html::helpers {

using Pair = std::pair<std::string, std::string>;

void render_id_into(std::string& out, std::string_view id);
void render_class_into(std::string& out, const std::vector<std::string>& classes);
// The pairs with a non-empty key, the first of each key only, in order of first appearance.
std::vector<const Pair*> first_per_key(const std::vector<Pair>& pairs);
// Key-values never repeat an attribute the element already has: one written into the tag that
// `out` ends with, or one named in `later` (those the caller writes after them).
void render_keyvals_into(std::string& out, const std::vector<Pair>& pairs, HtmlFlavor flavor,
                         std::initializer_list<std::string_view> later = {});
void render_attr_into(std::string& out, const brenk_ast::ast::Attr& attr, bool classes_first, HtmlFlavor flavor,
                      std::initializer_list<std::string_view> later = {});
// id, classes, key-values: the usual order.
inline void render_attrs(std::string& out, const brenk_ast::ast::Attr& attr, HtmlFlavor flavor) {
  render_attr_into(out, attr, false, flavor);
}
void title_attr_into(std::string& out, std::string_view title);
std::string title_attr(std::string_view title);
brenk_ast::ast::Attr heading_attr_html4(const brenk_ast::ast::Attr& attr);
bool is_html4_universal_attribute(std::string_view key);
void append_trailing_newline(std::string& text);
bool is_implicit_figure(const brenk_ast::ast::Caption& caption, const brenk_ast::ast::Blocks& blocks);

void colgroup_into(std::string& out, const std::vector<brenk_ast::ast::ColSpec>& colspecs, HtmlFlavor flavor);
std::string colgroup(const std::vector<brenk_ast::ast::ColSpec>& colspecs, HtmlFlavor flavor);
// Cell attributes of the HTML5 family; `alignment_text` is a text-align declaration or empty.
void cell_attr_into(std::string& out, const brenk_ast::ast::Attr& attr, std::string_view alignment_text);
void cell_attr_html4_into(std::string& out, const brenk_ast::ast::Attr& attr, brenk_ast::ast::Alignment alignment,
                          HtmlFlavor flavor);

void image_into(std::string& out, const brenk_ast::ast::Attr& attr, const brenk_ast::ast::Inlines& description,
                const brenk_ast::ast::Target& target, HtmlFlavor flavor);
std::string image(const brenk_ast::ast::Attr& attr, const brenk_ast::ast::Inlines& description,
                  const brenk_ast::ast::Target& target, HtmlFlavor flavor);

}  // namespace brenk_writers::html::helpers
