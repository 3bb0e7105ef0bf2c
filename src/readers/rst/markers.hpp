// Line classifiers: adornments, explicit markup, list markers, fields and options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ast/ast.hpp"
#include "readers/rst/text.hpp"

namespace brenk_readers::rst::markers {

std::optional<char> adornment_char(std::string_view line);
bool is_adornment_punct(char32_t c);

enum class ExplicitKind : std::uint8_t {
  HyperlinkTarget, AnonymousTarget, Footnote, Citation, Substitution, Directive, Comment
};
struct Explicit {
  ExplicitKind kind;
  std::string label;  // footnote or citation label, or the lower-cased directive name
};
std::optional<Explicit> classify_explicit(std::string_view line);
bool is_citation_label(std::string_view label);
std::optional<std::string> directive_name(std::string_view rest);
// The end of the lines that follow line i and are blank or indented deeper than `indent`, up to
// the last non-blank one.
std::size_t indented_block_end(const Lines& lines, std::size_t i, std::size_t indent);
// The end of the explicit construct at line i: the lines after it that are blank or indented
// deeper. An empty comment (".." alone, then a blank line or nothing) is its line only: it ends
// the construct before it and takes no indented text after it.
std::size_t explicit_extent(const Lines& lines, std::size_t i);
// The end of a literal block introduced by line i (which ends a paragraph with "::"), or i + 1
// when none follows: the lines indented deeper than `text_indent` after the blank lines, or the
// lines at that indentation starting with one punctuation character.
std::size_t literal_block_end(const Lines& lines, std::size_t i, std::size_t text_indent);
// Body lines of an explicit construct or field: lines[s] without its first `skip` characters,
// then lines s+1 .. e-1 dedented by their common indentation.
Lines explicit_body(const Lines& lines, std::size_t s, std::size_t e, std::size_t skip);

std::optional<std::size_t> bullet_content_col(std::string_view line);

struct Enumerator {
  std::int32_t start = 1;
  brenk_ast::ast::ListNumberDelimiter delim = brenk_ast::ast::ListNumberDelimiter::DefaultDelim;
  brenk_ast::ast::ListNumberStyle style = brenk_ast::ast::ListNumberStyle::DefaultStyle;
  std::size_t content_col = 0;
  std::string_view token;
};
std::optional<Enumerator> enumerator(std::string_view line);
bool enum_compatible(std::string_view line, brenk_ast::ast::ListNumberStyle style,
                     brenk_ast::ast::ListNumberDelimiter delim);
bool item_well_formed(const Lines& lines, std::size_t j, std::size_t col,
                      brenk_ast::ast::ListNumberStyle style,
                      brenk_ast::ast::ListNumberDelimiter delim);

std::optional<std::pair<std::string, std::size_t>> field_marker(std::string_view line);
std::optional<std::pair<std::string, std::size_t>> option_marker(std::string_view line);

}  // namespace brenk_readers::rst::markers
