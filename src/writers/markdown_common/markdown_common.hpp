// Output functions shared by the Markdown dialect writers and the CommonMark writer: link
// destinations, indented code, block-quote prefixes, code spans, autolinks, breakable raw HTML
// and the tests that decide escaping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/ast.hpp"
#include "writers/common/fill.hpp"

namespace brenk_writers::markdown_common {

using brenk_writers::common::fill::Piece;

// The text between the parentheses of an inline link or image. A URL that could end the link
// or change on read-back (blanks, controls, angle brackets, parentheses, an empty URL) is
// written between angle brackets; backslashes and "<", ">" are escaped, line ends become
// character references; an ampersand that would start a reference gets a backslash. A title
// follows in double quotes with its backslashes and double quotes escaped.
std::string destination(const brenk_ast::ast::Target& target);

// An indented code block (four blanks per non-empty line, no trailing line feed).
std::string indent_code(std::string_view code);

// "> " before every non-empty line, ">" for empty ones; the empty text gives "> ".
std::string quote_block(std::string_view text);

// False only when both characters are present and both alphanumeric (Unicode).
bool is_word_boundary(std::optional<char32_t> before, std::optional<char32_t> after);

// No identifier, no pairs, and the single class "uri" or "email".
bool is_autolink_class(const brenk_ast::ast::Attr& attr);

// "&name;" at the start of the text with a name of the HTML5 named references.
bool begins_named_entity(std::string_view text);
// "&#digits;" or "&#x hexdigits;" at the start of the text.
bool begins_numeric_reference(std::string_view text);

// "<url>" or "<address>" when the link can be written as an autolink.
std::optional<std::string> autolink(const brenk_ast::ast::Inlines& label, std::string_view url);

// Inline code between backtick fences one longer than its longest backtick run, padded with a
// blank on each side when it holds a backtick or when read-back would strip its edge blanks.
// Line ends become blanks (read-back turns them into blanks anyway).
std::string code_span(std::string_view code);

// Appends raw HTML: one piece, or with `breakable` words cut at blanks outside double quotes.
void push_html(std::vector<Piece>& pieces, std::string_view html, bool breakable);

}  // namespace brenk_writers::markdown_common
