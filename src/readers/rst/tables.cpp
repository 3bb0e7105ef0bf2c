// Grid tables, simple tables and the list-table, csv-table and table directives.
#include <algorithm>
#include <set>

#include "readers/rst/directive_options.hpp"
#include "readers/rst/parser.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::rst {

namespace u8 = brenk_base::utf8;

namespace {

// The corner scan of a grid region may not take more steps than this many per character: a
// region of odd corners that would need more is no grid table.
constexpr std::uint64_t kGridStepsPerChar = 64;
// Padding the region's lines to its longest may add at most this many characters per character.
constexpr std::uint64_t kGridPaddingFactor = 4;

// The fields are the positions of the border characters themselves. The cell's text lies strictly
// between them, and neighbouring cells share a border line or column.
struct ScanCell {
  std::size_t top, left, bottom, right;
};

// Blank lines between two filled ones stay, since they separate paragraphs. Input of blank lines
// alone gives an empty list.
Lines trim_blank_edges(Lines ls) {
  std::size_t b = 0, e = ls.size();
  while (b < e && is_blank(ls[b])) ++b;
  while (e > b && is_blank(ls[e - 1])) --e;
  return Lines(ls.begin() + static_cast<std::ptrdiff_t>(b), ls.begin() + static_cast<std::ptrdiff_t>(e));
}

// The cells of a padded grid region, in the order found; none when the scan gives up.
std::optional<std::vector<ScanCell>> scan_grid_cells(const std::vector<std::vector<char32_t>>& g) {
  const std::size_t n = g.size();
  if (n < 2) return std::nullopt;
  // The first line's length is used for each line, so the caller must have padded the grid to
  // equal widths.
  const std::size_t w = g[0].size();
  if (w < 2 || g[0][0] != '+') return std::nullopt;
  // Prefix counts make each closing test constant time: characters that cannot be part of a
  // bottom border, per line, and characters that cannot be part of a left border, per column.
  std::vector<std::uint32_t> row_bad(n * (w + 1), 0), col_bad(w * (n + 1), 0);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t c = 0; c < w; ++c) {
      char32_t ch = g[r][c];
      // Each line has w + 1 entries, where entry c + 1 counts the bad characters in columns 0 to
      // c. For +-x-+ they are 0 0 0 1 1 1; columns 1 to 3 compare entry 4 with entry 1, and 1
      // against 0 shows that the border is broken.
      row_bad[r * (w + 1) + c + 1] = row_bad[r * (w + 1) + c] + !(ch == '-' || ch == '=' || ch == '+');
      col_bad[c * (n + 1) + r + 1] = col_bad[c * (n + 1) + r] + !(ch == '|' || ch == '+');
    }
  auto bottom_ok = [&](std::size_t r, std::size_t a, std::size_t b) {  // columns [a, b)
    return a >= b || row_bad[r * (w + 1) + b] == row_bad[r * (w + 1) + a];
  };
  auto left_ok = [&](std::size_t c, std::size_t a, std::size_t b) {  // lines [a, b)
    return a >= b || col_bad[c * (n + 1) + b] == col_bad[c * (n + 1) + a];
  };
  // A region of 10 lines by 80 characters gets 64 * 800 + 1024 = 52224 steps. Running out gives up
  // the whole table, not just the remaining cells.
  std::uint64_t budget = kGridStepsPerChar * n * w + 1024;
  std::vector<ScanCell> cells;
  // The queue holds possible top left corners. Each cell found adds its top right and bottom left
  // corners, where its neighbours to the right and below begin: a cell from (0, 0) to (2, 4) adds
  // (0, 4) and (2, 0).
  std::vector<std::pair<std::size_t, std::size_t>> queue{{0, 0}};
  std::set<std::pair<std::size_t, std::size_t>> started;
  for (std::size_t q = 0; q < queue.size(); ++q) {
    auto [top, left] = queue[q];
    // No cell can start on the last line or column, and one corner can be queued by two
    // neighbours, so repeats are dropped here.
    if (top == n - 1 || left == w - 1 || !started.insert({top, left}).second) continue;
    bool done = false;
    // Goes right along the top border and tries each + as the top right corner, then goes down
    // from there and tries each + as the bottom right one. The first rectangle that closes is the
    // cell. A + that closes nothing is passed over, which lets a cell span the columns or rows of
    // its neighbours.
    for (std::size_t c = left + 1; c < w && !done; ++c) {
      if (budget-- == 0) return std::nullopt;
      char32_t ch = g[top][c];
      if (ch == '-' || ch == '=') continue;
      if (ch != '+') break;
      for (std::size_t b = top + 1; b < n; ++b) {
        if (budget-- == 0) return std::nullopt;
        char32_t d = g[b][c];
        if (d == '|') continue;
        if (d != '+') break;
        // The top and right sides were checked on the way here, so only the bottom border, the
        // bottom left corner and the left side remain.
        if (bottom_ok(b, left + 1, c) && g[b][left] == '+' && left_ok(left, top + 1, b)) {
          cells.push_back({top, left, b, c});
          queue.emplace_back(top, c);
          queue.emplace_back(b, left);
          done = true;
          break;
        }
      }
    }
  }
  return cells;
}

// Index of a border in the sorted list of distinct borders, which must contain it: with 0, 4, 9
// the border 4 has index 1.
std::size_t position(const std::vector<std::size_t>& bounds, std::size_t v) {
  return static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), v) - bounds.begin());
}

std::string chars_to_utf8(const std::vector<char32_t>& cs, std::size_t a, std::size_t b) {
  std::string out;
  for (std::size_t k = a; k < b && k < cs.size(); ++k) u8::append(out, cs[k]);
  return out;
}

// Accepts spaces between the runs of =, so it matches borders of several columns as well as a
// single run.
bool border_line(std::string_view l) {
  std::string_view t = trim(l);
  return !t.empty() && t.find_first_not_of("= ") == std::string_view::npos;
}

using Column = std::pair<std::size_t, std::size_t>;

// Each run of = is a column, given as start and end offset in characters with the end excluded:
// "=== ==" gives (0, 3) and (4, 6). Another character means that this is no border.
std::optional<std::vector<Column>> simple_columns(const std::vector<char32_t>& cs) {
  std::vector<Column> cols;
  std::size_t k = 0;
  while (k < cs.size()) {
    if (cs[k] == ' ') {
      ++k;
      continue;
    }
    if (cs[k] != '=') return std::nullopt;
    std::size_t s = k;
    while (k < cs.size() && cs[k] == '=') ++k;
    cols.emplace_back(s, k);
  }
  if (cols.empty()) return std::nullopt;
  return cols;
}

// Reads a line of dashes under a row as column spans. Two neighbouring columns are joined if a
// dash lies in the gap between them. With columns (0, 3), (4, 7), (8, 11) the line "------- ---"
// has a dash at 3 but a space at 7, giving the groups (0, 1) and (2, 2): column indexes, both ends
// included.
std::optional<std::vector<Column>> span_underline_groups(const std::vector<char32_t>& cs,
                                                         const std::vector<Column>& cols) {
  bool dash = false;
  for (char32_t c : cs) {
    if (c == '-') dash = true;
    else if (c != ' ') return std::nullopt;
  }
  // Without this test a blank line would count as an underline and end the row above it.
  if (!dash) return std::nullopt;
  std::vector<Column> groups;
  std::size_t first = 0;
  for (std::size_t k = 0; k + 1 < cols.size(); ++k) {
    bool joined = false;
    for (std::size_t p = cols[k].second; p < cols[k + 1].first && p < cs.size(); ++p)
      if (cs[p] == '-') joined = true;
    if (!joined) {
      groups.emplace_back(first, k);
      first = k + 1;
    }
  }
  groups.emplace_back(first, cols.size() - 1);
  return groups;
}

// Tells whether a line continues the row above. The gap before the second column counts as part of
// the first, as it does when cells are cut.
bool first_column_blank(const std::vector<char32_t>& cs, const std::vector<Column>& cols) {
  std::size_t a = cols[0].first;
  std::size_t b = cols.size() > 1 ? cols[1].first : cs.size();
  for (std::size_t p = a; p < b && p < cs.size(); ++p)
    if (!is_ws(cs[p])) return false;
  return true;
}

}  // namespace

// Parses the text of one cell as blocks of its own, after removing blank edges and the indentation
// its lines share.
ast::Cell Parser::text_cell(std::string_view text, std::int64_t row_span, std::int64_t col_span) {
  Lines ls;
  std::size_t s = 0;
  while (true) {
    std::size_t e = text.find('\n', s);
    // Lines given to the block parser carry no trailing white space, as prepared input lines.
    ls.push_back(trim_end(text.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s)));
    if (e == std::string_view::npos) break;
    s = e + 1;
  }
  ls = trim_blank_edges(std::move(ls));
  // Blank lines are left out of the minimum, as they would pull it down to 0. The lines " a" and "
  // b" share one space and become "a" and "  b".
  std::size_t ind = std::string_view::npos;
  for (auto l : ls)
    if (!is_blank(l)) ind = std::min(ind, indent_of(l));
  for (auto& l : ls) l = is_blank(l) ? std::string_view{} : dedent(l, ind);
  return options::plain_cell(blocks(ls), row_span, col_span);
}

// Tries to read a grid table at line i and returns the index of the line after it. The tests that
// can refuse the region run before the first cell is parsed, and out is untouched when they do.
std::optional<std::size_t> Parser::grid_table(const Lines& lines, std::size_t i, ast::Blocks& out) {
  std::size_t end = i;
  while (end < lines.size() && !lines[end].empty() && (lines[end][0] == '+' || lines[end][0] == '|')) ++end;
  // The smallest table has a border, one line of text and another border.
  if (end - i < 3) return std::nullopt;
  std::vector<std::vector<char32_t>> g;
  std::size_t w = 0, total = 0;
  for (std::size_t k = i; k < end; ++k) {
    g.push_back(u8::to_chars(lines[k]));
    w = std::max(w, g.back().size());
    total += g.back().size();
  }
  // The lines of a grid table have about one length; a region whose padding would dwarf its
  // text (one long line over many short ones) is no grid table.
  if (static_cast<std::uint64_t>(w) * g.size() > kGridPaddingFactor * total + 65536) return std::nullopt;
  for (auto& row : g) row.resize(w, U' ');
  auto cells = scan_grid_cells(g);
  if (!cells || cells->empty()) return std::nullopt;
  // The distinct border positions divide the table into its rows and columns; a cell that crosses
  // some of them spans the slots between.
  std::vector<std::size_t> rb, cb;
  for (const auto& c : *cells) {
    rb.push_back(c.top);
    rb.push_back(c.bottom);
    cb.push_back(c.left);
    cb.push_back(c.right);
  }
  std::sort(rb.begin(), rb.end());
  rb.erase(std::unique(rb.begin(), rb.end()), rb.end());
  std::sort(cb.begin(), cb.end());
  cb.erase(std::unique(cb.begin(), cb.end()), cb.end());
  if (rb.size() < 2 || cb.size() < 2) return std::nullopt;
  const std::size_t nr = rb.size() - 1, nc = cb.size() - 1;
  struct Placed {
    std::string text;
    std::int64_t rs, cs;
  };
  std::vector<std::vector<std::optional<Placed>>> grid(nr, std::vector<std::optional<Placed>>(nc));
  std::vector<std::vector<bool>> covered(nr, std::vector<bool>(nc, false));
  for (const auto& c : *cells) {
    // A cell from rb[0] to rb[2] covers rows 0 and 1, so its row span is 2 - 0 = 2. Columns work
    // the same way.
    std::size_t r0 = position(rb, c.top), r1 = position(rb, c.bottom);
    std::size_t c0 = position(cb, c.left), c1 = position(cb, c.right);
    for (std::size_t r = r0; r < r1; ++r)
      for (std::size_t k = c0; k < c1; ++k) {
        // Overlapping cells are refused here and uncovered slots after the loop, so the cells of
        // an accepted table tile it exactly.
        if (covered[r][k]) return std::nullopt;
        covered[r][k] = true;
      }
    std::string text;
    for (std::size_t l = c.top + 1; l < c.bottom; ++l) {
      if (l > c.top + 1) text += '\n';
      text += chars_to_utf8(g[l], c.left + 1, c.right);
    }
    grid[r0][c0] = Placed{std::move(text), static_cast<std::int64_t>(r1 - r0),
                          static_cast<std::int64_t>(c1 - c0)};
  }
  for (const auto& row : covered)
    for (bool b : row)
      if (!b) return std::nullopt;
  // The first border line with a = in it ends the head: at rb[1] it makes row 0 the only head row.
  // At rb[0], the top border, it leaves the head empty.
  std::size_t head_rows = 0;
  for (std::size_t k = 0; k < rb.size(); ++k) {
    const auto& line = g[rb[k]];
    if (std::find(line.begin(), line.end(), U'=') != line.end()) {
      head_rows = k;
      break;
    }
  }
  ast::Table t;
  // Widths are fractions of the table's width, taken as at least 72 characters so that a narrow
  // table is not stretched. With borders at 0, 10, 20 the width is 20 - 2 = 18, raised to 72, and
  // each column gets 10 / 72, about 0.14.
  double width_total = static_cast<double>(std::max<std::int64_t>(
      static_cast<std::int64_t>(cb.back() - cb.front()) - static_cast<std::int64_t>(nc), 72));
  for (std::size_t k = 0; k < nc; ++k)
    t.col_specs.push_back(ast::ColSpec{ast::Alignment::AlignDefault,
                                       ast::ColWidth{static_cast<double>(cb[k + 1] - cb[k]) / width_total}});
  std::vector<ast::Row> head, body;
  for (std::size_t r = 0; r < nr; ++r) {
    ast::Row row;
    // Only the top left slot of a cell is filled. Slots covered by a span are skipped, since the
    // spanning cell stands for them.
    for (std::size_t k = 0; k < nc; ++k)
      if (grid[r][k]) row.cells.push_back(text_cell(grid[r][k]->text, grid[r][k]->rs, grid[r][k]->cs));
    (r < head_rows ? head : body).push_back(std::move(row));
  }
  t.head.rows = std::move(head);
  t.bodies.push_back(ast::TableBody{ast::Attr{}, 0, {}, std::move(body)});
  out.push_back(ast::TableBlock{std::move(t)});
  return end;
}

// Gathers the lines of one row in pending and turns them into cells when the row ends: at a dash
// underline, at a line with text in its first column, or at the end of the input.
std::vector<ast::Row> Parser::simple_rows(const Lines& lines, const std::vector<Column>& cols) {
  std::vector<ast::Row> rows;
  std::vector<std::vector<char32_t>> pending;
  bool open = false;
  auto emit = [&](const std::vector<Column>& groups) {
    ast::Row row;
    std::size_t longest = 0;
    for (const auto& l : pending) longest = std::max(longest, l.size());
    for (const auto& [first, last] : groups) {
      // When the allowance is used up the row simply ends early, with fewer cells than columns.
      std::size_t a = cols[first].first;
      // Cells past the end of every line of the row are padding, within the allowance.
      if (a >= longest && !allowances.fill.take(1)) break;
      // A cell reaches to the start of the next column, so text in the gap belongs to the cell on
      // its left. The last cell runs to the end of the line.
      std::size_t b = last + 1 < cols.size() ? cols[last + 1].first : std::string_view::npos;
      std::string text;
      for (std::size_t k = 0; k < pending.size(); ++k) {
        if (k) text += '\n';
        const auto& l = pending[k];
        std::size_t e = std::min(b, l.size());
        // A line that ends before this column still adds an empty line, which keeps paragraph
        // breaks in place.
        if (a < e) text += trim_end(chars_to_utf8(l, a, e));
      }
      row.cells.push_back(text_cell(text, 1, static_cast<std::int64_t>(last - first + 1)));
    }
    rows.push_back(std::move(row));
    pending.clear();
    open = false;
  };
  std::vector<Column> each;
  for (std::size_t k = 0; k < cols.size(); ++k) each.emplace_back(k, k);
  for (auto l : lines) {
    std::vector<char32_t> cs = u8::to_chars(l);
    // An underline closes the row above it with its own grouping of columns. With no row open it
    // has no effect.
    if (auto groups = span_underline_groups(cs, cols)) {
      if (open) emit(*groups);
      continue;
    }
    // Inside a row a blank line may separate paragraphs, so it is kept; text_cell trims those left
    // at the end.
    if (is_blank(l)) {
      if (open) pending.emplace_back();
      continue;
    }
    // The first line opens a row even if its first column is blank, as there is no row to
    // continue.
    if (!open) {
      pending.push_back(std::move(cs));
      open = true;
      continue;
    }
    if (first_column_blank(cs, cols)) {
      pending.push_back(std::move(cs));
      continue;
    }
    emit(each);
    pending.push_back(std::move(cs));
    // emit has just closed the row, so it must be marked open again for the line added above.
    open = true;
  }
  if (open) emit(each);
  return rows;
}

// Takes line i as the top border, which fixes the columns for head and body, and returns the index
// after the bottom border, or none if either border is missing.
std::optional<std::size_t> Parser::simple_table(const Lines& lines, std::size_t i, ast::Blocks& out) {
  auto cols = simple_columns(u8::to_chars(lines[i]));
  if (!cols || i + 1 >= lines.size()) return std::nullopt;
  std::optional<std::size_t> separator, bottom;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    // A border followed by a blank line or the end of the input is the bottom. The first one
    // followed by text is the separator below the head.
    if (is_blank(lines[k]) || !border_line(lines[k])) continue;
    bool next_blank = k + 1 >= lines.size() || is_blank(lines[k + 1]);
    if (next_blank) {
      bottom = k;
      break;
    }
    if (!separator) separator = k;
  }
  if (!bottom) return std::nullopt;
  auto slice = [&](std::size_t a, std::size_t b) {
    return Lines(lines.begin() + static_cast<std::ptrdiff_t>(a), lines.begin() + static_cast<std::ptrdiff_t>(b));
  };
  std::vector<ast::Row> head, body;
  if (separator) {
    head = simple_rows(slice(i + 1, *separator), *cols);
    body = simple_rows(slice(*separator + 1, *bottom), *cols);
  } else {
    body = simple_rows(slice(i + 1, *bottom), *cols);
  }
  ast::Table t;
  t.col_specs.assign(cols->size(), ast::ColSpec{});
  t.head.rows = std::move(head);
  t.bodies.push_back(ast::TableBody{ast::Attr{}, 0, {}, std::move(body)});
  out.push_back(ast::TableBlock{std::move(t)});
  return *bottom + 1;
}

ast::Block Parser::make_table(std::string_view title, const std::optional<std::vector<double>>& widths,
                              std::vector<ast::Row> head, std::vector<ast::Row> body, std::size_t columns) {
  ast::Table t;
  std::string_view tt = trim(title);
  if (!tt.empty()) t.caption.long_caption.push_back(ast::Plain{inlines(tt)});
  // Widths apply only if there is one for each column; otherwise all columns fall back to the
  // default width.
  bool use = widths && widths->size() == columns;
  for (std::size_t k = 0; k < columns; ++k)
    t.col_specs.push_back(ast::ColSpec{ast::Alignment::AlignDefault,
                                       use ? ast::ColWidth{(*widths)[k]} : ast::ColWidth{}});
  t.head.rows = std::move(head);
  t.bodies.push_back(ast::TableBody{ast::Attr{}, 0, {}, std::move(body)});
  return ast::TableBlock{std::move(t)};
}

// Parses the content as ordinary blocks and gives the title to the first table among them,
// replacing its caption. The other blocks are passed on unchanged.
void Parser::table_directive(std::string_view title, const Lines& content, ast::Blocks& out) {
  ast::Blocks bs = blocks(content);
  std::string_view tt = trim(title);
  if (!tt.empty()) {
    for (auto& b : bs) {
      if (auto* tb = b.get_if<ast::TableBlock>()) {
        ast::Caption cap;
        cap.long_caption.push_back(ast::Plain{inlines(tt)});
        tb->table.mut().caption = std::move(cap);
        break;
      }
    }
  }
  for (auto& b : bs) out.push_back(std::move(b));
}

// Reads a nested bullet list as a table: outer items are rows and the items of lists inside them
// are cells. Content outside those lists is left out.
void Parser::list_table(std::string_view title, const options::Options& opts, const Lines& content,
                        ast::Blocks& out) {
  auto widths = options::directive_widths(opts);
  ast::Blocks bs = blocks(content);
  std::vector<std::vector<ast::Blocks>> rows;
  for (auto& b : bs) {
    auto* bl = b.get_if<ast::BulletList>();
    if (!bl) continue;
    for (auto& item : bl->items) {
      std::vector<ast::Blocks> cells;
      for (auto& inner : item)
        if (auto* l = inner.get_if<ast::BulletList>())
          for (auto& cell : l->items) cells.push_back(std::move(cell));
      rows.push_back(std::move(cells));
    }
  }
  if (rows.empty()) return;
  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  // Capped at the number of rows, so a larger header-rows value turns the whole table into head.
  std::size_t nhead = std::min<std::size_t>(options::directive_count(opts, "header-rows"), rows.size());
  std::vector<ast::Row> head, body;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The size has to be read before the row is moved on the next line. A row of 1 cell in a table
    // of 3 columns asks for 2 cells of padding.
    bool pad = allowances.fill.take(columns - rows[k].size());
    ast::Row row{ast::Attr{}, options::list_row(std::move(rows[k]), columns, pad)};
    (k < nhead ? head : body).push_back(std::move(row));
  }
  out.push_back(make_table(title, widths, std::move(head), std::move(body), columns));
}

void Parser::csv_table(std::string_view title, const options::Options& opts, const Lines& content,
                       ast::Blocks& out) {
  auto widths = options::directive_widths(opts);
  std::string text;
  for (std::size_t k = 0; k < content.size(); ++k) {
    if (k) text += '\n';
    text += content[k];
  }
  auto records = options::parse_csv(text);
  // Records of the header option come first in the head, followed by the leading content records
  // that header-rows claims.
  std::vector<std::vector<std::string>> head;
  for (const auto& [k, v] : opts)
    if (k == "header") {
      head = options::parse_csv(v);
      break;
    }
  std::size_t nhead = std::min<std::size_t>(options::directive_count(opts, "header-rows"), records.size());
  for (std::size_t k = 0; k < nhead; ++k) head.push_back(std::move(records[k]));
  // Removes the records just moved into the head, which would otherwise show up as empty rows in
  // the body.
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(nhead));
  std::size_t columns = 0;
  for (const auto& r : head) columns = std::max(columns, r.size());
  for (const auto& r : records) columns = std::max(columns, r.size());
  if (columns == 0) return;
  auto to_rows = [&](std::vector<std::vector<std::string>>& recs) {
    std::vector<ast::Row> rows;
    for (auto& rec : recs) {
      ast::Row row;
      // If the allowance does not cover the missing cells, the row keeps its own length. A present
      // but empty field still becomes a cell, without content.
      bool pad = allowances.fill.take(columns - rec.size());
      std::size_t n = pad ? columns : rec.size();
      for (std::size_t k = 0; k < n; ++k) {
        ast::Cell c;
        if (k < rec.size() && !rec[k].empty()) c.content.push_back(ast::Plain{inlines(rec[k])});
        row.cells.push_back(std::move(c));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  };
  // Head and body draw on the same allowance, so the head is padded first.
  auto h = to_rows(head);
  auto b = to_rows(records);
  out.push_back(make_table(title, widths, std::move(h), std::move(b), columns));
}

}  // namespace brenk_readers::rst
