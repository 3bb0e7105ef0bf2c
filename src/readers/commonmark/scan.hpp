// Scanners around links: labels, destinations, titles, reference and abbreviation definitions,
// and the unescaping of backslash escapes and character references. All are pure; failure is
// an absent result and the caller keeps the characters as text. Positions are byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"
#include "readers/commonmark/ir.hpp"

namespace brenk_readers::commonmark::scan {

// Collapses Unicode white space runs to one space (trimmed) and case-folds the label.
std::string normalize_label(std::string_view label);

bool is_ascii_punct(char c);

// The code point at pos, or none at/after the end or off a character boundary.
std::optional<char32_t> char_at(std::string_view text, std::size_t pos);

// Destination source text (escapes kept) and the position after it.
std::optional<std::pair<std::string, std::size_t>> scan_destination(std::string_view text,
                                                                    std::size_t start);
// Title between its delimiters (escapes kept) and the position after the closing delimiter.
std::optional<std::pair<std::string, std::size_t>> scan_title(std::string_view text,
                                                              std::size_t open);

enum class TitleOutcome { NoTitle, BadTitle, TrailingText, Title };
struct TitleResult {
  TitleOutcome outcome = TitleOutcome::NoTitle;
  std::string title;
  std::size_t end = 0;  // for Title: position of the line feed ending it (or the end)
};
TitleResult try_reference_title(std::string_view text, std::size_t pos);

// Title after a definition's destination (empty when none) and the end position.
std::optional<std::pair<std::string, std::size_t>> scan_following_title(std::string_view text,
                                                                        std::size_t pos);

struct ReferenceDefinition {
  std::string label;  // normalised
  LinkDef def;
  std::size_t rest = 0;  // byte offset of the text after the definition
};
std::optional<ReferenceDefinition> parse_link_reference_definition(std::string_view text,
                                                                   bool markdown);
// A count that grows whenever a definition scan of this thread reaches the end of its text.
// When it did not grow across a parse, the parse reads the same on any longer text.
std::uint64_t end_hits();
// The offset of the text after an abbreviation definition line, or none.
std::optional<std::size_t> parse_abbreviation_definition(std::string_view text);

std::string unescape_string(std::string_view text);
// A character reference at text[pos] == '&': replacement and the position after ";".
std::optional<std::pair<std::string, std::size_t>> scan_entity(std::string_view text,
                                                               std::size_t pos);

ast::Target def_target(const LinkDef& def);

}  // namespace brenk_readers::commonmark::scan
