// Notes collected by a text writer and appended after its body.
//
// Writers that put notes at the end call `append_notes(body, notes)`. The CommonMark, Markdown
// and plain-text writers implement `NotesHost` on their render state: they supply
// `render_offset_paragraph` and `render_block`, and get `offset_note_body` and `note_body`.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "writers/common/lists.hpp"

namespace brenk_writers::common::notes {

// The body, an empty line and the notes joined by empty lines (either part may be absent);
// every line feed at the end is removed.
std::string append_notes(std::string_view body, std::span<const std::string> notes);
// The same made of `body` in place, for a body too large to copy once more.
void append_notes_into(std::string& body, std::span<const std::string> notes);

class NotesHost {
 public:
  virtual ~NotesHost() = default;
  // The inlines of a Plain or Para as a filled paragraph whose first line starts at `offset`.
  virtual std::string render_offset_paragraph(const brenk_ast::ast::Inlines& inlines,
                                              std::size_t offset) = 0;
  // One block through the writer's own block rendering.
  virtual std::string render_block(const brenk_ast::ast::Block& block) = 0;

  // A note's blocks as items for join_loose: a first Plain or Para continues after the label.
  std::vector<lists::Item> offset_note_body(const brenk_ast::ast::Blocks& blocks,
                                            std::size_t offset);
  // A note's blocks as items, every block after the first indented by four spaces.
  std::vector<lists::Item> note_body(const brenk_ast::ast::Blocks& blocks);
};

}  // namespace brenk_writers::common::notes
