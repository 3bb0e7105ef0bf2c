/*
 * Decodes the UTF-8 input to code points, dropping carriage returns so that CR LF becomes one line
 * feed, then parses the blocks under one context whose fill allowance is sized by the decoded
 * length.
 */
#include "readers/jira/block.hpp"
#include "readers/jira/jira.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::jira {

brenk_ast::ast::Document JiraReader::read(std::string_view text, const brenk_core::ReaderOptions&) const {
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n;
    char32_t c = brenk_base::utf8::decode_at(text, i, &n);
    if (c != '\r') chars.push_back(c);
    i += n;
  }
  block::Context context{table_fill::FillAllowance(chars.size())};
  brenk_ast::ast::Document doc;
  doc.blocks = block::blocks_from_str(chars, true, true, context, 0);
  return doc;
}

}  // namespace brenk_readers::jira
