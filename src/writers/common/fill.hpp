// Line filling: running text laid out greedily, word by word, in lines of a display width.
//
// Every text writer fills paragraphs with this module instead of writing its own filler:
//   1. turn the inlines into a run of `Piece`s (Text parts of words, breakable Space,
//      SoftBreak for a source line end, LineBreak for a hard break); consecutive Text pieces
//      form one word that is never split;
//   2. pick the width with `fill_width(options, indent)` and whether soft breaks end lines
//      with `keeps_soft_breaks(options)`;
//   3. write the first-line marker yourself, then `fill_pieces` into a `LineSink` whose prefix
//      goes before every later line (the prefix is not counted in the width).
// `fill_lines` gives a table cell's lines, `fill_offset` a paragraph starting at a column, and
// `indent_block` prefixes an already rendered block. Widths are display columns (width.hpp).
// Filling is linear in the input: each piece is measured once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/options.hpp"

namespace brenk_writers::common::fill {

// The width under which nothing ever wraps (wrap modes none and preserve).
inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// One unit of wrappable output.
struct Piece {
  enum class Kind : std::uint8_t { Text, Space, SoftBreak, LineBreak };
  Kind kind = Kind::Space;
  std::string content;  // Text only; may hold line feeds

  static Piece text(std::string s) { return Piece{Kind::Text, std::move(s)}; }
  static Piece text(std::string_view s) { return Piece{Kind::Text, std::string(s)}; }
  static Piece text(const char* s) { return Piece{Kind::Text, std::string(s)}; }
  static Piece space() { return Piece{Kind::Space, {}}; }
  static Piece soft_break() { return Piece{Kind::SoftBreak, {}}; }
  static Piece line_break() { return Piece{Kind::LineBreak, {}}; }
};

// Where filled text goes.
class Sink {
 public:
  virtual ~Sink() = default;
  // Appends text holding no line feed to the current line.
  virtual void write_segment(std::string_view segment) = 0;
  // Ends the current line.
  virtual void end_line() = 0;
  // Appends text that may hold line feeds: each line feed ends the current line.
  void write(std::string_view text);
};

// Writes into one string. Line ends are written lazily (line ends at the very end of a fill
// never reach `out`), an empty line gets no prefix and the first line never gets it.
class LineSink final : public Sink {
 public:
  LineSink(std::string& out, std::string_view prefix = {}) : prefix(prefix), out(out) {}
  void write_segment(std::string_view segment) override;
  void end_line() override;

  std::string_view prefix;          // before every line after the first
  std::size_t pending_newlines = 0;  // line ends owed
  std::string& out;
  bool at_line_start = true;
  bool first_line = true;
};

// Collects finished lines.
class LineVecSink final : public Sink {
 public:
  void write_segment(std::string_view segment) override { current.append(segment); }
  void end_line() override;

  std::vector<std::string> lines;
  std::string current;
};

// A run of pieces placed as one unit: (start, end) piece indices, end exclusive.
using SpanRange = std::pair<std::size_t, std::size_t>;

// The fill width a writer uses: under wrap auto the columns less `indent`, at least 1; under
// none and preserve kUnlimited.
std::size_t fill_width(const brenk_core::WriterOptions& options, std::size_t indent = 0);
// Whether SoftBreak ends a line: only under wrap preserve.
bool keeps_soft_breaks(const brenk_core::WriterOptions& options);

// Fills `pieces` into `sink` at `width` columns, the first line starting at `start_column`.
// `line_has_text`: the caller already wrote text on the current line. `spans`, in increasing
// order, name runs placed as one unit (never broken when they fit on a line); pass {} unless
// you emit markup that must stay together.
void fill_pieces(std::span<const Piece> pieces, Sink& sink, std::size_t width,
                 std::size_t start_column, bool keep_soft_breaks, bool line_has_text,
                 std::span<const SpanRange> spans = {});

// The lines of `pieces` filled at `width` (0 counts as 1) from column 0; SoftBreak is a space.
// At least one line; trailing empty lines are dropped.
std::vector<std::string> fill_lines(std::span<const Piece> pieces, std::size_t width);

// A paragraph whose first line starts at column `offset`, filled by the wrap mode.
std::string fill_offset(std::span<const Piece> pieces, std::uint32_t columns, std::size_t offset,
                        brenk_core::WrapMode wrap);

// `first_prefix` before the first line, `rest_prefix` before every later non-empty line;
// empty lines stay empty and a trailing line feed ends the result.
std::string indent_block(std::string_view text, std::string_view first_prefix,
                         std::string_view rest_prefix);
void indent_block_into(std::string& out, std::string_view text, std::string_view first_prefix,
                       std::string_view rest_prefix);

}  // namespace brenk_writers::common::fill
