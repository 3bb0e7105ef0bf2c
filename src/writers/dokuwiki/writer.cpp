// The writer: the body, with preserved soft breaks as line feeds.
#include <algorithm>

#include "writers/dokuwiki/dokuwiki.hpp"
#include "writers/dokuwiki/render.hpp"

namespace brenk_writers::dokuwiki {

std::string DokuwikiWriter::render_document(const ast::Document& doc, const brenk_core::WriterOptions& options) const {
  reset_copy_work();
  std::string body = render_blocks(doc.blocks, options.wrap);
  std::replace(body.begin(), body.end(), kSoftBreak, '\n');
  return body;
}

}  // namespace brenk_writers::dokuwiki
