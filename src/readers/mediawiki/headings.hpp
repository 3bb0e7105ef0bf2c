// '=' headings: which lines are headings, where their closing run stands.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "readers/mediawiki/parser.hpp"
#include "readers/mediawiki/tags.hpp"

namespace brenk_readers::mediawiki::blocks {

// Memo of one parse_blocks call: each line's heading region and heading test, computed once.
struct HeaderScan {
  std::unordered_map<std::size_t, std::size_t> region_ends;
  std::unordered_map<std::size_t, bool> heading_lines;
};

std::size_t line_end(Chars chars, std::size_t pos);
bool blank(Chars chars, std::size_t from, std::size_t to);
bool line_starts_block_scan(Chars chars, std::size_t p, HeaderScan& hs, TagBounds& tb);
bool is_header_line(Chars chars, std::size_t a, HeaderScan& hs, TagBounds& tb);
std::size_t header_region_end_scan(Chars chars, std::size_t a, HeaderScan& hs, TagBounds& tb);
// The start of the closing run of a heading opened by `opening` '=' characters.
std::optional<std::size_t> header_closer(Chars chars, std::size_t from, std::size_t region_end,
                                         std::size_t opening, TagBounds& tb);
// The length of the opening run of '=' at a line start; 0 when it is no heading opener.
std::size_t opening_run(Chars chars, std::size_t s);

}  // namespace brenk_readers::mediawiki::blocks
