// The read position of the block parser inside one line, with the recognisers of the markers
// that open blocks. The recognisers only look; the block parser decides what to consume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "ast/ast.hpp"

namespace brenk_readers::commonmark::cursor {

using brenk_ast::ast::ListNumberDelimiter;
using brenk_ast::ast::ListNumberStyle;

struct ListMarker {
  std::optional<std::string> label;
  std::int64_t start = 1;
  std::size_t width = 0;
  bool bullet = false;
  bool single_letter = false;
  bool hash = false;
  bool empty = false;
  ListNumberDelimiter delimiter = ListNumberDelimiter::DefaultDelim;
  ListNumberStyle style = ListNumberStyle::DefaultStyle;
  char marker = 0;
};

enum class DefinitionMarker { None, WithContent, Empty };

class Cursor {
 public:
  explicit Cursor(std::string_view line) : line(line) {}

  std::string_view line;
  std::size_t pos = 0;
  std::size_t column = 0;
  std::size_t indent = 0;

  bool at_end() const { return pos >= line.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos + ahead < line.size() ? line[pos + ahead] : '\0';
  }
  // Inline: block starts ask for it many times per line.
  std::string_view remaining() const {
    if (pos >= line.size()) return {};
    if ((static_cast<unsigned char>(line[pos]) & 0xC0) == 0x80) return {};
    return std::string_view(line.data() + pos, line.size() - pos);
  }
  bool rest_blank() const;

  // Consumes one byte, keeping the display column.
  void advance();
  // Consumes the rest of the line at once (the column is no longer needed there).
  void to_end() {
    if (pos < line.size()) column += line.size() - pos;
    pos = line.size();
  }
  // Consumes spaces and tabs until the column has grown by 4 or a non-blank byte is reached.
  void advance_columns();
  // Columns of spaces and tabs at the cursor (not consumed).
  std::size_t measure_indent() const;
  // Consumes spaces and tabs worth up to n columns.
  void consume_columns(std::size_t n);
  // Consumes all spaces and tabs at the cursor.
  void skip_blanks();

  bool thematic_break() const;
  std::optional<int> setext_underline() const;
  DefinitionMarker definition_marker_at() const;
  std::optional<ListMarker> list_marker_at(bool fancy, bool example, bool hash) const;
  std::optional<ListMarker> enumerator_at(std::size_t position) const;
  std::optional<ListMarker> example_marker(ListNumberDelimiter delimiter, std::string label,
                                           std::size_t after) const;
  std::optional<ListMarker> example_marker_paren() const;

 private:
  bool blank_from(std::size_t position) const;
};

// An enumerator at position: its value, style and length in bytes.
std::optional<std::tuple<std::int64_t, ListNumberStyle, std::size_t>> parse_enum_body(
    std::string_view line, std::size_t position);
std::pair<std::string, std::size_t> parse_example_label(std::string_view line,
                                                        std::size_t position);

}  // namespace brenk_readers::commonmark::cursor
