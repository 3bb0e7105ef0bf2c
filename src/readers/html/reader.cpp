/*
 * Turns the text of an HTML page into a document: line ends are made uniform, the text becomes a
 * tree, the tree is split into head and body, and a converter builds blocks from the body. A whole
 * page and a chapter take the same path, a chapter with extra converter settings. Names and texts
 * in the tree may be views into the normalized input, so the input and its storage must outlive
 * the tree.
 */
#include "readers/html/html.hpp"

#include "readers/html/convert/converter.hpp"
#include "readers/html/tokenize.hpp"
#include "readers/html/tree.hpp"
#include "readers/note_copies.hpp"

namespace brenk_readers::html {

// The result views either `text` or `storage`, so both must outlive it. `storage` is appended to
// and must come in empty; it stays untouched when there is no '\r'. "a\r\n\rb" becomes "a\n\nb".
std::string_view normalize(std::string_view text, std::string& storage) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.find('\r') == std::string_view::npos) return text;
  storage.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      storage += text[i];
      continue;
    }
    storage += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return storage;
}

namespace {

Chapter read_html(std::string_view text, const brenk_core::ReaderOptions& options, bool chapter,
                  bool (*rewritten)(std::string_view url) = nullptr) {
  std::string storage;
  std::string_view input = normalize(text, storage);
  // The tree goes with the arena, after the converter and the notes that point into it.
  memory::Arena arena;
  // Holds the tree when the arena keeps nothing: `nodes` then refers to this variable, otherwise
  // to a tree kept in the arena.
  tree::Nodes owner;
  tree::Facts facts;
  const tree::Nodes& nodes = tree::build_kept_tree(input, arena, owner, facts);
  tree::Located where = tree::locate(nodes);
  convert::Converter converter(options.extensions, false,
                               note_copies::note_copy_allowance_for(input.size()), input.size());
  if (chapter) converter.keep_unindexed_noterefs();
  if (rewritten) converter.count_targets_if(rewritten);
  if (!facts.has_input) converter.page_has_no_input();
  notes::NoteMap found;
  std::uint64_t note_nodes = note_copies::note_copy_allowance_for(input.size()) / note_copies::kNodeCost;
  // Endnotes are list items with ids inside an element of the endnotes role: a page without
  // either has none.
  if (facts.has_id && facts.has_endnotes)
    for (const tree::Node* n : where.body) notes::collect_from_node(*n, false, found, note_nodes);
  converter.index_notes(std::move(found));
  brenk_ast::ast::Document doc;
  if (where.head) doc.meta = convert::extract_meta(*where.head);
  doc.blocks = converter.blocks(where.body, convert::ParaMode::Promote);
  return {std::move(doc), converter.made_targets(), facts.has_id_or_role};
}

}  // namespace

brenk_ast::ast::Document HtmlReader::read(std::string_view text,
                                          const brenk_core::ReaderOptions& options) const {
  return read_html(text, options, false).doc;
}

Chapter read_chapter(std::string_view text, const brenk_core::ReaderOptions& options,
                     bool (*rewritten)(std::string_view url)) {
  return read_html(text, options, true, rewritten);
}

}  // namespace brenk_readers::html
