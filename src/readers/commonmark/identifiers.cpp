/*
 * Gives the headers of a block tree their identifiers, in place. The extensions select a style,
 * then one numbering object goes through the blocks in document order, turning each header's
 * inlines into plain text and that text into an identifier through its registry. That registry is
 * shared by all headers of a pass, so the order of the walk matters. A separate collector finds
 * the same headers in the same order without numbering them, and gives up when there are too many
 * or one sits in a table.
 */
#include "readers/commonmark/identifiers.hpp"

#include "base/stack/segment.hpp"

namespace brenk_readers::commonmark::identifiers {

using brenk_core::extensions::Extension;
namespace ast = brenk_ast::ast;

// In markdown mode auto_identifiers is the main switch and gfm_auto_identifiers only picks the
// style. Otherwise the latter is enough alone: with just that extension set, the result is Gfm
// when markdown is false and None when it is true.
Style style_for(brenk_core::extensions::Extensions extensions, bool markdown) {
  if (markdown && !extensions.has(Extension::auto_identifiers)) return Style::None;
  if (extensions.has(Extension::gfm_auto_identifiers)) return Style::Gfm;
  if (!extensions.has(Extension::auto_identifiers)) return Style::None;
  return Style::Auto;
}

std::string HeaderNumbering::id_for(const std::string& explicit_id, const ast::Inlines& inlines) {
  if (style_ == Style::None) return explicit_id;
  if (!explicit_id.empty()) {
    // Explicit identifiers are made known to the registry before later headers are numbered,
    // except in Gfm style outside markdown mode, where they are returned without being recorded.
    if (markdown_ || style_ == Style::Auto) registry_.reserve_native(explicit_id);
    return explicit_id;
  }
  plain_.clear();
  // A failed gather may leave part of the text in plain_, so the fallback builds its own string,
  // and the clear above must come before each gather.
  if (!gather_plain(inlines, 0)) return id_for_plain(ast::to_plain_text(inlines));
  return id_for_plain(plain_);
}

// The plain text of inlines (what ast::push_plain_text appends) into plain_, for headers a few
// levels deep (most are words, spaces and code); false for deeper ones, which take the general
// walk.
bool HeaderNumbering::gather_plain(const ast::Inlines& inlines, int depth) {
  // The header's own list is depth 0. Text inside four nested containers is still read; a fifth
  // makes the result false, which also bounds the recursion.
  constexpr int kMaxDepth = 4;
  for (const ast::Inline& in : inlines) {
    if (const auto* s = in.get_if<ast::Str>()) {
      plain_ += s->text;
    } else if (in.is<ast::Space>() || in.is<ast::SoftBreak>() || in.is<ast::LineBreak>()) {
      plain_ += ' ';
    } else if (const auto* c = in.get_if<ast::Code>()) {
      plain_ += c->text();
    } else {
      // The named overloads win over the generic one, so raw inlines and notes add no text. Other
      // nodes are walked if they have a content member, and add nothing if they have none.
      const bool gathered = std::visit(ast::overloaded{
                                           [&](const ast::Math& n) {
                                             plain_ += n.text();
                                             return true;
                                           },
                                           [](const ast::RawInline&) { return true; },
                                           [](const ast::Note&) { return true; },
                                           [&](const auto& n) {
                                             if constexpr (requires { n.content; })
                                               return depth < kMaxDepth && gather_plain(n.content, depth + 1);
                                             return true;
                                           },
                                       },
                                       in.v);
      if (!gathered) return false;
    }
  }
  return true;
}

std::string HeaderNumbering::id_for_plain(std::string_view text) {
  // Only here is the slug made before the registry is called; in the other cases the registry gets
  // the raw text and a flag for the style.
  if (markdown_ && style_ == Style::Gfm) return registry_.assign_with_separator(ast::slug_gfm(text), '-');
  return registry_.assign(style_ == Style::Gfm, text);
}

namespace {

void walk_rows(std::vector<ast::Row>& rows, HeaderNumbering& numbering) {
  for (auto& row : rows)
    for (auto& cell : row.cells) walk(cell.content, numbering);
}

}  // namespace

// Depth first, in document order. Block kinds without a case are passed over, so a new container
// of blocks needs a case both here and in HeaderCollector, or the two will disagree on the
// headers.
void walk(ast::Blocks& blocks, HeaderNumbering& numbering) {
  for (ast::Block& b : blocks) {
    std::visit(ast::overloaded{
                   [&](ast::Header& h) {
                     std::string id = numbering.id_for(h.attr->id, h.content);
                     // mut() is called only when the identifier changes, so a header that keeps
                     // its own is not written to.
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
                     // Head, then each body's own head and rows, then foot; HeaderCollector::block
                     // follows the same order.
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

// Each method returns false to stop the whole collection, and callers pass that up at once.
// in_table stays true for everything nested below a cell.
struct HeaderCollector {
  std::vector<ast::Header*>& out;
  std::size_t limit;

  bool blocks(ast::Blocks& bs, bool in_table) {
    for (ast::Block& b : bs)
      if (!block(b, in_table)) return false;
    return true;
  }

  bool rows(std::vector<ast::Row>& rs) {
    for (auto& row : rs)
      for (auto& cell : row.cells)
        if (!blocks(cell.content, true)) return false;
    return true;
  }

  bool block(ast::Block& b, bool in_table) {
    return std::visit(
        ast::overloaded{
            [&](ast::Header& h) {
              // The limit is checked before adding, so exactly limit headers succeed and one more
              // fails.
              if (in_table || out.size() >= limit) return false;
              // The pointer leads into the tree itself and holds only while the blocks around the
              // header are not moved or destroyed.
              out.push_back(&h);
              return true;
            },
            [&](ast::BlockQuote& q) { return blocks(q.content, in_table); },
            [&](ast::Figure& f) { return blocks(f.content, in_table); },
            [&](ast::Div& d) { return blocks(d.content, in_table); },
            [&](ast::OrderedList& l) {
              for (auto& item : l.items)
                if (!blocks(item, in_table)) return false;
              return true;
            },
            [&](ast::BulletList& l) {
              for (auto& item : l.items)
                if (!blocks(item, in_table)) return false;
              return true;
            },
            [&](ast::DefinitionList& l) {
              for (auto& item : l.items)
                for (auto& d : item.definitions)
                  if (!blocks(d, in_table)) return false;
              return true;
            },
            [&](ast::TableBlock& t) {
              // Checked first so that mut() is not called on a default table.
              if (t.table.is_default()) return true;
              ast::Table& table = t.table.mut();
              if (!rows(table.head.rows)) return false;
              for (auto& body : table.bodies)
                if (!rows(body.head) || !rows(body.body)) return false;
              return rows(table.foot.rows);
            },
            [](auto&) { return true; },
        },
        b.v);
  }
};

}  // namespace

// After a false result, out may still hold the headers met before the stop, so its content is not
// a full list.
bool collect_headers(ast::Blocks& blocks, std::vector<ast::Header*>& out, std::size_t limit) {
  HeaderCollector c{out, limit};
  return brenk_base::stack::grow([&] { return c.blocks(blocks, false); });
}

// The limit covers what out already holds: with limit 3 and two headers in it, a block with one
// header succeeds and a block with two fails.
bool collect_headers(ast::Block& block, std::vector<ast::Header*>& out, std::size_t limit) {
  HeaderCollector c{out, limit};
  // A header standing on its own needs no walk.
  if (std::holds_alternative<ast::Header>(block.v)) return c.block(block, false);
  return brenk_base::stack::grow([&] { return c.block(block, false); });
}

void assign_header_identifiers(ast::Blocks& blocks, brenk_core::extensions::Extensions extensions,
                               bool markdown) {
  Style style = style_for(extensions, markdown);
  if (style == Style::None) return;
  HeaderNumbering numbering(style, markdown);
  // The walk recurses for each level of nested blocks, hence the start through stack::grow.
  brenk_base::stack::grow([&] { walk(blocks, numbering); });
}

}  // namespace brenk_readers::commonmark::identifiers
