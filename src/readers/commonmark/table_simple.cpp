// Simple and multiline tables. Columns are the runs of dashes of one rule line; every other
// line is cut at the same character columns.
#include "readers/commonmark/table_simple.hpp"

#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/resolve.hpp"
#include "readers/commonmark/tables.hpp"

namespace brenk_readers::commonmark::texttable {

using brenk_core::extensions::Extension;

namespace simple_detail {

// Text widths are counted against this many characters.
constexpr double kTextWidth = 72.0;

// Position and length of one run of dashes, both in characters, not bytes.
struct DashRun {
  std::size_t start;
  std::size_t length;
};

bool blank_text_line(std::string_view line) { return postprocess::trim_ws(line).empty(); }

// UTF-8 bytes of the form 10xxxxxx continue a character. Passing over them when counting makes "é"
// one column wide, though it is two bytes.
bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "--- ----" gives the runs {0, 3} and {4, 4}. Leading spaces count, so the columns are measured
// from the start of the line.
std::vector<DashRun> dash_runs(std::string_view line) {
  std::vector<DashRun> runs;
  std::size_t column = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '-') {
      std::size_t start = column;
      while (i < line.size() && line[i] == '-') {
        ++i;
        ++column;
      }
      runs.push_back({start, column - start});
      continue;
    }
    ++i;
    // The column moves on only once the next byte begins a new character or the line ends, so a
    // multi-byte character counts once.
    if (i >= line.size() || !continuation_byte(line[i])) ++column;
  }
  return runs;
}

// Byte offsets of the character columns `from` and `to` of a line, clipped to its length.
std::string_view char_slice(std::string_view line, std::size_t from, std::size_t to) {
  std::size_t column = 0;
  std::size_t i = 0;
  // Each call goes on from where the last one stopped, so the targets must be asked for in
  // ascending order. A target past the end stops at the line's length, which makes the slice of a
  // short line empty.
  auto advance_to = [&](std::size_t target) {
    while (i < line.size() && column < target) {
      ++i;
      while (i < line.size() && continuation_byte(line[i])) ++i;
      ++column;
    }
    return i;
  };
  std::size_t a = advance_to(from);
  std::size_t b = to == std::string_view::npos ? line.size() : advance_to(to);
  return line.substr(a, b - a);
}

std::vector<std::size_t> starts_of(const std::vector<DashRun>& runs) {
  std::vector<std::size_t> starts;
  starts.reserve(runs.size());
  for (const auto& r : runs) starts.push_back(r.start);
  return starts;
}

// A cell runs to the start of the next column, not to the end of its own dashes, and the last one
// runs to the end of the line. With starts 0 and 4, "ab  cd" gives "ab" and "cd". Text left of the
// first start belongs to no cell, and a short line still yields one cell per column.
std::vector<std::string> slice_row(std::string_view line, const std::vector<std::size_t>& starts) {
  std::vector<std::string> cells;
  cells.reserve(starts.size());
  for (std::size_t j = 0; j < starts.size(); ++j) {
    std::size_t end = j + 1 < starts.size() ? starts[j + 1] : std::string_view::npos;
    cells.emplace_back(postprocess::trim_ws(char_slice(line, starts[j], end)));
  }
  return cells;
}

// Joins the lines of one multiline row column by column. Empty pieces add no newline: with starts
// 0 and 4, "a   b" followed by "    c" gives "a" and "b\nc".
std::vector<std::string> slice_group(const std::vector<std::string_view>& lines,
                                     const std::vector<std::size_t>& starts) {
  std::vector<std::string> cells(starts.size());
  for (std::string_view line : lines) {
    std::vector<std::string> pieces = slice_row(line, starts);
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      if (pieces[j].empty()) continue;
      if (!cells[j].empty()) cells[j].push_back('\n');
      cells[j] += pieces[j];
    }
  }
  return cells;
}

// Alignment comes from how the text sits over its dashes. Over six dashes from column 0, "ab" is
// left, "    ab" right, "  ab" centred, and "abcdef", which touches both ends, default. A blank
// column is default too.
ast::Alignment column_align(std::string_view line, const std::vector<DashRun>& runs, std::size_t j) {
  const std::size_t s = runs[j].start;
  const std::size_t n = runs[j].length;
  std::size_t end = j + 1 < runs.size() ? runs[j + 1].start : std::string_view::npos;
  // The range goes on past the dashes to the next column, so text that overruns them is not taken
  // for text that stops short.
  std::string_view range = char_slice(line, s, end);
  std::size_t first = range.find_first_not_of(' ');
  if (first == std::string_view::npos) return ast::Alignment::AlignDefault;
  std::size_t last = range.find_last_not_of(' ');
  // Columns of the first and just after the last non-space character.
  std::size_t a = s;
  for (std::size_t i = 0; i < first; ++i) a += continuation_byte(range[i]) ? 0 : 1;
  std::size_t b = a;
  for (std::size_t i = first; i <= last; ++i) b += continuation_byte(range[i]) ? 0 : 1;
  const bool left_flush = a == s;
  const bool right_short = b < s + n;
  if (left_flush && right_short) return ast::Alignment::AlignLeft;
  if (!left_flush && right_short) return ast::Alignment::AlignCenter;
  if (!left_flush) return ast::Alignment::AlignRight;
  return ast::Alignment::AlignDefault;
}

// Sets alignments only; parse_multiline fills in the widths afterwards, and the simple forms leave
// them as they are.
std::vector<Column> column_specs(const std::vector<DashRun>& runs, std::string_view align_line) {
  std::vector<Column> cols(runs.size());
  for (std::size_t j = 0; j < runs.size(); ++j) cols[j].align = column_align(align_line, runs, j);
  return cols;
}

using Parsed = std::optional<std::pair<std::shared_ptr<TextTable>, std::size_t>>;

// Reads rows of several lines, parted by blank lines and closed by a dash line. The second value
// of the result is the number of lines used, counted from the first.
Parsed parse_multiline(std::span<const std::string_view> lines) {
  std::vector<DashRun> runs = dash_runs(lines[0]);
  if (runs.empty()) return std::nullopt;
  std::size_t body_start = 1;
  std::vector<std::string_view> header_lines;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (blank_text_line(lines[i])) break;
    if (is_dash_line(lines[i])) {
      // Lines before the next dash line are a header only if no blank line comes first. Two dash
      // lines in a row leave no header, and the second then counts as the closing line, so the
      // table is refused for want of rows.
      if (i > 1) {
        header_lines.assign(lines.begin() + 1, lines.begin() + static_cast<std::ptrdiff_t>(i));
        body_start = i + 1;
      }
      break;
    }
  }
  std::vector<std::vector<std::string_view>> groups;
  std::vector<std::string_view> group;
  std::optional<std::size_t> bottom;
  for (std::size_t i = body_start; i < lines.size(); ++i) {
    if (is_dash_line(lines[i])) {
      bottom = i;
      break;
    }
    if (blank_text_line(lines[i])) {
      if (!group.empty()) groups.push_back(std::move(group));
      // A moved-from vector has no specified content, so it is cleared before it is filled again.
      // Several blank lines in a row add no empty group, which keeps groups[0][0] below valid.
      group.clear();
    } else {
      group.push_back(lines[i]);
    }
  }
  if (!group.empty()) groups.push_back(std::move(group));
  if (!bottom || groups.empty()) return std::nullopt;

  std::string_view align_line = header_lines.empty() ? groups[0][0] : header_lines[0];
  auto table = std::make_shared<TextTable>();
  table->columns = column_specs(runs, align_line);
  for (std::size_t j = 0; j < runs.size(); ++j) {
    double count;
    if (runs.size() == 1) {
      // A single column of 35 dashes counts 36 characters, half of the text width.
      count = static_cast<double>(runs[j].length + 1);
    } else if (j + 1 < runs.size()) {
      count = runs[j + 1].start >= runs[j].start ? static_cast<double>(runs[j + 1].start - runs[j].start) : 0.0;
    } else {
      std::size_t n = runs[j].length;
      std::size_t w = n + 1;
      std::size_t g = runs[j].start - runs[j - 1].start;
      // The last column has no following start to measure to. It takes its dashes plus one, or the
      // previous column's distance when that is at most two more: 8 dashes after a distance of 10
      // count 10, but after a distance of 20 they count 9.
      count = static_cast<double>(g <= n + 3 ? std::max(w, g) : w);
    }
    table->columns[j].width = count / kTextWidth;
  }
  std::vector<std::size_t> starts = starts_of(runs);
  if (!header_lines.empty()) table->header = slice_group(header_lines, starts);
  for (const auto& g : groups) table->rows.push_back(slice_group(g, starts));
  return std::pair{std::move(table), *bottom + 1};
}

// The closing dash line is required here: a blank line or the end of the input before it refuses
// the table, as does having no rows. The first row decides the alignments.
Parsed parse_headless(std::span<const std::string_view> lines) {
  std::vector<DashRun> runs = dash_runs(lines[0]);
  if (runs.empty()) return std::nullopt;
  std::vector<std::size_t> starts = starts_of(runs);
  auto table = std::make_shared<TextTable>();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (is_dash_line(lines[i])) {
      if (table->rows.empty()) return std::nullopt;
      table->columns = column_specs(runs, lines[1]);
      return std::pair{std::move(table), i + 1};
    }
    if (blank_text_line(lines[i])) return std::nullopt;
    table->rows.push_back(slice_row(lines[i], starts));
  }
  return std::nullopt;
}

// Needs at least two lines, which parse checks. The closing dash line is optional, so all lines
// count as used unless one is found. A blank line before it refuses the table.
Parsed parse_headed(std::span<const std::string_view> lines) {
  std::vector<DashRun> runs = dash_runs(lines[1]);
  if (runs.empty()) return std::nullopt;
  std::vector<std::size_t> starts = starts_of(runs);
  auto table = std::make_shared<TextTable>();
  std::size_t used = lines.size();
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (is_dash_line(lines[i])) {
      if (table->rows.empty()) return std::nullopt;
      used = i + 1;
      break;
    }
    if (blank_text_line(lines[i])) return std::nullopt;
    table->rows.push_back(slice_row(lines[i], starts));
  }
  if (table->rows.empty()) return std::nullopt;
  table->columns = column_specs(runs, lines[0]);
  table->header = slice_row(lines[0], starts);
  return std::pair{std::move(table), used};
}

ast::Row inline_row(const std::vector<std::string>& cells, InlineEnv& env) {
  ast::Row row;
  row.cells.reserve(cells.size());
  for (const auto& c : cells) row.cells.push_back(resolve::make_cell(c, env));
  return row;
}

}  // namespace simple_detail

using namespace simple_detail;

bool is_dash_line(std::string_view line) {
  std::string_view t = postprocess::trim_ws(line);
  if (t.empty() || t.find_first_not_of("- ") != std::string_view::npos) return false;
  return t.find('-') != std::string_view::npos;
}

// The first run must have two dashes or more, so "- - -" is a dash line but opens no table.
bool opens_dash_table(std::string_view line) {
  if (!is_dash_line(line)) return false;
  std::vector<DashRun> runs = dash_runs(line);
  return !runs.empty() && runs[0].length >= 2;
}

Parsed parse(std::span<const std::string_view> lines, brenk_core::extensions::Extensions extensions) {
  if (lines.empty()) return std::nullopt;
  const bool first_dash = is_dash_line(lines[0]);
  // The multiline form is tried first, and its refusal is not final. A dash line, one row and a
  // dash line read as a header without a body there, and then as a headless simple table below.
  if (extensions.has(Extension::multiline_tables) && first_dash)
    if (auto t = parse_multiline(lines)) return t;
  if (!extensions.has(Extension::simple_tables)) return std::nullopt;
  if (first_dash) return parse_headless(lines);
  if (lines.size() >= 2 && is_dash_line(lines[1])) return parse_headed(lines);
  return std::nullopt;
}

ast::Table to_table(ir::TextTableRef& ref, InlineEnv& env) {
  const TextTable& t = *ref.table;
  ast::Table table;
  table.attr = ref.attr;
  if (ref.caption) table.caption = resolve::make_caption(*ref.caption, env);
  table.col_specs.reserve(t.columns.size());
  for (const auto& c : t.columns) table.col_specs.push_back(ast::ColSpec{c.align, ast::ColWidth{c.width}});
  // Headless tables have an empty header, which gives a head without rows rather than a row of
  // empty cells.
  if (!t.header.empty()) table.head.rows.push_back(inline_row(t.header, env));
  ast::TableBody body;
  body.body.reserve(t.rows.size());
  for (const auto& r : t.rows) body.body.push_back(inline_row(r, env));
  table.bodies.push_back(std::move(body));
  return table;
}

}  // namespace brenk_readers::commonmark::texttable
