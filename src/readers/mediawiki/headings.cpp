/*
 * Decides whether a line opens a heading and builds the identifier of a heading. is_header_line
 * measures the opening run, gets the end of the region the heading may cover, and looks for a
 * closing run inside it. Both answers are kept in HeaderScan under offsets into chars, so one
 * HeaderScan must not be used for two texts.
 */
#include "readers/mediawiki/headings.hpp"

#include <algorithm>
#include <vector>

#include "readers/heading_ids.hpp"
#include "readers/mediawiki/ids.hpp"
#include "readers/transliterate.hpp"

namespace brenk_readers::mediawiki {

namespace blocks {

// Seven or more '=' give 0, not 6.
std::size_t opening_run(Chars chars, std::size_t s) {
  std::size_t e = line_end(chars, s), j = s;
  while (j < e && chars[j] == '=') ++j;
  std::size_t run = j - s;
  return run >= 1 && run <= 6 ? run : 0;
}

// The first run of '=' outside a skipped construct decides. After an opening of 2, a lone '=' in
// the title ends the search without a closer, even if '==' follows later.
std::optional<std::size_t> header_closer(Chars chars, std::size_t from, std::size_t region_end,
                                         std::size_t opening, TagBounds& tb) {
  std::size_t p = from;
  const std::size_t e = std::min(region_end, chars.size());
  while (p < e) {
    // An end that does not lie beyond p is ignored, otherwise the loop would not advance.
    if (auto end = tb.skip_construct(p); end && *end > p) {
      p = std::min(*end, e);
      continue;
    }
    if (chars[p] == '=') {
      std::size_t q = p;
      while (q < e && chars[q] == '=') ++q;
      if (q - p >= opening) return p;
      return std::nullopt;
    }
    ++p;
  }
  return std::nullopt;
}

// The region runs from line a to the end of the last line before a blank line or a line that
// starts a block, so a closing run may stand on a later line.
std::size_t header_region_end_scan(Chars chars, std::size_t a, HeaderScan& hs, TagBounds& tb) {
  if (auto it = hs.region_ends.find(a); it != hs.region_ends.end()) return it->second;
  const std::size_t len = chars.size();
  std::vector<std::size_t> starts{a};
  for (;;) {
    std::size_t eol = line_end(chars, starts.back());
    if (eol >= len) break;
    std::size_t next = eol + 1;
    if (next >= len || blank(chars, next, line_end(chars, next))) break;
    starts.push_back(next);
  }
  // From the last line back to the first: the region of the following line is then already in the
  // memo, and the call below returns at once instead of recursing once per line.
  for (std::size_t k = starts.size(); k-- > 0;) {
    std::size_t s = starts[k];
    if (hs.region_ends.count(s)) continue;
    std::size_t eol = line_end(chars, s);
    std::size_t end;
    if (eol >= len) {
      end = len;
    } else {
      std::size_t next = eol + 1;
      if (next >= len || blank(chars, next, line_end(chars, next)) ||
          line_starts_block_scan(chars, next, hs, tb))
        end = eol;
      else
        end = header_region_end_scan(chars, next, hs, tb);
    }
    hs.region_ends[s] = end;
  }
  return hs.region_ends[a];
}

bool is_header_line(Chars chars, std::size_t a, HeaderScan& hs, TagBounds& tb) {
  if (auto it = hs.heading_lines.find(a); it != hs.heading_lines.end()) return it->second;
  bool result = false;
  // The region is worked out only for lines with a valid opening run.
  if (std::size_t j = opening_run(chars, a)) {
    std::size_t e = header_region_end_scan(chars, a, hs, tb);
    result = header_closer(chars, a + j, e, j, tb).has_value();
  }
  hs.heading_lines[a] = result;
  return result;
}

}  // namespace blocks

// The GitHub style wins when both styles are enabled; with neither the identifier is empty.
// Transliterated text is slugged a second time, since the replacement may bring in characters the
// slug would change.
std::string Parser::heading_identifier(const ast::Inlines& inlines) {
  using brenk_core::extensions::Extension;
  std::string t = ast::to_plain_text(inlines);
  if (extensions.has(Extension::gfm_auto_identifiers)) {
    std::string x = ast::slug_gfm(ids::emoji_to_aliases(t));
    if (extensions.has(Extension::ascii_identifiers))
      x = ast::slug_gfm(transliterate::transliterate_ascii(x));
    return id_registry.assign_with_separator(std::move(x), '-');
  }
  if (extensions.has(Extension::auto_identifiers)) {
    std::string x = ids::mediawiki_slug(t);
    if (extensions.has(Extension::ascii_identifiers))
      x = ids::mediawiki_slug(transliterate::transliterate_ascii(x));
    return id_registry.assign_with_separator(std::move(x), '_');
  }
  return {};
}

}  // namespace brenk_readers::mediawiki
