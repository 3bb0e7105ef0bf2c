// What the parts of the DokuWiki reader call of one another.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "readers/dokuwiki/helpers.hpp"
#include "readers/table_fill.hpp"

namespace brenk_readers::dokuwiki {

inline constexpr std::size_t kMaxDepth = 32;  // nested constructs are entered only below this

using Chars = std::u32string_view;

// What every part of one read shares.
struct Flags {
  bool smart = false;
  bool math = false;
  bool raw_html = true;  // off: HTML and PHP regions show as code
  table_fill::FillAllowance* fill = nullptr;
};

// Whitespace here is the Unicode White_Space property.
bool is_ws(char32_t c);

namespace blocks {
using Lines = std::vector<std::string_view>;
brenk_ast::ast::Blocks parse_blocks(std::string_view text, const Flags& flags, std::size_t depth);
brenk_ast::ast::Blocks parse_blocks_str(Chars text, const Flags& flags, std::size_t depth);
// A list item's line, as DokuWiki reads one: two or more spaces, or one or more tabs, then '*'
// (bullet) or '-' (ordered). Its depth counts the steps of indentation (two spaces or a tab);
// the item's text follows the marker.
struct ListMarker {
  std::size_t depth = 0;
  char kind = 0;
  std::size_t text = 0;  // offset of the text after the marker
};
std::optional<ListMarker> list_marker(std::string_view line);
std::vector<std::string_view> split_row(std::string_view line);
}  // namespace blocks

namespace inlines {
struct Allowance {
  std::size_t left = 0;
  void charge(std::size_t n) { left = n >= left ? 0 : left - n; }
};
std::size_t allowance_for(std::size_t length);
// Inline parse of a text with leading and trailing spaces and soft breaks removed.
brenk_ast::ast::Inlines inline_content(std::string_view text, const Flags& flags, std::size_t depth);
// A whole character array scanned with no stop rule (a fresh allowance, quote flags off).
brenk_ast::ast::Inlines scan_all(Chars chars, const Flags& flags, std::size_t depth);
}  // namespace inlines

namespace links {
struct Found {
  brenk_ast::ast::Inlines inlines;
  std::size_t next = 0;
};
// The searches of one scanned text, shared by its recognisers.
using CharFinder = helpers::Finder<char32_t>;

std::optional<Found> parse_link(Chars chars, std::size_t index, CharFinder& finder);
std::optional<Found> parse_media(Chars chars, std::size_t index, CharFinder& finder);
std::optional<Found> parse_footnote(Chars chars, std::size_t index, const Flags& flags, std::size_t depth,
                                    CharFinder& finder);
std::optional<Found> parse_angle(Chars chars, std::size_t index, const Flags& flags, std::size_t depth,
                                 CharFinder& finder);
std::optional<std::size_t> parse_macro(Chars chars, std::size_t index);
std::optional<Found> parse_nowiki_pct(Chars chars, std::size_t index, CharFinder& finder);
brenk_ast::ast::Inlines tokenize_text(Chars text);
std::string resolve_id(Chars id);
std::string display_id(Chars id);
bool is_external(Chars target);
}  // namespace links

std::string to_utf8(Chars chars);
std::u32string to_chars(std::string_view text);

}  // namespace brenk_readers::dokuwiki
