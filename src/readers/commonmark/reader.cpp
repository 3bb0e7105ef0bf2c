#include "readers/commonmark/reader.hpp"

#include <cstring>

#include "readers/commonmark/block.hpp"
#include "readers/commonmark/metadata.hpp"
#include "readers/commonmark/resolve.hpp"
#include "readers/utf8.hpp"

namespace brenk_readers::commonmark {

std::string_view CommonmarkReader::normalize(std::string_view text, std::string& storage) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (std::memchr(text.data(), '\t', text.size()) == nullptr &&
      std::memchr(text.data(), '\r', text.size()) == nullptr &&
      std::memchr(text.data(), '\0', text.size()) == nullptr)
    return text;
  storage.clear();
  storage.reserve(text.size() + text.size() / 8);
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      std::size_t n = 4 - column % 4;
      storage.append(n, ' ');
      column += n;
    } else if (c == '\n') {
      storage.push_back('\n');
      column = 0;
    } else if (c == 0) {
      // U+0000 would reach the tree and be lost later; readers of this kind replace it.
      storage.append("\xEF\xBF\xBD");
      ++column;
    } else if (c == '\r') {
      storage.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      column = 0;
    } else {
      storage.push_back(static_cast<char>(c));
      if ((c & 0xC0) != 0x80) ++column;  // count characters, not bytes
    }
  }
  return storage;
}

brenk_ast::ast::Document CommonmarkReader::read(std::string_view text,
                                                const brenk_core::ReaderOptions& options) const {
  std::string storage;
  std::string_view body = normalize(text, storage);
  const bool markdown = options.greedy_paragraphs;
  brenk_ast::ast::Document doc;
  if (auto front = frontmatter::extract(body, options.extensions, markdown)) {
    body = front->rest;
    doc.meta = std::move(front->meta);
  }
  ParsedBlocks parsed = block::parse(body, options.extensions, markdown);
  doc.blocks = resolve::resolve_document(parsed.blocks, std::move(parsed.link_defs), parsed.notes,
                                         parsed.examples, options.extensions, markdown,
                                         body.size());
  return doc;
}

}  // namespace brenk_readers::commonmark
