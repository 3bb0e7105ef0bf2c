// Pipe tables: a header row, a delimiter row of dashes with optional colons, and body rows,
// cells separated by unescaped pipes.
#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/tables.hpp"

namespace brenk_readers::commonmark::table {

namespace pipe_detail {

// Maximal backtick runs of one line, by length, so that finding the closing run of a code span
// is a lookup instead of a scan (a long unmatched run would otherwise rescan the line once per
// backtick).
class BacktickRuns {
 public:
  explicit BacktickRuns(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] != '`') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < s.size() && s[j] == '`') ++j;
      runs_.emplace_back(j - i, i);
      i = j;
    }
    std::sort(runs_.begin(), runs_.end());
  }
  // Start of the first maximal run of exactly `length` backticks starting at or after `from`.
  std::optional<std::size_t> find(std::size_t length, std::size_t from) const {
    auto p = std::lower_bound(runs_.begin(), runs_.end(), std::pair<std::size_t, std::size_t>{length, from});
    if (p == runs_.end() || p->first != length) return std::nullopt;
    return p->second;
  }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> runs_;  // (length, start), ordered
};

[[gnu::always_inline]] inline bool white_byte(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// postprocess::trim_ws for a cell: ASCII white space is passed here, and a cell that starts or
// ends with a byte past ASCII takes the general trim (Unicode white space).
[[gnu::always_inline]] inline std::string_view trim_cell(std::string_view t) {
  std::size_t b = 0;
  std::size_t e = t.size();
  while (b < e && white_byte(static_cast<unsigned char>(t[b]))) ++b;
  while (e > b && white_byte(static_cast<unsigned char>(t[e - 1]))) --e;
  if (b < e && (static_cast<unsigned char>(t[b]) >= 0x80 || static_cast<unsigned char>(t[e - 1]) >= 0x80))
    return postprocess::trim_ws(t);
  return t.substr(b, e - b);
}

constexpr std::array<bool, 256> make_cell_special() {
  std::array<bool, 256> t{};
  t[static_cast<unsigned char>('|')] = t[static_cast<unsigned char>('\\')] = t[static_cast<unsigned char>('`')] = true;
  return t;
}
constexpr std::array<bool, 256> kCellSpecial = make_cell_special();

// The first byte at or after i that is a pipe, a backslash or a backtick, or the end.
inline std::size_t next_cell_special(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
#if defined(__SSE2__)
  const char* p = s.data();
  const __m128i pipe = _mm_set1_epi8('|');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i backtick = _mm_set1_epi8('`');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, pipe), _mm_cmpeq_epi8(v, backslash)),
                                     _mm_cmpeq_epi8(v, backtick));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  // The last bytes: the line's final sixteen, those before i left out.
  if (i < n && n >= 16) {
    const std::size_t base = n - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + base));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, pipe), _mm_cmpeq_epi8(v, backslash)),
                                     _mm_cmpeq_epi8(v, backtick));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) >> (i - base);
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  while (i < n && !kCellSpecial[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

// Splits a line at its unescaped pipes outside code spans, handing each trimmed cell to the
// sink; returns the number of pipes.
template <class Sink>
std::size_t split_into(std::string_view line, bool markdown, Sink& sink) {
  std::size_t pipes = 0;
  std::string_view s = trim_cell(line);
  std::size_t start = 0;
  if (!s.empty() && s[0] == '|') {
    start = 1;
    pipes = 1;
  }
  std::optional<BacktickRuns> runs;
  std::string pending;
  bool last_pipe = false;
  std::size_t run_end = 0;  // end of the backtick run the scan is inside, when it is inside one
  std::size_t i = start;
  while (i < s.size()) {
    // Runs of bytes that are neither pipes, backslashes nor backticks are passed at once.
    if (!kCellSpecial[static_cast<unsigned char>(s[i])]) {
      i = next_cell_special(s, i + 1);
      last_pipe = false;
      continue;
    }
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '|') {
      pending.append(s.substr(start, i - start));
      pending.push_back('|');
      i += 2;
      start = i;
      last_pipe = false;
      continue;
    }
    if (c == '`' && markdown) {
      last_pipe = false;
      std::size_t j = i;
      if (i < run_end) {
        j = run_end;
      } else {
        while (j < s.size() && s[j] == '`') ++j;
        run_end = j;
      }
      if (j == s.size()) {
        ++i;
        continue;
      }
      if (!runs) runs.emplace(s);
      if (auto close = runs->find(j - i, j)) {
        // An escaped pipe belongs to the table, not to the code: it loses its backslash there
        // too, as the cell is cut before its text is read.
        for (std::size_t k = s.find("\\|", j); k < *close; k = s.find("\\|", k + 2)) {
          pending.append(s.substr(start, k - start));
          pending.push_back('|');
          start = k + 2;
        }
        i = *close + (j - i);
      } else {
        ++i;
      }
      continue;
    }
    if (c == '|') {
      sink.push(pending, std::string_view(s.data() + start, i - start));
      ++pipes;
      ++i;
      start = i;
      last_pipe = true;
      continue;
    }
    last_pipe = false;
    ++i;
  }
  start = std::min(start, s.size());
  sink.push(pending, std::string_view(s.data() + start, s.size() - start));
  if (last_pipe) sink.drop_last();
  return pipes;
}

// The cells of a table's rows: views of its text, except a cell with an escaped pipe, which is
// made again without the backslash into a text of its own, joined to the table's at the end.
struct TableCells {
  ir::PipeTable& table;
  std::string& escaped_text;
  std::vector<std::size_t>& escaped;  // the cells made again, in order
  [[gnu::always_inline]] void push(std::string& pending, std::string_view text) {
    if (!pending.empty()) {
      push_escaped(pending, text);
      return;
    }
    std::string_view t = trim_cell(text);
    if (t.empty()) table.cells.emplace_back();
    else table.cells.push_back({static_cast<std::size_t>(t.data() - table.text.data()), t.size()});
  }
  [[gnu::noinline]] void push_escaped(std::string& pending, std::string_view text) {
    pending.append(text);
    std::string_view t = trim_cell(pending);
    escaped.push_back(table.cells.size());
    table.cells.push_back({escaped_text.size(), t.size()});
    escaped_text.append(t);
    pending.clear();
  }
  void drop_last() { truncate(table.cells.size() - 1); }
  void truncate(std::size_t n) {
    while (!escaped.empty() && escaped.back() >= n) escaped.pop_back();
    table.cells.resize(n);
  }
};

std::optional<ast::Alignment> delimiter_align(std::string_view cell) {
  bool left = cell.starts_with(":");
  if (left) cell.remove_prefix(1);
  bool right = cell.ends_with(":");
  if (right) cell.remove_suffix(1);
  if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
  if (left && right) return ast::Alignment::AlignCenter;
  if (left) return ast::Alignment::AlignLeft;
  if (right) return ast::Alignment::AlignRight;
  return ast::Alignment::AlignDefault;
}

// A delimiter row holds only dashes, colons, pipes and white space; anything else is refused
// before the line is split.
bool could_be_delimiter(std::string_view line) {
  for (char c : line) {
    if (c == '-' || c == ':' || c == '|' || c == ' ' || static_cast<unsigned char>(c) >= 0x80 ||
        (c >= '\t' && c <= '\r'))
      continue;
    return false;
  }
  return true;
}

// A delimiter row has no backslash or backtick (see `could_be_delimiter`): its cells are the
// pieces between its pipes, as `split_into` cuts them.
std::optional<std::vector<ast::Alignment>> parse_delimiter_general(std::string_view line) {
  if (!could_be_delimiter(line)) return std::nullopt;
  const std::string_view s = trim_cell(line);
  const std::size_t first = s.starts_with("|") ? 1 : 0;
  // The empty piece after a final pipe is no cell.
  const bool final_pipe = s.size() > first && s.back() == '|';
  std::size_t start = first;
  std::size_t pipes = first;
  std::vector<ast::Alignment> aligns;
  aligns.reserve(1 + static_cast<std::size_t>(std::count(s.begin(), s.end(), '|')));
  bool any = false;  // some cell has text
  auto take = [&](std::string_view piece) {
    const std::string_view cell = trim_cell(piece);
    any = any || !cell.empty();
    auto a = delimiter_align(cell);
    if (a) aligns.push_back(*a);
    return a.has_value();
  };
  for (;;) {
    const std::size_t bar = s.find('|', start);
    if (bar == std::string_view::npos) {
      if (!final_pipe && !take(s.substr(start))) return std::nullopt;
      break;
    }
    if (!take(s.substr(start, bar - start))) return std::nullopt;
    ++pipes;
    start = bar + 1;
  }
  if (!(pipes >= 2 || (pipes == 1 && any))) return std::nullopt;
  return aligns;
}

// The alignment of a delimiter cell of ASCII dashes, colons and white space: dashes with
// optional colons at either end, white space around.
[[gnu::always_inline]] inline std::optional<ast::Alignment> ascii_delimiter_align(const char* b, const char* e) {
  while (b < e && white_byte(static_cast<unsigned char>(*b))) ++b;
  while (e > b && white_byte(static_cast<unsigned char>(e[-1]))) --e;
  const bool left = b < e && *b == ':';
  b += left;
  const bool right = b < e && e[-1] == ':';
  e -= right;
  if (b == e) return std::nullopt;
  for (const char* p = b; p < e; ++p)
    if (*p != '-') return std::nullopt;
  if (left && right) return ast::Alignment::AlignCenter;
  if (left) return ast::Alignment::AlignLeft;
  if (right) return ast::Alignment::AlignRight;
  return ast::Alignment::AlignDefault;
}

// A row of ASCII is read in one pass; one with other bytes (Unicode white space around its
// cells) takes the general reading.
std::optional<std::vector<ast::Alignment>> parse_delimiter(std::string_view line, bool) {
  const std::string_view s = trim_cell(line);
  const char* const p = s.data();
  const std::size_t n = s.size();
  const std::size_t first = n != 0 && p[0] == '|' ? 1 : 0;
  const bool final_pipe = n > first && p[n - 1] == '|';
  std::vector<ast::Alignment> aligns;
  aligns.reserve(n / 2 + 1);  // a cell takes a byte and a pipe at least
  std::size_t start = first;
  std::size_t pipes = first;
  for (std::size_t i = first; i < n; ++i) {
    const char c = p[i];
    if (c == '|') {
      auto a = ascii_delimiter_align(p + start, p + i);
      if (!a) return std::nullopt;
      aligns.push_back(*a);
      ++pipes;
      start = i + 1;
      continue;
    }
    if (c == '-' || c == ':' || white_byte(static_cast<unsigned char>(c))) continue;
    if (static_cast<unsigned char>(c) >= 0x80) return parse_delimiter_general(line);
    return std::nullopt;
  }
  // The empty piece after a final pipe is no cell.
  if (!final_pipe) {
    auto a = ascii_delimiter_align(p + start, p + n);
    if (!a) return std::nullopt;
    aligns.push_back(*a);
  }
  // Every cell read has dashes: a single pipe is enough.
  if (pipes == 0) return std::nullopt;
  return aligns;
}

// The number of cells of a row, and whether it is a table line, without copying its cells.
struct CellCount {
  std::size_t count = 0;
  bool any = false;
  void push(std::string& pending, std::string_view text) {
    ++count;
    if (!pending.empty()) {
      pending.append(text);
      any = any || !trim_cell(pending).empty();
      pending.clear();
    } else {
      any = any || !trim_cell(text).empty();
    }
  }
  void drop_last() { --count; }  // the cell after a final pipe is empty
};

// Whether a line is a table line: at least two pipes, or one pipe and some cell text.
bool row_qualifies(std::string_view line, bool markdown) {
  // Two pipes before any backslash or (in markdown) backtick are two unescaped pipes outside
  // code, whatever follows.
  std::size_t seen = 0;
  for (std::size_t i = next_cell_special(line, 0); i < line.size(); i = next_cell_special(line, i + 1)) {
    const char c = line[i];
    if (c == '\\' || (c == '`' && markdown)) break;
    if (c == '|' && ++seen == 2) return true;
  }
  CellCount sink;
  const std::size_t pipes = split_into(line, markdown, sink);
  return pipes >= 2 || (pipes == 1 && sink.any);
}

std::string_view first_line_of(std::string_view text, std::size_t& next) {
  std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) {
    next = text.size();
    return text;
  }
  next = nl + 1;
  return text.substr(0, nl);
}

}  // namespace pipe_detail

using namespace pipe_detail;

bool opens_table(std::string_view header_line, std::string_view delimiter_line, bool markdown) {
  auto aligns = parse_delimiter(delimiter_line, markdown);
  if (!aligns) return false;
  CellCount header;
  const std::size_t pipes = split_into(header_line, markdown, header);
  return (pipes >= 2 || (pipes == 1 && header.any)) && aligns->size() == header.count;
}

Continuation classify_continuation(std::string_view collected, std::string_view line, bool markdown,
                                   bool confirmed) {
  if (!confirmed) {
    std::size_t next = 0;
    std::string_view first = first_line_of(collected, next);
    if (next >= collected.size()) return Continuation::NotTable;
    std::size_t after = 0;
    std::string_view second = first_line_of(collected.substr(next), after);
    if (!opens_table(first, second, markdown)) return Continuation::NotTable;
  }
  return row_qualifies(line, markdown) ? Continuation::Row : Continuation::NotRow;
}

std::optional<ir::PipeTable> try_parse(std::string_view text, bool markdown) {
  std::size_t next = 0;
  std::string_view header_line = first_line_of(text, next);
  if (next >= text.size() && text.find('\n') == std::string_view::npos) return std::nullopt;
  // A header row without a pipe character has no pipe to count (most paragraphs).
  if (header_line.find('|') == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(next);
  std::string_view delimiter_line = first_line_of(rest, next);
  auto aligns = parse_delimiter(delimiter_line, markdown);
  if (!aligns) return std::nullopt;
  // The cells are views of the table's own copy of the text, found by the same splitting.
  ir::PipeTable table;
  table.text = std::string(text);
  const std::string_view all = table.text;
  header_line = all.substr(0, header_line.size());
  rest = all.substr(static_cast<std::size_t>(rest.data() - text.data()) + next);
  const std::size_t width = aligns->size();
  std::string escaped_text;
  std::vector<std::size_t> escaped;
  TableCells sink{table, escaped_text, escaped};
  // Each further line is at most one row of the header's width.
  const std::size_t lines = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
  // Rows are padded to the header's width: a wide header over many short rows would make far
  // more cells than the text holds (each one a cell of the tree and of the output). Past half
  // a padded cell per byte of the text, such a text is no table.
  const std::size_t padding_allowed = text.size() / 2 + 4096;
  table.cells.reserve(std::min(width * (2 + lines), width + text.size() + padding_allowed));
  const std::size_t header_pipes = split_into(header_line, markdown, sink);
  const bool qualifies =
      header_pipes >= 2 ||
      (header_pipes == 1 && std::any_of(table.cells.begin(), table.cells.end(), [](const auto& c) { return c.size != 0; }));
  if (!qualifies || table.cells.size() != width) return std::nullopt;
  table.alignments = std::move(*aligns);
  std::size_t padded = 0;
  while (!rest.empty()) {
    std::string_view line = first_line_of(rest, next);
    rest.remove_prefix(next);
    if (trim_cell(line).empty()) continue;
    // Every body row takes the header's width: cells past it go, missing ones are empty.
    const std::size_t row_start = table.cells.size();
    split_into(line, markdown, sink);
    if (table.cells.size() > row_start + width) {
      sink.truncate(row_start + width);
    } else {
      padded += row_start + width - table.cells.size();
      if (padded > padding_allowed) return std::nullopt;
      table.cells.resize(row_start + width);
    }
  }
  if (!escaped.empty()) {
    const std::size_t base = table.text.size();
    table.text += escaped_text;
    for (std::size_t i : escaped) table.cells[i].offset += base;
  }
  return table;
}

}  // namespace brenk_readers::commonmark::table
