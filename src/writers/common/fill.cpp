/*
 * Breaks a sequence of pieces into lines greedily and offers helpers for choosing the width and
 * indenting the result. Filler gathers text into a word until a space, break or span arrives, then
 * decides whether the word fits on the current line. Its output goes to a Sink as segments and
 * line ends, which become either one string or a vector of lines. A span is first filled
 * separately to learn its shape and then placed. The last word is written only by the final
 * place_word, so each filling loop has to end with that call.
 */
#include "writers/common/fill.hpp"

#include <algorithm>

#include "writers/common/width.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::common::fill {

namespace detail {

using width::measure;

// column + extra > width, without overflow.
bool exceeds(std::size_t column, std::size_t extra, std::size_t width) {
  // Saturation matters because the width may be kUnlimited and the measures may already be at
  // their limit.
  return brenk_base::saturating_add(column, extra) > width;
}

// First-line width, whether the word holds a line feed, and last-line width.
struct WordMetrics {
  std::size_t first;
  bool has_newline;
  std::size_t last;
};

WordMetrics word_line_metrics(const std::vector<std::string_view>& word, std::size_t word_width) {
  bool any = false;
  for (auto part : word)
    if (part.find('\n') != std::string_view::npos) { any = true; break; }
  if (!any) return {word_width, false, word_width};
  // The parts are joined because a line can cross their borders: "ab", "c\nd" and "ef" have the
  // first line "abc" and the last line "def".
  std::string joined;
  for (auto part : word) joined.append(part);
  auto first_nl = joined.find('\n');
  auto last_nl = joined.rfind('\n');
  return {measure(std::string_view(joined).substr(0, first_nl)), true,
          measure(std::string_view(joined).substr(last_nl + 1))};
}

// The state of one fill.
struct Filler {
  Sink& sink;
  std::size_t width;
  std::size_t column;
  // Kept apart from `column`, which can be 0 on a line that already has text, for example when
  // that text has no width.
  bool line_empty;
  // A space is noted here and written only when something follows it, so spaces at the end of a
  // line disappear.
  bool space_pending = false;
  // Views into the pieces' text, which must stay alive until the word is placed.
  std::vector<std::string_view> word;
  std::size_t word_width = 0;

  void end_line() {
    sink.end_line();
    column = 0;
  }

  void add_text(std::string_view t) {
    word.push_back(t);
    word_width = brenk_base::saturating_add(word_width, measure(t));
  }

  // Places the pending word, with the space before it or a wrap in its place.
  void place_word() {
    // An empty word writes nothing, which makes a run of spaces count as one.
    if (word.empty()) return;
    WordMetrics m = word_line_metrics(word, word_width);
    if (space_pending && !line_empty) {
      // With width 10, column 7 and a word of 3, 7 + 1 + 3 exceeds 10 and the word moves to a new
      // line; a word of 2 stays. A word wider than the whole line is not split.
      if (column != 0 && exceeds(column, brenk_base::saturating_add(1, m.first), width)) {
        end_line();
      } else {
        sink.write_segment(" ");
        column = brenk_base::saturating_add(column, 1);
      }
    }
    if (m.has_newline) {
      for (auto part : word) sink.write(part);
    } else {
      for (auto part : word) sink.write_segment(part);  // known to hold no line feed
    }
    // After a line feed inside the word, only its last line counts towards the column.
    column = m.has_newline ? m.last : brenk_base::saturating_add(column, word_width);
    line_empty = false;
    word.clear();
    word_width = 0;
  }

  // Ends the line only if it has content, so leading or repeated breaks produce no blank lines.
  // The pending space is dropped, since a new line does not begin with one.
  void hard_break() {
    if (!word.empty()) {
      place_word();
      end_line();
    } else if (!line_empty) {
      end_line();
    }
    column = 0;
    line_empty = true;
    space_pending = false;
  }
};

std::string fill_span_text(std::span<const Piece> pieces, std::size_t width, std::size_t start,
                           bool keep_soft_breaks) {
  std::string out;
  LineSink sink(out);
  fill_pieces(pieces, sink, width, start, keep_soft_breaks, false, {});
  return out;
}

void place_span(Filler& f, std::span<const Piece> pieces, bool keep_soft_breaks) {
  // Read before place_word empties the word. Text directly before the span means no space may go
  // between them, even though space_pending can still be set from the space before that word.
  bool glued = !f.word.empty();
  f.place_word();
  // A trial fill from column 0 gives the width of the first line, which decides whether the span
  // wraps.
  std::string text = fill_span_text(pieces, f.width, 0, keep_soft_breaks);
  auto nl = text.find('\n');
  std::size_t first_width = measure(std::string_view(text).substr(0, nl));
  bool has_newline = nl != std::string::npos;

  std::string written_holder;
  const std::string* written = &text;
  if (!f.line_empty) {
    bool wrapped = false;
    if (!glued && f.space_pending) {
      if (exceeds(f.column, brenk_base::saturating_add(1, first_width), f.width)) {
        f.end_line();
        wrapped = true;
      } else {
        f.sink.write_segment(" ");
        f.column = brenk_base::saturating_add(f.column, 1);
      }
    }
    // The trial broke its lines as if it began at column 0. When it stays on the current line and
    // has several lines, it is filled again from the real column, so that the breaks fall in the
    // right places.
    if (!wrapped && has_newline && f.column != 0) {
      written_holder = fill_span_text(pieces, f.width, f.column, keep_soft_breaks);
      written = &written_holder;
    }
  }
  f.sink.write(*written);
  auto last_nl = written->rfind('\n');
  if (last_nl != std::string::npos)
    f.column = measure(std::string_view(*written).substr(last_nl + 1));
  else
    f.column = brenk_base::saturating_add(f.column, measure(*written));
  f.line_empty = false;
  f.space_pending = false;
  f.word_width = 0;
}

}  // namespace detail

// Calls end_line once per line feed, so implementations of write_segment called from here get no
// line feeds.
void Sink::write(std::string_view text) {
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      write_segment(text.substr(start));
      return;
    }
    write_segment(text.substr(start, nl - start));
    end_line();
    start = nl + 1;
  }
}

void LineSink::write_segment(std::string_view segment) {
  if (segment.empty()) return;
  // Line feeds are held back until text follows. Trailing ones are therefore not written, and
  // blank lines get no prefix.
  if (pending_newlines != 0) {
    out.append(pending_newlines, '\n');
    pending_newlines = 0;
  }
  // The first line goes without the prefix.
  if (at_line_start && !first_line) out.append(prefix);
  at_line_start = false;
  out.append(segment);
}

void LineSink::end_line() {
  ++pending_newlines;
  at_line_start = true;
  first_line = false;
}

void LineVecSink::end_line() {
  lines.push_back(std::move(current));
  // A moved-from string has an unspecified value, so it is cleared before reuse.
  current.clear();
}

std::size_t fill_width(const brenk_core::WriterOptions& options, std::size_t indent) {
  if (options.wrap != brenk_core::WrapMode::Auto) return kUnlimited;
  std::size_t cols = options.columns_or_default();
  // The result is at least 1: 72 columns with indent 4 leave 68, and an indent of 80 leaves 1.
  return cols > indent ? std::max<std::size_t>(cols - indent, 1) : 1;
}

bool keeps_soft_breaks(const brenk_core::WriterOptions& options) {
  return options.wrap == brenk_core::WrapMode::Preserve;
}

void fill_pieces(std::span<const Piece> pieces, Sink& sink, std::size_t width,
                 std::size_t start_column, bool keep_soft_breaks, bool line_has_text,
                 std::span<const SpanRange> spans) {
  // A line counts as empty only at column 0 and without earlier text; otherwise a leading space in
  // the pieces is kept as a separator.
  detail::Filler f{sink, width, start_column, start_column == 0 && !line_has_text};
  std::size_t next_span = 0;
  const std::size_t n = pieces.size();
  std::size_t i = 0;
  // Runs once more at i == n, so an empty span at the very end is still placed. Spans are
  // half-open index ranges and must be sorted, disjoint and within the pieces.
  while (i <= n) {
    // Spans that already ended are skipped; an empty span at i is still handled.
    while (next_span < spans.size() && spans[next_span].second <= i &&
           spans[next_span].first < i)
      ++next_span;
    if (next_span < spans.size() && spans[next_span].first == i &&
        spans[next_span].second <= n && spans[next_span].second >= i) {
      auto [s, e] = spans[next_span];
      // Advanced before the jump; an empty span leaves i unchanged and would otherwise be placed
      // forever.
      ++next_span;
      detail::place_span(f, pieces.subspan(s, e - s), keep_soft_breaks);
      i = e;
      continue;
    }
    if (i == n) break;
    const Piece& p = pieces[i];
    switch (p.kind) {
      case Piece::Kind::Text:
        f.add_text(p.content);
        break;
      case Piece::Kind::SoftBreak:
        if (keep_soft_breaks) {
          f.hard_break();
          break;
        }
        [[fallthrough]];
      case Piece::Kind::Space:
        // A space completes the word, so its full width is known when the wrap is decided.
        f.place_word();
        f.space_pending = true;
        break;
      case Piece::Kind::LineBreak:
        f.hard_break();
        break;
    }
    ++i;
  }
  f.place_word();
}

// Soft breaks always act as spaces here, and a width of 0 is raised to 1.
std::vector<std::string> fill_lines(std::span<const Piece> pieces, std::size_t width) {
  LineVecSink sink;
  detail::Filler f{sink, std::max<std::size_t>(width, 1), 0, true};
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Text:
        f.add_text(p.content);
        break;
      case Piece::Kind::Space:
      case Piece::Kind::SoftBreak:
        f.place_word();
        f.space_pending = true;
        break;
      case Piece::Kind::LineBreak:
        f.place_word();
        if (!f.line_empty) f.end_line();
        f.column = 0;
        f.line_empty = true;
        f.space_pending = false;
        break;
    }
  }
  f.place_word();
  // The sink stores a line when it ends, so the last one is added by hand. Trailing empty lines
  // are then removed down to one; empty input gives a single empty string.
  sink.lines.push_back(std::move(sink.current));
  while (sink.lines.size() > 1 && sink.lines.back().empty()) sink.lines.pop_back();
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return.
  return std::move(sink.lines);
}

std::string fill_offset(std::span<const Piece> pieces, std::uint32_t columns, std::size_t offset,
                        brenk_core::WrapMode wrap) {
  std::string out;
  LineSink sink(out);
  // Columns of 0 count as 1; wrap modes other than Auto set no limit.
  std::size_t width = wrap == brenk_core::WrapMode::Auto ? std::max<std::uint32_t>(columns, 1)
                                                         : kUnlimited;
  fill_pieces(pieces, sink, width, offset, wrap == brenk_core::WrapMode::Preserve, false, {});
  return out;
}

void indent_block_into(std::string& out, std::string_view text, std::string_view first_prefix,
                       std::string_view rest_prefix) {
  // `text` must not view `out`, since growing the string can move its characters.
  out.reserve(out.size() + text.size() + first_prefix.size());
  std::size_t start = 0;
  bool first = true;
  while (true) {
    auto nl = text.find('\n', start);
    std::string_view part = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (first) {
      out.append(first_prefix);
      out.append(part);
      first = false;
    } else {
      out.push_back('\n');
      // Blank lines get no prefix, which avoids trailing spaces: "a\n\nb" with prefixes "- " and "
      // " gives "- a\n\n  b". The first line gets its prefix even when it is empty.
      if (!part.empty()) {
        out.append(rest_prefix);
        out.append(part);
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

std::string indent_block(std::string_view text, std::string_view first_prefix,
                         std::string_view rest_prefix) {
  std::string out;
  indent_block_into(out, text, first_prefix, rest_prefix);
  return out;
}

}  // namespace brenk_writers::common::fill
