// Notes: a reference in the text, the note after the body; footnote syntax or numbered labels.
#include "writers/common/lists.hpp"
#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace fill = common::fill;

std::string State::render_block(const ast::Block& b) { return block(b, columns); }

std::string State::render_offset_paragraph(const ast::Inlines& inlines, std::size_t offset) {
  Pieces pieces;
  extend_pieces(inlines, pieces);
  guard_block_starts(pieces, false);
  std::uint32_t cols = columns > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(columns);
  return fill::fill_offset(pieces, cols, offset, wrap);
}

std::string State::record_note(const ast::Blocks& blocks) {
  RangesAside aside(protected_ranges);
  // The slot is taken before the body is rendered, so notes inside it come after it.
  notes.emplace_back();
  const std::size_t n = notes.size();
  const bool first_paragraph =
      !blocks.empty() && (blocks[0].is<ast::Plain>() || blocks[0].is<ast::Para>());
  std::string reference, entry;
  if (on(Extension::footnotes)) {
    reference = "[^" + std::to_string(n) + "]";
    std::string label = reference + ":";
    std::string body = common::lists::join_loose(note_body(blocks));
    if (body.empty()) entry = label;
    else if (first_paragraph) entry = label + " " + body;
    else entry = label + "\n" + fill::indent_block(body, "    ", "    ");
  } else {
    reference = "[" + std::to_string(n) + "]";
    std::string body = common::lists::join_loose(offset_note_body(blocks, reference.size() + 1));
    if (body.empty()) entry = reference;
    else entry = reference + (first_paragraph ? " " : "\n") + body;
  }
  notes[n - 1] = std::move(entry);
  return reference;
}

}  // namespace brenk_writers::markdown
