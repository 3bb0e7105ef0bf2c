// The JSON writer of the document tree: one function per shape, all appending to one buffer.
#pragma once

#include <string>
#include <string_view>

#include "ast/ast.hpp"

namespace brenk_ast::codec {

// The JSON form of the whole document, on one line, without a final line feed.
std::string to_json(const ast::Document& doc);

namespace ser {

std::string write_document_string(const ast::Document& doc);
// The same, appended to `out`.
void write_document(const ast::Document& doc, std::string& out);
void write_block(const ast::Block& b, std::string& out);
void write_inline(const ast::Inline& i, std::string& out);
void write_block_list(const ast::Blocks& bs, std::string& out);
void write_inline_list(const ast::Inlines& is, std::string& out);
void write_attr(const ast::Attr& a, std::string& out);
void write_target(const ast::Target& t, std::string& out);
void write_caption(const ast::Caption& c, std::string& out);
void write_meta(const ast::MetaValue& m, std::string& out);
void write_meta_map(const ast::MetaMap& m, std::string& out);
void write_string(std::string_view s, std::string& out);
// A column width as the JSON writer spells it (finite values only).
void write_width(double w, std::string& out);

}  // namespace ser
}  // namespace brenk_ast::codec
