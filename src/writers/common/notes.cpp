/*
 * Joins collected notes to the end of a body and turns one note's blocks into items for
 * join_loose, calling back into the writer through the NotesHost virtuals to render each block.
 */
#include "writers/common/notes.hpp"

#include "writers/common/fill.hpp"

namespace brenk_writers::common::notes {

namespace ast = brenk_ast::ast;

std::string append_notes(std::string_view body, std::span<const std::string> notes) {
  std::string out(body);
  append_notes_into(out, notes);
  return out;
}

void append_notes_into(std::string& out, std::span<const std::string> notes) {
  if (!notes.empty()) {
    // An empty body gets no separator, so the result then starts with the first note.
    if (!out.empty()) out += "\n\n";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      if (i > 0) out += "\n\n";
      out += notes[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
}

std::vector<lists::Item> NotesHost::offset_note_body(const ast::Blocks& blocks,
                                                     std::size_t offset) {
  std::vector<lists::Item> items;
  items.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ast::Block& b = blocks[i];
    bool plain = b.is<ast::Plain>();
    // Only a first paragraph shares its line with the label, so only it needs the offset; any
    // other block is rendered as usual.
    if (i == 0 && (plain || b.is<ast::Para>())) {
      const ast::Inlines& ins = plain ? b.as<ast::Plain>().content : b.as<ast::Para>().content;
      items.emplace_back(plain, render_offset_paragraph(ins, offset));
    } else {
      items.emplace_back(plain, render_block(b));
    }
  }
  return items;
}

std::vector<lists::Item> NotesHost::note_body(const ast::Blocks& blocks) {
  std::vector<lists::Item> items;
  items.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string text = render_block(blocks[i]);
    // Both prefixes are the same, so the block's first line is indented too; empty lines stay
    // empty.
    if (i > 0) text = fill::indent_block(text, "    ", "    ");
    items.emplace_back(blocks[i].is<ast::Plain>(), std::move(text));
  }
  return items;
}

}  // namespace brenk_writers::common::notes
