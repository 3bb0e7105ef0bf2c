/*
 * Keeps heading identifiers distinct from one notebook cell to the next. For each cell, adopt
 * gathers pointers to its headings, including those nested in quotes, lists, figures and tables,
 * renames the ones an earlier cell used, and then redirects the cell's own links. The set of
 * earlier identifiers and the registry live on between calls, so cells must be passed in document
 * order. The gathered pointers lead into the block tree, which must not gain or lose blocks until
 * adopt is done.
 */
#include "readers/ipynb/unique_ids.hpp"

#include <map>
#include <vector>

#include "base/stack/segment.hpp"
#include "core/walk.hpp"

namespace brenk_readers::ipynb {

namespace ast = brenk_ast::ast;

namespace {

// The headers of blocks wherever the Markdown reader gives them identifiers.
void collect(ast::Blocks& blocks, std::vector<ast::Header*>& out);

// Child blocks are entered through here and not by calling collect directly, so each level of
// nesting passes through stack::grow.
void nested(ast::Blocks& blocks, std::vector<ast::Header*>& out) {
  brenk_base::stack::grow([&] { collect(blocks, out); });
}

void collect_rows(std::vector<ast::Row>& rows, std::vector<ast::Header*>& out) {
  for (auto& row : rows)
    for (auto& cell : row.cells) nested(cell.content, out);
}

void collect(ast::Blocks& blocks, std::vector<ast::Header*>& out) {
  for (ast::Block& b : blocks) {
    std::visit(ast::overloaded{
                   [&](ast::Header& h) { out.push_back(&h); },
                   [&](ast::BlockQuote& q) { nested(q.content, out); },
                   [&](ast::Figure& f) { nested(f.content, out); },
                   [&](ast::Div& d) { nested(d.content, out); },
                   [&](ast::OrderedList& l) {
                     for (auto& item : l.items) nested(item, out);
                   },
                   [&](ast::BulletList& l) {
                     for (auto& item : l.items) nested(item, out);
                   },
                   [&](ast::DefinitionList& l) {
                     for (auto& item : l.items)
                       for (auto& d : item.definitions) nested(d, out);
                   },
                   [&](ast::TableBlock& t) {
                     if (t.table.is_default()) return;
                     // Taken through mut() because the headings found inside are changed later
                     // through the collected pointers.
                     ast::Table& table = t.table.mut();
                     collect_rows(table.head.rows, out);
                     for (auto& body : table.bodies) {
                       collect_rows(body.head, out);
                       collect_rows(body.body, out);
                     }
                     collect_rows(table.foot.rows, out);
                   },
                   [](auto&) {},
               },
               b.v);
  }
}

}  // namespace

void CellIdentifiers::adopt(ast::Blocks& cell) {
  std::vector<ast::Header*> headers;
  collect(cell, headers);
  if (headers.empty()) return;
  // Every identifier the cell came with is registered before a new one is drawn, since a later
  // heading may already be called "intro-1".
  for (ast::Header* h : headers)
    if (!h->attr->id.empty()) registry_.reserve_native(h->attr->id);
  std::map<std::string, std::string, std::less<>> renamed;
  for (ast::Header* h : headers) {
    const std::string& id = h->attr->id;
    // earlier_ holds only names from previous cells at this point, so a repeat within this cell
    // alone is left as it is.
    if (id.empty() || !earlier_.contains(id)) continue;
    std::string fresh = registry_.assign_with_separator(id, '-');
    renamed.emplace(id, fresh);  // links follow the first heading of that name
    h->attr.mut().id = std::move(fresh);
  }
  if (!renamed.empty()) {
    // With "intro" renamed to "intro-1", a link to "#intro" becomes "#intro-1". Targets that do
    // not start with "#" are left alone.
    brenk_core::walk::for_each_link_target(cell, [&](ast::Target& target) {
      if (!target.url.starts_with('#')) return;
      auto it = renamed.find(std::string_view(target.url).substr(1));
      if (it != renamed.end()) target.url = "#" + it->second;
    });
  }
  // Recorded last, and with the new names; doing it before the loop above would make each heading
  // look like a repeat of itself.
  for (ast::Header* h : headers)
    if (!h->attr->id.empty()) earlier_.insert(h->attr->id);
}

}  // namespace brenk_readers::ipynb
