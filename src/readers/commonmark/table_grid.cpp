// Grid tables. Every cell spans one row and one column; its text is read as a Markdown document
// of its own.
#include "readers/commonmark/table_grid.hpp"

#include "base/stack/segment.hpp"
#include "readers/commonmark/block.hpp"
#include "readers/commonmark/postprocess.hpp"
#include "readers/commonmark/reader.hpp"
#include "readers/commonmark/resolve.hpp"
#include "readers/commonmark/tables.hpp"

namespace brenk_readers::commonmark {

using brenk_core::extensions::Extension;

namespace grid_detail {

using grid::Cell;
using grid::Column;
using grid::Row;

// Grid tables inside cells are recognised this many levels deep; a table nested deeper is read
// as ordinary text, which bounds the repeated re-reading of ever smaller cells.
constexpr int kMaxGridNesting = 16;
// Text widths are counted against this many characters.
constexpr double kGridTextWidth = 72.0;

// Counts the cells being read inside one another on this thread. NestingGuard keeps it and
// parse_table_cell tests it.
thread_local int grid_nesting = 0;

// One source line addressed by character rather than by byte, so that borders line up under text
// beyond ASCII. The text is a view into the string given to parse and must not outlive it.
struct GridLine {
  std::string_view text;
  std::vector<std::uint32_t> offsets;  // byte offset of every character, then the length; empty when ASCII

  std::size_t chars() const { return offsets.empty() ? text.size() : offsets.size() - 1; }
  std::size_t byte_at(std::size_t column) const {
    if (offsets.empty()) return std::min(column, text.size());
    return offsets[std::min(column, offsets.size() - 1)];
  }
  // The column must be below chars(), because byte_at clamps anything past the end to the text's
  // length, where there is no character. parse tests this before it calls.
  char char_at(std::size_t column) const { return text[byte_at(column)]; }
  std::string_view between(std::size_t left, std::size_t right) const {
    std::size_t a = byte_at(left + 1);
    std::size_t b = byte_at(right);
    return a < b ? text.substr(a, b - a) : std::string_view();
  }
};

// Each line loses its own indentation, so column 0 is its first non-space character and lines
// indented differently still match.
GridLine make_grid_line(std::string_view line) {
  GridLine g;
  std::size_t lead = 0;
  while (lead < line.size() && line[lead] == ' ') ++lead;
  g.text = postprocess::trim_ws_end(line.substr(lead));
  bool ascii = true;
  for (char c : g.text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (!ascii) {
    // Records where each UTF-8 character starts by passing over continuation bytes: "é|" is three
    // bytes and gives offsets 0, 2, 3, hence two characters.
    for (std::size_t i = 0; i < g.text.size(); ++i)
      if ((static_cast<unsigned char>(g.text[i]) & 0xC0) != 0x80) g.offsets.push_back(static_cast<std::uint32_t>(i));
    g.offsets.push_back(static_cast<std::uint32_t>(g.text.size()));
  }
  return g;
}

// At least one character must stand between neighbouring "+" signs, so no column has zero width.
// An accepted line is pure ASCII, which lets its byte positions serve as character columns.
bool border_line(std::string_view s) {
  if (s.size() < 3 || s.front() != '+' || s.back() != '+') return false;
  if (s.find("++") != std::string_view::npos) return false;
  return s.find_first_not_of("+-:=") == std::string_view::npos;
}

std::vector<std::size_t> border_columns(std::string_view line) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '+') out.push_back(i);
  return out;
}

// One leading space goes as padding, while deeper indentation stays because it can carry meaning
// in Markdown. Blank lines at the top and bottom are dropped and inner ones kept.
Cell cell_text(const std::vector<std::string_view>& pieces) {
  std::vector<std::string_view> kept;
  kept.reserve(pieces.size());
  for (std::string_view p : pieces) {
    if (p.starts_with(" ")) p.remove_prefix(1);
    kept.push_back(postprocess::trim_ws_end(p));
  }
  std::size_t first = 0;
  std::size_t last = kept.size();
  while (first < last && kept[first].empty()) ++first;
  while (last > first && kept[last - 1].empty()) --last;
  Cell cell;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) cell.text.push_back('\n');
    cell.text.append(kept[i]);
  }
  cell.plain = cell.text.find("\n\n") == std::string::npos;
  return cell;
}

// bounds must not be empty, or the size below would wrap; parse makes sure of two at least. With
// no lines, as between two adjacent borders, the row still gets one empty cell per column.
Row build_row(const std::vector<GridLine>& lines, const std::vector<std::size_t>& bounds) {
  Row row;
  row.cells.reserve(bounds.size() - 1);
  std::vector<std::string_view> pieces(lines.size());
  for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
    for (std::size_t i = 0; i < lines.size(); ++i) pieces[i] = lines[i].between(bounds[c], bounds[c + 1]);
    row.cells.push_back(cell_text(pieces));
  }
  return row;
}

// With bounds 0, 5, 10, "+:---+---:+" gives left, then right. A one-character column holding ":"
// has it at both ends and is centred.
void collect_aligns(std::string_view line, const std::vector<std::size_t>& bounds, std::vector<Column>& cols) {
  for (std::size_t c = 0; c + 1 < bounds.size(); ++c) {
    std::size_t a = std::min(bounds[c] + 1, line.size());
    std::size_t b = std::min(bounds[c + 1], line.size());
    std::string_view range = a < b ? line.substr(a, b - a) : std::string_view();
    ast::Alignment align = ast::Alignment::AlignDefault;
    if (!range.empty()) {
      bool left = range.front() == ':';
      bool right = range.back() == ':';
      if (left && right) align = ast::Alignment::AlignCenter;
      else if (left) align = ast::Alignment::AlignLeft;
      else if (right) align = ast::Alignment::AlignRight;
    }
    cols[c].align = align;
  }
}

// Each mark is the number of rows finished when an "=" border was met. The first mark ends the
// head. There is a foot only if there are two marks or more and the last falls after the last row;
// it begins at the mark before that. Four rows with marks 1, 3, 4 give one head row, two body rows
// and one foot row; with the single mark 1 they give one head row and three body rows.
void split_sections(std::vector<Row>& rows, const std::vector<std::size_t>& marks, GridTable& t) {
  auto move_range = [&](std::size_t from, std::size_t to, std::vector<Row>& out) {
    for (std::size_t i = from; i < to; ++i) out.push_back(std::move(rows[i]));
  };
  if (marks.empty()) {
    t.body = std::move(rows);
    return;
  }
  if (marks.size() >= 2 && marks.back() == rows.size()) {
    std::size_t foot_start = marks[marks.size() - 2];
    std::size_t head_end = std::min(marks.front(), foot_start);
    move_range(0, head_end, t.head);
    move_range(head_end, foot_start, t.body);
    move_range(foot_start, rows.size(), t.foot);
    return;
  }
  std::size_t head_end = std::min(marks.front(), rows.size());
  move_range(0, head_end, t.head);
  move_range(head_end, rows.size(), t.body);
}

// The destructor lowers the count even when reading a cell throws. A copy would lower it once too
// often, so copying is barred.
struct NestingGuard {
  NestingGuard() { ++grid_nesting; }
  ~NestingGuard() { --grid_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace grid_detail

namespace grid {

using namespace grid_detail;

// The text is a table as a whole or not at all: a line that breaks the grid gives nullopt. Cell
// texts are copied out, so the result does not refer to the input.
std::optional<std::shared_ptr<GridTable>> parse(std::string_view text) {
  // A grid table opens with a border line: most paragraphs are refused on their first
  // character, then the first and last lines decide most other refusals before the whole text
  // is split.
  std::size_t lead = text.find_first_not_of(' ');
  if (lead == std::string_view::npos || text[lead] != '+') return std::nullopt;
  {
    std::string_view t = text;
    while (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    std::size_t nl = t.rfind('\n');
    std::string_view last = nl == std::string_view::npos ? t : t.substr(nl + 1);
    if (!border_line(make_grid_line(last).text)) return std::nullopt;
    if (!border_line(make_grid_line(t.substr(0, t.find('\n'))).text)) return std::nullopt;
  }
  std::vector<GridLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    lines.push_back(make_grid_line(text.substr(start, end - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (lines.empty()) return std::nullopt;
  std::string_view first = lines.front().text;
  if (!border_line(first) || first.find('=') != std::string_view::npos) return std::nullopt;
  if (!border_line(lines.back().text)) return std::nullopt;
  std::vector<std::size_t> bounds = border_columns(first);
  if (bounds.size() < 2) return std::nullopt;

  std::vector<Row> rows;
  std::vector<std::size_t> marks;
  std::vector<GridLine> pending;
  // The first "=" border sets the alignments, and without one the top border does.
  std::string_view align_line;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    GridLine& line = lines[i];
    std::string_view s = line.text;
    if (border_line(s)) {
      // Equal corners in every border keep each cell to one row and one column.
      if (border_columns(s) != bounds) return std::nullopt;
      if (i == 0) continue;
      bool equals = s.find('=') != std::string_view::npos;
      // Colons are accepted only in the top border and in "=" borders, the lines alignments can
      // come from.
      if (!equals && s.find(':') != std::string_view::npos) return std::nullopt;
      rows.push_back(build_row(pending, bounds));
      pending.clear();
      if (equals) {
        marks.push_back(rows.size());
        if (align_line.empty()) align_line = s;
      }
      continue;
    }
    if (!s.starts_with("|")) return std::nullopt;
    for (std::size_t b : bounds) {
      if (b >= line.chars()) return std::nullopt;
      char c = line.char_at(b);
      if (c != '|' && c != '+') return std::nullopt;
    }
    pending.push_back(std::move(line));
  }
  if (rows.empty()) return std::nullopt;
  auto table = std::make_shared<GridTable>();
  table->columns.resize(bounds.size() - 1);
  collect_aligns(align_line.empty() ? first : align_line, bounds, table->columns);
  // The distance takes in one border character: corners at 0 and 18 give 18 / 72 = 0.25.
  for (std::size_t c = 0; c + 1 < bounds.size(); ++c)
    table->columns[c].width = static_cast<double>(bounds[c + 1] - bounds[c]) / kGridTextWidth;
  split_sections(rows, marks, *table);
  return table;
}

namespace {
std::vector<ast::Row> grid_rows(std::vector<Row>& rows, InlineEnv& env) {
  std::vector<ast::Row> out;
  out.reserve(rows.size());
  for (auto& r : rows) {
    ast::Row row;
    row.cells.reserve(r.cells.size());
    for (auto& c : r.cells) {
      ast::Cell cell;
      cell.content = parse_table_cell(c.text, c.plain, env.extensions, env.markdown);
      row.cells.push_back(std::move(cell));
    }
    out.push_back(std::move(row));
  }
  return out;
}
}  // namespace

ast::Table to_table(ir::GridTableRef& ref, InlineEnv& env) {
  GridTable& t = *ref.table;
  ast::Table table;
  table.attr = ref.attr;
  if (ref.caption) table.caption = resolve::make_caption(*ref.caption, env);
  for (const auto& c : t.columns) table.col_specs.push_back(ast::ColSpec{c.align, ast::ColWidth{c.width}});
  table.head.rows = grid_rows(t.head, env);
  // A body is added even without rows, as when the only "=" border follows the last row and all
  // rows go to the head.
  ast::TableBody body;
  body.body = grid_rows(t.body, env);
  table.bodies.push_back(std::move(body));
  table.foot.rows = grid_rows(t.foot, env);
  return table;
}

}  // namespace grid

ast::Blocks parse_table_cell(std::string_view text, bool plain,
                             brenk_core::extensions::Extensions extensions, bool markdown) {
  if (text.empty()) return {};
  return brenk_base::stack::grow([&] {
    using namespace grid_detail;
    NestingGuard guard;
    // The guard has already counted this cell, so the outermost cell is level 1 and level 17 is
    // the first to lose grid tables. The set is this call's own copy, so sibling cells keep
    // theirs.
    if (grid_nesting > kMaxGridNesting) extensions.set(Extension::grid_tables, false);
    PageString storage;
    std::string_view body = CommonmarkReader::normalize(text, storage);
    ParsedBlocks parsed = block::parse(body, extensions, markdown);
    // The size is taken before the swap empties storage, which body may point into; body must not
    // be read after that.
    const std::size_t body_size = body.size();
    PageString().swap(storage);
    if (plain) {
      parsed.body.for_each([](IrBlock& b) {
        // The paragraph's text is moved into the new Plain before the assignment replaces the
        // variant's value, after which p no longer points to a paragraph.
        if (auto* p = std::get_if<ir::Paragraph>(&b.v)) b.v = ir::Plain{std::move(p->text)};
      });
    }
    return resolve::resolve_document(parsed.body, std::move(parsed.link_defs), parsed.notes,
                                     parsed.examples, extensions, markdown, body_size);
  });
}

}  // namespace brenk_readers::commonmark
