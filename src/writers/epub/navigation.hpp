// The table of contents: toc.ncx and nav.xhtml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/ast.hpp"
#include "writers/epub/epub.hpp"
#include "writers/epub/media.hpp"
#include "writers/epub/metadata.hpp"

namespace brenk_writers::epub::navigation {

// Entries nested deeper than this are left out: the NCX indents each level, so its size would
// grow with the square of the nesting (section divisions of the document nest without bound).
inline constexpr std::uint32_t kMaxTocDepth = 100;

struct TocEntry {
  std::string id;
  brenk_ast::ast::Inlines label;
  std::string file;
  std::vector<TocEntry> children;
};

// The entries of the section divisions down to `depth`, their files still empty: collected
// before the divisions are cut into chapter files, so that the divisions need not be kept.
std::vector<TocEntry> collect(const brenk_ast::ast::Blocks& blocks, std::uint32_t depth);
// Each entry's file: the chapter file its id was recorded in, else left empty.
void place(std::vector<TocEntry>& entries, const media::IdMap& map);

std::string toc_ncx(const metadata::BookMeta& package_meta, const metadata::BookMeta& doc_meta,
                    const std::vector<TocEntry>& entries, const std::optional<std::string>& cover_id);

std::string nav_xhtml(EpubVersion version, const metadata::BookMeta& package_meta,
                      const metadata::BookMeta& doc_meta, const std::vector<TocEntry>& entries, bool has_cover,
                      bool toc_wanted, const std::vector<std::string>& stylesheets,
                      const std::optional<std::string>& fallback_title);

brenk_ast::ast::Inlines nav_label_inlines(const brenk_ast::ast::Inlines& inlines);

}  // namespace brenk_writers::epub::navigation
