// The writer: the body and the closing references.
#include "writers/mediawiki/mediawiki.hpp"
#include "writers/mediawiki/state.hpp"

namespace brenk_writers::mediawiki {

// Renders the blocks with a State of its own, so nothing carries over between renders, then adds
// the references element if a note was written and trims the final newlines.
std::string MediawikiWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  State st;
  st.wrap = options.wrap;
  std::string body = st.block_seq(doc.blocks, false);
  if (st.notes_written) {
    trim_trailing_newlines(body);
    body += "\n\n<references />";
  }
  trim_trailing_newlines(body);
  return body;
}

}  // namespace brenk_writers::mediawiki
