#include "readers/commonmark/identifiers.hpp"

#include <algorithm>
#include <functional>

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
  return id_for_plain(ast::to_plain_text(inlines));
}

std::string HeaderNumbering::id_for_plain(std::string_view text) {
  if (markdown_) {
    std::string base = style_ == Style::Gfm ? ast::slug_gfm(text) : heading_ids::slug(text);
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

namespace {

using Stamps = std::vector<std::pair<const ast::Attr*, std::string>>;

void restore_in(ast::Blocks& blocks, const Stamps& stamps);

void restore_rows(std::vector<ast::Row>& rows, const Stamps& stamps) {
  for (auto& row : rows)
    for (auto& cell : row.cells) restore_in(cell.content, stamps);
}

// The same walk as walk(), giving each stamped header its identifier back.
void restore_in(ast::Blocks& blocks, const Stamps& stamps) {
  for (ast::Block& b : blocks) {
    std::visit(ast::overloaded{
                   [&](ast::Header& h) {
                     if (h.attr.is_default()) return;
                     const ast::Attr* key = &*h.attr;
                     auto it = std::lower_bound(stamps.begin(), stamps.end(), key,
                                                [](const auto& s, const ast::Attr* p) { return std::less<>()(s.first, p); });
                     if (it == stamps.end() || it->first != key) return;
                     ast::Attr attr = *h.attr;
                     attr.id = it->second;
                     h.attr = std::move(attr);
                   },
                   [&](ast::BlockQuote& q) { restore_in(q.content, stamps); },
                   [&](ast::Figure& f) { restore_in(f.content, stamps); },
                   [&](ast::Div& d) { restore_in(d.content, stamps); },
                   [&](ast::OrderedList& l) {
                     for (auto& item : l.items) restore_in(item, stamps);
                   },
                   [&](ast::BulletList& l) {
                     for (auto& item : l.items) restore_in(item, stamps);
                   },
                   [&](ast::DefinitionList& l) {
                     for (auto& item : l.items)
                       for (auto& d : item.definitions) restore_in(d, stamps);
                   },
                   [&](ast::TableBlock& t) {
                     if (t.table.is_default()) return;
                     ast::Table& table = t.table.mut();
                     restore_rows(table.head.rows, stamps);
                     for (auto& body : table.bodies) {
                       restore_rows(body.head, stamps);
                       restore_rows(body.body, stamps);
                     }
                     restore_rows(table.foot.rows, stamps);
                   },
                   [](auto&) {},
               },
               b.v);
  }
}

}  // namespace

void restore_ids(ast::Blocks& blocks, std::vector<std::pair<const ast::Attr*, std::string>> stamps) {
  if (stamps.empty()) return;
  std::sort(stamps.begin(), stamps.end(),
            [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
  brenk_core::stack::grow([&] { restore_in(blocks, stamps); });
}

void assign_header_identifiers(ast::Blocks& blocks, brenk_core::extensions::Extensions extensions,
                               bool markdown) {
  Style style = style_for(extensions, markdown);
  if (style == Style::None) return;
  HeaderNumbering numbering(style, markdown);
  brenk_core::stack::grow([&] { walk(blocks, numbering); });
}

}  // namespace brenk_readers::commonmark::identifiers
