// What the chapters of a book may point at and hold: ids as the pages' vocabulary writes them,
// raw HTML re-serialised for it, and links that lead somewhere inside the book or out of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.hpp"
#include "writers/epub/media.hpp"
#include "writers/html/raw_xml.hpp"

namespace brenk_writers::epub::markup {

// Every inline list below the blocks (innermost first) and every raw block, for changing them
// in place; `id` sees every identifier of the tree and returns its replacement, if any.
struct Visitor {
  std::function<std::optional<std::string>(std::string_view)> id;
  std::function<void(brenk_ast::ast::Inlines&)> inlines;
  std::function<void(brenk_ast::ast::RawBlock&)> raw_block;
};
void walk(brenk_ast::ast::Blocks& blocks, const Visitor& visitor);

// Every image below the blocks, in document order (an image before those of its description),
// given to `on_image` as the walk reaches it; and every inline list that holds an image as one
// of its own nodes, given to `on_list` for changing it in place once the walk has passed over
// it and the lists below it. A list is never changed before an image it holds is reached.
void for_each_image(brenk_ast::ast::Blocks& blocks, const std::function<void(const brenk_ast::ast::Target&)>& on_image,
                    const std::function<void(brenk_ast::ast::Inlines&)>& on_list);

// The ids of the tree as the dialect writes them (raw_xml::id_for).
void map_ids(brenk_ast::ast::Blocks& blocks, html::raw_xml::Dialect dialect);

// Raw HTML blocks and the raw HTML of every inline list re-serialised for the dialect, their
// addresses decided by `addresses` (kept as they are when it is null).
void settle_raw_html(brenk_ast::ast::Blocks& blocks, html::raw_xml::Dialect dialect,
                     const html::raw_xml::Addresses* addresses);

// map_ids and settle_raw_html in one walk.
void map_ids_and_settle_raw_html(brenk_ast::ast::Blocks& blocks, html::raw_xml::Dialect dialect,
                                 const html::raw_xml::Addresses* addresses);

// What a link address becomes in the book: the chapter file and id of an anchor the book
// holds ("#intro" to "ch003.xhtml#intro"), the address percent-encoded where it names a scheme
// (a remote page, mail), or nullopt when it names nothing the book holds (a file beside the
// source, an anchor that is not there).
std::optional<std::string> book_address(std::string_view url, const media::IdMap& map,
                                        html::raw_xml::Dialect dialect);

// Links point where book_address says; a link to nothing the book holds is written as its
// text. The same for the links and pictures of raw HTML.
void resolve_links(brenk_ast::ast::Blocks& blocks, const media::IdMap& map, html::raw_xml::Dialect dialect);

}  // namespace brenk_writers::epub::markup
