#include "readers/commonmark/reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "readers/commonmark/block.hpp"
#include "readers/commonmark/metadata.hpp"
#include "readers/commonmark/resolve.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::commonmark {

namespace {

// The first c at or after i; the size of text when there is none.
std::size_t find_byte(std::string_view text, char c, std::size_t i) {
  if (i >= text.size()) return text.size();
  const void* p = std::memchr(text.data() + i, c, text.size() - i);
  return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : text.size();
}

template <class String>
std::string_view normalize_into(std::string_view text, String& storage) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.empty() || (std::memchr(text.data(), '\t', text.size()) == nullptr &&
                        std::memchr(text.data(), '\r', text.size()) == nullptr &&
                        std::memchr(text.data(), '\0', text.size()) == nullptr))
    return text;
  storage.clear();
  storage.reserve(text.size() + text.size() / 8);
  // Runs without a tab, CR or NUL are copied whole. The column of a tab counts the characters
  // written since the last line feed; `counted` marks how far that count has read, so every
  // byte is counted at most once.
  std::size_t column = 0;
  std::size_t counted = 0;
  auto column_here = [&] {
    const char* base = storage.data();
    std::size_t end = storage.size();
    if (const void* nl = memrchr(base + counted, '\n', end - counted)) {
      counted = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
      column = 0;
    }
    for (; counted < end; ++counted)
      if ((static_cast<unsigned char>(base[counted]) & 0xC0) != 0x80) ++column;
    return column;
  };
  const std::size_t n = text.size();
  // The next tab, CR and NUL, each searched for again only once passed.
  std::size_t tab = find_byte(text, '\t', 0);
  std::size_t cr = find_byte(text, '\r', 0);
  std::size_t nul = find_byte(text, '\0', 0);
  std::size_t i = 0;
  while (i < n) {
    if (tab < i) tab = find_byte(text, '\t', i);
    if (cr < i) cr = find_byte(text, '\r', i);
    if (nul < i) nul = find_byte(text, '\0', i);
    std::size_t j = std::min(tab, std::min(cr, nul));
    storage.append(text.data() + i, j - i);
    if (j == n) break;
    char c = text[j];
    if (c == '\t') {
      storage.append(4 - column_here() % 4, ' ');
    } else if (c == '\0') {
      // U+0000 would reach the tree and be lost later; readers of this kind replace it.
      storage.append("\xEF\xBF\xBD");
    } else {
      storage.push_back('\n');
      if (j + 1 < n && text[j + 1] == '\n') ++j;
    }
    i = j + 1;
  }
  return storage;
}

}  // namespace

std::string_view CommonmarkReader::normalize(std::string_view text, PageString& storage) {
  return normalize_into(text, storage);
}

std::string_view CommonmarkReader::normalize(std::string_view text, std::string& storage) {
  return normalize_into(text, storage);
}

namespace {

// One line as normalization writes it: tabs to the next multiple of 4 columns, NUL as U+FFFD.
template <class Out>
void expand_line(std::string_view line, Out&& out) {
  std::size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      const std::size_t n = 4 - column % 4;
      out(std::string_view("    ", n));
      column += n;
    } else if (c == '\0') {
      out(std::string_view("\xEF\xBF\xBD"));
      ++column;
    } else {
      out(std::string_view(&c, 1));
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
  }
}

// The lines of the normalized text without writing it out: lines end at LF, CR or CRLF, and
// only the lines holding a tab or NUL are written to storage; the others stay views of the
// text. `size` is the size the normalized text would have.
block::BodyLines normalize_lines(std::string_view text, PageString& storage, std::size_t& size) {
  block::BodyLines lines;
  std::vector<std::size_t> changed;
  std::size_t written = 0;
  const std::size_t n = text.size();
  std::size_t nl = find_byte(text, '\n', 0);
  std::size_t cr = find_byte(text, '\r', 0);
  std::size_t tab = find_byte(text, '\t', 0);
  std::size_t nul = find_byte(text, '\0', 0);
  std::size_t start = 0;
  std::size_t breaks = 0;
  if (cr == n && nul == n) {
    // Lines end at line feeds only: they are cut as a body is, and the lines holding tabs are
    // then found from the tabs (most lines hold none).
    lines = block::split_lines(text);
    // Every line but an unended last one ends at a line feed.
    breaks = lines.size() - (text.back() == '\n' ? 0 : 1);
    std::size_t k = 0;
    while (tab < n) {
      const char* at = text.data() + tab;
      while (lines[k].data() + lines[k].size() <= at) ++k;
      changed.push_back(k);
      expand_line(lines[k], [&](std::string_view piece) { written += piece.size(); });
      tab = find_byte(text, '\t', static_cast<std::size_t>(lines[k].data() + lines[k].size() - text.data()));
      ++k;
    }
    start = n;
  }
  while (start < n) {
    if (nl < start) nl = find_byte(text, '\n', start);
    if (cr < start) cr = find_byte(text, '\r', start);
    if (tab < start) tab = find_byte(text, '\t', start);
    if (nul < start) nul = find_byte(text, '\0', start);
    const std::size_t end = std::min(nl, cr);
    lines.push_back(text.substr(start, end - start));
    if (tab < end || nul < end) {
      changed.push_back(lines.size() - 1);
      expand_line(lines.back(), [&](std::string_view piece) { written += piece.size(); });
    }
    if (end == n) break;
    ++breaks;
    start = end + 1;
    if (text[end] == '\r' && start < n && text[start] == '\n') ++start;
  }
  // Reserved whole first, so the views of written lines stay put.
  storage.clear();
  storage.reserve(written);
  for (std::size_t k : changed) {
    const std::size_t from = storage.size();
    expand_line(lines[k], [&](std::string_view piece) { storage.append(piece); });
    lines[k] = std::string_view(storage.data() + from, storage.size() - from);
  }
  size = breaks;
  for (std::string_view line : lines) size += line.size();
  return lines;
}

// Whether the first line might open a metadata block ("---", "%" or a key with ":"); the
// metadata reader then needs the normalized text itself.
bool may_open_metadata(std::string_view text) {
  std::size_t end = std::min(find_byte(text, '\n', 0), find_byte(text, '\r', 0));
  std::string_view first = text.substr(0, end);
  return first.starts_with("---") || first.starts_with("%") ||
         first.find(':') != std::string_view::npos;
}

}  // namespace

brenk_ast::ast::Document CommonmarkReader::read(std::string_view text,
                                                const brenk_core::ReaderOptions& options) const {
  const bool markdown = options.greedy_paragraphs;
  brenk_ast::ast::Document doc;
  // Declared before the blocks, so that it ends after them.
  ir_memory::Scope ir_scope(text.size());
  std::string_view rest = text;
  if (rest.size() >= 3 && rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  const bool special = !rest.empty() && (std::memchr(rest.data(), '\t', rest.size()) != nullptr ||
                                         std::memchr(rest.data(), '\r', rest.size()) != nullptr ||
                                         std::memchr(rest.data(), '\0', rest.size()) != nullptr);
  PageString storage;
  ParsedBlocks parsed;
  std::size_t body_size = 0;
  if (special && !may_open_metadata(rest)) {
    // Lines are normalized one by one: only those with a tab or NUL are copied.
    parsed = block::parse_lines(normalize_lines(rest, storage, body_size), options.extensions,
                                markdown, text);
  } else {
    std::string_view body = normalize(text, storage);
    if (auto front = frontmatter::extract(body, options.extensions, markdown)) {
      body = front->rest;
      doc.meta = std::move(front->meta);
    }
    parsed = block::parse(body, options.extensions, markdown, text);
    body_size = body.size();
  }
  // The blocks hold texts of their own or views of the input itself: a normalized copy of the
  // input goes before the inlines and the tree are built.
  PageString().swap(storage);
  doc.blocks = resolve::resolve_document(parsed.body, std::move(parsed.link_defs), parsed.notes,
                                         parsed.examples, options.extensions, markdown, body_size);
  return doc;
}

}  // namespace brenk_readers::commonmark
