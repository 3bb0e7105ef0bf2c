/*
 * Reads reStructuredText by collecting definitions from the lines, parsing them into blocks, and
 * resolving deferred references last, when the citation block is already in the document.
 */
#include "readers/rst/reader.hpp"

#include "readers/note_copies.hpp"
#include "readers/rst/definitions.hpp"
#include "readers/rst/parser.hpp"

namespace brenk_readers::rst {

ast::Document RstReader::read(std::string_view text, const brenk_core::ReaderOptions& options) const {
  // The lines are views into this string, so it must stay alive and unchanged while they are
  // parsed.
  std::string storage;
  Lines lines = preprocess(text, storage);
  definitions::Definitions defs = definitions::collect_definitions(lines);
  Allowances allowances;
  allowances.notes = note_copies::note_copy_allowance(text.size());
  allowances.substitutions = note_copies::note_copy_allowance(text.size());
  allowances.fill = table_fill::FillAllowance(text.size());
  Parser parser(defs, options.extensions, 0, allowances);
  ast::Document doc;
  doc.blocks = parser.blocks(lines);
  if (auto cites = parser.citation_block()) doc.blocks.push_back(std::move(*cites));
  parser.resolve_deferred(doc.blocks);
  return doc;
}

}  // namespace brenk_readers::rst
