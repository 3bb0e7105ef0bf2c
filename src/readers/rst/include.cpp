// The include directive: another reStructuredText file read as blocks of its own.
//
// Documents are untrusted: a file is read only through the core file guard, confined under the
// working directory (a relative path whose resolved location stays inside it; regular files
// only, opened without blocking, within the per-file and per-document byte caps), and the number
// of reads per conversion is capped, since a small file that includes itself twice would
// otherwise be read 2^64 times within the depth limit.
#include "base/unicode/utf8.hpp"
#include "readers/rst/parser.hpp"

namespace brenk_readers::rst {

namespace {

// Included files nest at most this deep below the document.
constexpr unsigned kMaxIncludeDepth = 64;
// At most this many include reads per conversion.
constexpr unsigned kMaxIncludeReads = 1000;

}  // namespace

void Parser::include(std::string_view path, ast::Blocks& out) {
  if (include_depth >= kMaxIncludeDepth || path.empty() || path[0] == '/') return;
  if (allowances.include_reads >= kMaxIncludeReads) return;
  ++allowances.include_reads;
  if (!allowances.files) allowances.files.emplace(brenk_base::files::AbsolutePaths::kAsGiven);
  std::optional<std::string> text = allowances.files->read(path);
  if (!text || brenk_base::utf8::validate(*text)) return;
  std::string storage;
  Lines lines = preprocess(*text, storage);
  text.reset();
  definitions::Definitions defs = definitions::collect_definitions(lines);
  Parser inner(defs, extensions, include_depth + 1, allowances);
  // The nesting limits count across files.
  inner.block_depth = block_depth;
  inner.inline_depth = inline_depth;
  ast::Blocks bs = inner.blocks(lines);
  if (auto cites = inner.citation_block()) bs.push_back(std::move(*cites));
  inner.resolve_deferred(bs);
  for (auto& b : bs) out.push_back(std::move(b));
}

}  // namespace brenk_readers::rst
