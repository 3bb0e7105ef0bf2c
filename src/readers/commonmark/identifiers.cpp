#include "readers/commonmark/identifiers.hpp"

#include "core/stack/segment.hpp"

namespace brenk_readers::commonmark::identifiers {

using brenk_core::extensions::Extension;
namespace ast = brenk_ast::ast;

Style style_for(brenk_core::extensions::Extensions extensions, bool markdown) {
  if (markdown && !extensions.has(Extension::auto_identifiers)) return Style::None;
  if (extensions.has(Extension::gfm_auto_identifiers)) return Style::Gfm;
  if (!extensions.has(Extension::auto_identifiers)) return Style::None;
  return Style::Auto;
}

std::string HeaderNumbering::id_for(const std::string& explicit_id, const ast::Inlines& inlines) {
  if (style_ == Style::None) return explicit_id;
  if (!explicit_id.empty()) {
    if (markdown_ || style_ == Style::Auto) registry_.reserve_native(explicit_id);
    return explicit_id;
  }
  std::string text = ast::to_plain_text(inlines);
  if (markdown_) {
    std::string base = style_ == Style::Gfm ? ast::slug_gfm(text) : ast::slug(text);
    return registry_.assign_with_separator(std::move(base), '-');
  }
  return registry_.assign(style_ == Style::Gfm, text);
}

namespace {

void walk_rows(std::vector<ast::Row>& rows, HeaderNumbering& numbering) {
  for (auto& row : rows)
    for (auto& cell : row.cells) walk(cell.content, numbering);
}

}  // namespace

void walk(ast::Blocks& blocks, HeaderNumbering& numbering) {
  for (ast::Block& b : blocks) {
    std::visit(ast::overloaded{
                   [&](ast::Header& h) {
                     std::string id = numbering.id_for(h.attr->id, h.content);
                     if (id != h.attr->id) h.attr.mut().id = std::move(id);
                   },
                   [&](ast::BlockQuote& q) { walk(q.content, numbering); },
                   [&](ast::Figure& f) { walk(f.content, numbering); },
                   [&](ast::Div& d) { walk(d.content, numbering); },
                   [&](ast::OrderedList& l) {
                     for (auto& item : l.items) walk(item, numbering);
                   },
                   [&](ast::BulletList& l) {
                     for (auto& item : l.items) walk(item, numbering);
                   },
                   [&](ast::DefinitionList& l) {
                     for (auto& item : l.items)
                       for (auto& d : item.definitions) walk(d, numbering);
                   },
                   [&](ast::TableBlock& t) {
                     ast::Table& table = t.table.mut();
                     walk_rows(table.head.rows, numbering);
                     for (auto& body : table.bodies) {
                       walk_rows(body.head, numbering);
                       walk_rows(body.body, numbering);
                     }
                     walk_rows(table.foot.rows, numbering);
                   },
                   [](auto&) {},
               },
               b.v);
  }
}

void assign_header_identifiers(ast::Blocks& blocks, brenk_core::extensions::Extensions extensions,
                               bool markdown) {
  Style style = style_for(extensions, markdown);
  if (style == Style::None) return;
  HeaderNumbering numbering(style, markdown);
  brenk_core::stack::grow([&] { walk(blocks, numbering); });
}

}  // namespace brenk_readers::commonmark::identifiers
