// Turns the intermediate blocks of the block parser into the document tree: inline text is
// parsed, notes resolved, tables, figures and task lists built, headings registered as link
// targets and given identifiers.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.hpp"
#include "core/extensions.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark::resolve {

// What the heading pass (implicit header references) leaves for the resolution: each heading's
// attributes and, when its text mentions no reference, its parsed inlines, in document order.
// The resolution meets the same headings in the same order and takes them from here; the
// identifiers the pass computed serve the final tree when its headers are the same ones.
struct HeadingCache {
  // A heading whose text may read differently once notes and all targets are known.
  struct Reread {
    std::string text;   // the text without attributes, parsed again
    std::string plain;  // plain text of the inlines the identifier was computed from
  };
  struct Entry {
    ast::Box<ast::Attr> attr;
    ast::Inlines content;            // the parsed inlines, unless the text is read again
    std::unique_ptr<Reread> reread;  // only for a text that is read again
  };
  // The headings in order, with what the resolution of a heading of plain words needs: a few to
  // a cache line, read in turn.
  struct Key {
    const ir::Heading* heading = nullptr;
    bool words = false;  // the heading's text is plain words, read again from it
    std::string id;      // the identifier the heading pass gave it
    std::size_t entry = 0;  // its entry, when it is not plain words
  };
  // Keys and entries stay where they are while the lists grow.
  std::deque<Key> keys;
  std::deque<Entry> entries;  // one per key of a heading that is not plain words
  std::size_t next = 0;
  bool in_order = true;  // every heading resolved so far met its own entry
  // Headers built so far, and tables whose cells are read as documents of their own (which may
  // hold headers): a block built while this stays the same holds no header.
  std::size_t header_marks = 0;
  std::size_t headers = 0;  // headers built so far
};

ast::Blocks resolve_document(IrBody& body, LinkDefs link_defs,
                             std::map<std::string, IrBlocks>& notes, const ExampleLabels& examples,
                             brenk_core::extensions::Extensions extensions, bool markdown,
                             std::uint64_t input_length);

ast::Blocks resolve_blocks(IrBlocks& blocks, InlineEnv& env, HeadingCache& cache);
void resolve_block(IrBlock& block, InlineEnv& env, HeadingCache& cache, ast::Blocks& out);

// The heading text without its trailing attributes (a part of text), and those attributes.
std::pair<std::string_view, ast::Attr> split_header_attr(
    std::string_view text, brenk_core::extensions::Extensions extensions);
// Replaces a leading task marker ("[ ]", "[x]" or "[X]", alone or before a space) by its
// ballot box; true when there was one.
bool replace_task_marker(LeafText& text);
ast::Cell make_cell(std::string_view text, InlineEnv& env);
// The same into a cell made in place.
void fill_cell(ast::Cell& cell, std::string_view text, InlineEnv& env);
ast::Caption make_caption(std::string_view text, InlineEnv& env);

}  // namespace brenk_readers::commonmark::resolve
