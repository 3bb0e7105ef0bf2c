/*
 * Turns wiki source into a document: the text passes run in order, the result is decoded to code
 * points, and a Parser reads it with a shared TextIndex. Categories the parser sets aside become
 * one closing paragraph, and each switch becomes a true metadata entry.
 */
#include "readers/mediawiki/mediawiki.hpp"

#include "readers/mediawiki/parser.hpp"
#include "readers/mediawiki/preprocess.hpp"
#include "readers/mediawiki/tags.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki {

ast::Document MediawikiReader::read(std::string_view text, const brenk_core::ReaderOptions& options) const {
  std::string expanded = preprocess::expand_tabs(text);
  std::string stripped = preprocess::strip_comments(expanded);
  expanded = std::string();
  auto [body, switches] = preprocess::extract_behavior_switches(stripped);
  stripped = std::string();
  std::vector<char32_t> chars = brenk_base::utf8::to_chars(body);
  body = std::string();

  Parser parser;
  parser.extensions = options.extensions;
  // The index refers to chars and the parser to the index, so both must stay alive until
  // parse_blocks returns.
  TextIndex index(chars);
  parser.fillers = table_fill::FillAllowance(chars.size());
  parser.index = &index;
  ast::Document doc;
  doc.blocks = parser.parse_blocks(chars);
  if (!parser.categories.empty()) {
    ast::Inlines line;
    for (auto& link : parser.categories) {
      if (!line.empty()) line.push_back(ast::Space{});
      line.push_back(std::move(link));
    }
    doc.blocks.push_back(ast::Para{std::move(line)});
  }
  for (const auto& name : switches) doc.meta[name] = ast::MetaValue::boolean(true);
  return doc;
}

}  // namespace brenk_readers::mediawiki
