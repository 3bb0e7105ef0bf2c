// Tables: the region, its syntax (rows of raw cells, caption) and the grid they are placed on.
#include <algorithm>
#include <limits>
#include <map>

#include "readers/mediawiki/headings.hpp"
#include "readers/mediawiki/parser.hpp"
#include "readers/mediawiki/tags.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::mediawiki {

namespace tables {

constexpr std::uint32_t kMaxColspan = 1000;
constexpr std::uint32_t kMaxRowspan = 65534;

struct RawCell {
  ast::Attr attr;
  // The cell's text: a slice of the table's text while its lines follow one another there, a
  // copy only once a line end is dropped (CR LF), so a table nested in a cell is not copied
  // once per level.
  std::u32string_view slice;
  std::u32string text;
  bool owned = false;
  std::u32string_view body() const { return owned ? std::u32string_view(text) : slice; }
  // Adds a line to the cell. The pointer test comes first because the character behind the slice
  // may be read only when the new line starts right after it. With the slice at offsets 10 to 12,
  // a line feed at 12 and the new line at 13, the slice just grows. With a dropped CR at 12 the
  // new line starts at 14, so the text is copied and later lines go to the copy.
  void append_line(std::u32string_view line) {
    if (!owned && line.data() == slice.data() + slice.size() + 1 && slice.data()[slice.size()] == U'\n') {
      slice = std::u32string_view(slice.data(), slice.size() + 1 + line.size());
      return;
    }
    if (!owned) text.assign(slice), owned = true;
    text += U'\n';
    text += line;
  }
  std::uint32_t colspan = 1;
  std::uint32_t rowspan = 1;
  bool header = false;
  ast::Alignment alignment = ast::Alignment::AlignDefault;
};

using Row = std::vector<RawCell>;

namespace {

std::size_t skip_spaces_tabs(Chars c, std::size_t p, std::size_t e) {
  while (p < e && (c[p] == ' ' || c[p] == '\t')) ++p;
  return p;
}

bool starts(std::u32string_view t, std::u32string_view prefix) { return t.substr(0, prefix.size()) == prefix; }

std::u32string_view ltrim(std::u32string_view t) {
  std::size_t k = 0;
  while (k < t.size() && is_ws(t[k])) ++k;
  return t.substr(k);
}

std::string to_utf8(std::u32string_view t) {
  std::string out;
  for (char32_t c : t) brenk_base::utf8::append(out, c);
  return out;
}

std::string ascii_lower(std::u32string_view t) {
  std::string out = to_utf8(t);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return out;
}

// Reads a whole signed number with blanks around it. An empty value, a lone sign, any other
// character or a number outside 32 bits gives nothing, while "+3" gives 3.
std::optional<std::int32_t> parse_span(std::u32string_view v) {
  std::size_t a = 0, b = v.size();
  while (a < b && is_ws(v[a])) ++a;
  while (b > a && is_ws(v[b - 1])) --b;
  bool negative = false;
  if (a < b && (v[a] == '+' || v[a] == '-')) negative = v[a++] == '-';
  if (a == b) return std::nullopt;
  std::int64_t n = 0;
  for (std::size_t i = a; i < b; ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
    n = n * 10 + (v[i] - '0');
    // Stopping here keeps n far from overflow on long digit strings. The bound is one above the
    // maximum because the sign is applied later: 2147483648 fits only as a negative.
    if (n > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) n = -n;
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(n);
}

// The attributes of an attribute part; none when anything in it is not an attribute.
std::optional<std::vector<std::pair<std::u32string, std::u32string>>> read_attributes(std::u32string_view t) {
  std::vector<std::pair<std::u32string, std::u32string>> out;
  std::size_t i = 0;
  for (;;) {
    while (i < t.size() && is_ws(t[i])) ++i;
    if (i >= t.size()) break;
    std::size_t s = i;
    while (i < t.size() && t[i] != '=' && !is_ws(t[i])) ++i;
    // A word without its own '=' spoils the whole part: "a=1 b" and "a = 1" both give nothing, and
    // the caller then takes the text as cell content.
    if (i == s || i >= t.size() || t[i] != '=') return std::nullopt;
    std::u32string name(t.substr(s, i - s));
    ++i;
    std::u32string value;
    if (i < t.size() && t[i] == '"') {
      auto q = t.find(U'"', i + 1);
      if (q == std::u32string_view::npos) return std::nullopt;
      value = t.substr(i + 1, q - i - 1);
      i = q + 1;
    } else {
      std::size_t v = i;
      while (i < t.size() && !is_ws(t[i])) ++i;
      value = t.substr(v, i - v);
    }
    out.emplace_back(std::move(name), std::move(value));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Splits a chunk at its first bar outside double quotes, brackets and braces. The left part counts
// as attributes only if read_attributes accepts all of it: align="right" | 5 gives a right-aligned
// cell with the text " 5", while in x | y the bar stays in the content.
RawCell parse_cell_chunk(bool header, std::u32string_view chunk) {
  RawCell cell;
  cell.header = header;
  bool quoted = false;
  int sq = 0, cu = 0;
  std::size_t sep = std::u32string_view::npos;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    char32_t c = chunk[i];
    if (c == '"') { quoted = !quoted; continue; }
    if (quoted) continue;
    if (c == '[') ++sq;
    else if (c == ']') sq = std::max(0, sq - 1);
    else if (c == '{') ++cu;
    else if (c == '}') cu = std::max(0, cu - 1);
    else if (c == '|' && sq == 0 && cu == 0) { sep = i; break; }
  }
  std::optional<std::vector<std::pair<std::u32string, std::u32string>>> attrs;
  if (sep != std::u32string_view::npos) attrs = read_attributes(chunk.substr(0, sep));
  if (!attrs) {
    cell.slice = chunk;
    return cell;
  }
  cell.slice = chunk.substr(sep + 1);
  auto& kv = cell.attr.attrs;
  for (auto& [name, value] : *attrs) {
    std::string key = ascii_lower(name);
    if (key == "align") {
      std::string v = ascii_lower(value);
      if (v == "left") cell.alignment = ast::Alignment::AlignLeft;
      else if (v == "right") cell.alignment = ast::Alignment::AlignRight;
      else if (v == "center") cell.alignment = ast::Alignment::AlignCenter;
      else kv.emplace_back("align", to_utf8(value));
    } else if (key == "colspan" || key == "rowspan") {
      auto n = parse_span(value);
      // A span that is unreadable, zero or negative leaves the cell at 1 and is kept as an
      // ordinary attribute.
      if (n && *n > 0) {
        if (key == "colspan") cell.colspan = std::min<std::uint32_t>(static_cast<std::uint32_t>(*n), kMaxColspan);
        else cell.rowspan = std::min<std::uint32_t>(static_cast<std::uint32_t>(*n), kMaxRowspan);
      } else {
        kv.emplace_back(key, to_utf8(value));
      }
    } else if (key == "class") {
      std::size_t i = 0;
      while (i < value.size()) {
        while (i < value.size() && is_ws(value[i])) ++i;
        std::size_t s = i;
        while (i < value.size() && !is_ws(value[i])) ++i;
        if (i > s) cell.attr.classes.push_back(to_utf8(std::u32string_view(value).substr(s, i - s)));
      }
    } else if (key == "id") {
      cell.attr.id = to_utf8(value);
    } else {
      kv.emplace_back(to_utf8(name), to_utf8(value));
    }
  }
  return cell;
}

// Cuts a line, already without its leading mark, at "||" and in header lines also at "!!", outside
// brackets and braces. There is one more chunk than separators, so empty text still yields one
// empty cell, and a || [[b||c]] gives two.
std::vector<RawCell> parse_cell_line(bool header, std::u32string_view text) {
  std::vector<RawCell> cells;
  int sq = 0, cu = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == '[') ++sq;
    else if (c == ']') sq = std::max(0, sq - 1);
    else if (c == '{') ++cu;
    else if (c == '}') cu = std::max(0, cu - 1);
    if (sq == 0 && cu == 0 && i + 1 < text.size() &&
        ((c == '|' && text[i + 1] == '|') || (header && c == '!' && text[i + 1] == '!'))) {
      cells.push_back(parse_cell_chunk(header, text.substr(start, i - start)));
      start = i + 2;
      ++i;
    }
  }
  cells.push_back(parse_cell_chunk(header, text.substr(start)));
  return cells;
}

// Counts "{|" lines up and "|}" lines down. The table's own opening line makes the count 1 and a
// nested table makes it 2, so the first "|}" only lowers it and the second returns the position
// just past itself. An unclosed table runs to the end of the text.
std::size_t table_block_end(Chars c, std::size_t start) {
  std::size_t count = 0, p = start;
  const std::size_t len = c.size();
  while (p < len) {
    std::size_t e = blocks::line_end(c, p);
    std::size_t t = skip_spaces_tabs(c, p, e);
    if (t + 1 < e && c[t] == '{' && c[t + 1] == '|') {
      ++count;
    } else if (t + 1 < e && c[t] == '|' && c[t + 1] == '}') {
      if (count < 2) return t + 2;
      --count;
    }
    p = e < len ? e + 1 : len;
  }
  return len;
}

struct Scan {
  std::vector<Row> rows;
  std::optional<std::u32string> caption;
};

// Sorts the lines after the opening one into rows, cells and caption. Lines of a nested table go
// whole to the open cell or caption, its "|}" included, to be parsed later. The cells are slices
// of region, so its text must outlive them.
Scan scan_table_region(Chars region) {
  Scan scan;
  Row row;
  enum { None, Caption, Cell } state = None;
  std::size_t nested = 0;
  std::u32string_view all(region.data(), region.size());
  // The lines after the first, one at a time, without the CR of a CR LF.
  std::size_t next = all.find(U'\n');
  auto next_line = [&](std::u32string_view& line) {
    if (next == std::u32string_view::npos) return false;
    const std::size_t p = next + 1;
    const std::size_t e = all.find(U'\n', p);
    line = all.substr(p, (e == std::u32string_view::npos ? all.size() : e) - p);
    if (e != std::u32string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    next = e;
    return true;
  };
  // Hands a line to whatever is open. With nothing open, as right after "|-", the line is dropped.
  auto cont = [&](std::u32string_view line) {
    if (state == Caption && scan.caption) {
      *scan.caption += U'\n';
      *scan.caption += line;
    } else if (state == Cell && !row.empty()) {
      row.back().append_line(line);
    }
  };
  for (std::u32string_view line; next_line(line);) {
    // The two-character marks must be tested before the single bar, or "|-" and "|+" would be
    // taken for cells.
    std::u32string_view t = ltrim(line);
    if (nested > 0) {
      if (starts(t, U"{|")) ++nested;
      else if (starts(t, U"|}")) --nested;
      cont(line);
    } else if (starts(t, U"|}")) {
      break;
    } else if (starts(t, U"{|")) {
      ++nested;
      cont(line);
    } else if (starts(t, U"|+")) {
      scan.caption = std::u32string(t.substr(2));
      state = Caption;
    } else if (starts(t, U"|-")) {
      // Pushed even when empty, so a table that opens with "|-" gets an empty first row, which
      // parse_table removes. Cell lines with no "|-" between them share a row.
      scan.rows.push_back(std::move(row));
      row.clear();
      state = None;
    } else if (t.empty()) {
      cont(line);
    } else if (t[0] == '!' || t[0] == '|') {
      for (auto& c : parse_cell_line(t[0] == '!', t.substr(1))) row.push_back(std::move(c));
      state = Cell;
    } else {
      cont(line);
    }
  }
  // The last row has no "|-" after it and is added here, so rows has at least one entry on return.
  scan.rows.push_back(std::move(row));
  return scan;
}

}  // namespace tables

ast::Blocks Parser::cell_blocks(std::u32string_view raw) {
  std::size_t a = 0, b = raw.size();
  while (a < b && is_ws(raw[a])) ++a;
  while (b > a && is_ws(raw[b - 1])) --b;
  if (a == b) return {};
  raw = raw.substr(a, b - a);
  // A cell whose text is a slice of the text being read is read with its index; one assembled
  // from lines is read as a text of its own.
  const Chars root = index->root();
  // TagBounds takes its offset from the distance to the index's root, so text outside that root
  // needs an index of its own, installed for this cell and replaced by the old one at the end.
  const bool slice = raw.data() >= root.data() && raw.data() + raw.size() <= root.data() + root.size();
  std::vector<char32_t> own;
  std::optional<TextIndex> own_index;
  TextIndex* saved = index;
  if (!slice) {
    own.assign(raw.begin(), raw.end());
    index = &own_index.emplace(Chars(own));
  }
  Chars chars = slice ? Chars(raw.data(), raw.size()) : Chars(own);
  TextIndex& cell_index = *index;
  ast::Blocks out;
  // A cell that opens with a list or heading mark has its first block read by parse_paragraph;
  // parse_blocks takes only what follows. chars[0] exists, since blank cells have returned above.
  bool marker = chars[0] == '#' || chars[0] == '*' || chars[0] == ';';
  if (!marker && chars[0] == '=') {
    TagBounds tb(chars, cell_index);
    blocks::HeaderScan hs;
    marker = blocks::is_header_line(chars, 0, hs, tb);
  }
  if (marker && depth < kMaxBlockDepth) {
    TagBounds tb(chars, cell_index);
    blocks::HeaderScan hs;
    ++depth;
    auto [first, next] = parse_paragraph(chars, 0, tb, hs);
    --depth;
    out = std::move(first);
    for (auto& blk : parse_blocks(chars.subspan(next))) out.push_back(std::move(blk));
  } else {
    out = parse_blocks(chars);
  }
  index = saved;
  return out;
}

namespace {

// Columns covered by cells of earlier rows, as runs: start column -> (end column, first row no
// longer covered).
class Coverage {
 public:
  // The column after the run that covers `col` in row `r`, or nothing when `col` is free there.
  std::optional<std::size_t> covering(std::size_t col, std::size_t r) const {
    // Only the last run starting at or before col is looked at. A run whose end row has been
    // reached counts as free though it is still stored.
    auto it = runs_.upper_bound(col);
    if (it == runs_.begin()) return std::nullopt;
    --it;
    if (col < it->second.first && r < it->second.second) return it->second.first;
    return std::nullopt;
  }
  // The first column at or after `col` that row `r` may use.
  std::size_t free_from(std::size_t col, std::size_t r) const {
    while (auto to = covering(col, r)) col = *to;
    return col;
  }
  // A cell at `col`, `cs` columns wide, reaching down to row `until` (exclusive). The span sets
  // its columns afresh: earlier coverage of them ends, coverage beyond stays.
  void place(std::size_t col, std::size_t cs, std::size_t r, std::size_t until) {
    // Runs starting inside the new span are removed, and one that reaches past it leaves its tail.
    // With a run from 2 to 6 stored and a cell at 2, two columns wide, the run from 4 to 6 remains
    // with its old end row.
    auto it = runs_.lower_bound(col);
    while (it != runs_.end() && it->first < col + cs) {
      auto [old_end, old_until] = it->second;
      it = runs_.erase(it);
      if (old_end > col + cs) {
        runs_[col + cs] = {old_end, old_until};
        break;
      }
    }
    if (until > r + 1) runs_[col] = {col + cs, until};
  }

 private:
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> runs_;
};

std::size_t col_span_of(const tables::RawCell& c) { return std::max<std::uint32_t>(c.colspan, 1); }
// Cuts the span to the rows that exist: rowspan 5 in row 2 of 4 gives 2. r must be below rows, or
// the subtraction wraps.
std::size_t row_span_of(const tables::RawCell& c, std::size_t r, std::size_t rows) {
  return std::min<std::size_t>(std::max<std::uint32_t>(c.rowspan, 1), rows - r);
}

// The columns of the grid: as many as the widest row reaches once the spans of the rows above
// it are placed, so no row loses cells to a narrower first row.
std::size_t grid_width(const std::vector<tables::Row>& rows) {
  // Places cells just as parse_table does, so the two must change together. If the first row is
  // one cell with rowspan 2 and the second has two cells, those land in columns 1 and 2 and the
  // width is 3.
  Coverage coverage;
  std::size_t width = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t col = 0;
    for (const tables::RawCell& c : rows[r]) {
      col = coverage.free_from(col, r);
      const std::size_t cs = col_span_of(c);
      coverage.place(col, cs, r, r + row_span_of(c, r, rows.size()));
      col += cs;
    }
    width = std::max(width, col);
  }
  return width;
}

}  // namespace

// Returns the table and the position after its end. The width must be known first, so the cells
// are placed twice: once in grid_width, then here with fresh coverage while each cell's text is
// parsed.
std::pair<ast::Block, std::size_t> Parser::parse_table(Chars chars, std::size_t start) {
  using tables::RawCell;
  std::size_t end = tables::table_block_end(chars, start);
  tables::Scan scan = tables::scan_table_region(chars.subspan(start, end - start));
  auto& rows = scan.rows;
  if (!rows.empty() && rows[0].empty()) rows.erase(rows.begin());
  if (rows.empty()) rows.emplace_back();
  const std::size_t n = grid_width(rows);
  ast::Table table;
  // Column specifications from the first row.
  for (const auto& c : rows[0]) {
    // Nothing covers the first row from above, so its cells map to columns in order, and a wide
    // cell repeats its alignment for each column it spans.
    for (std::size_t k = 0; k < col_span_of(c) && table.col_specs.size() < n; ++k)
      table.col_specs.push_back(ast::ColSpec{c.alignment, {}});
  }
  while (table.col_specs.size() < n) table.col_specs.push_back(ast::ColSpec{});
  // The first cell alone decides whether the whole first row becomes the head.
  bool head = !rows[0].empty() && rows[0][0].header;
  const std::size_t R = rows.size();
  Coverage coverage;
  std::vector<ast::Row> built;
  for (std::size_t r = 0; r < R; ++r) {
    ast::Row row;
    std::size_t col = 0;
    for (RawCell& rc : rows[r]) {
      col = coverage.free_from(col, r);
      if (col >= n) break;
      std::size_t cs = std::min(col_span_of(rc), n - col);
      std::size_t rs = row_span_of(rc, r, R);
      ast::Cell cell;
      cell.attr = std::move(rc.attr);
      cell.align = rc.alignment;
      cell.row_span = static_cast<std::int64_t>(rs);
      cell.col_span = static_cast<std::int64_t>(cs);
      cell.content = cell_blocks(rc.body());
      row.cells.push_back(std::move(cell));
      coverage.place(col, cs, r, r + rs);
      col += cs;
    }
    // Pad the row: every uncovered column left gets an empty cell, within the document's allowance.
    while (col < n && fillers.left() > 0) {
      // A covered column is filled by the cell from above and costs no filler. Once the allowance
      // is spent the row stays short.
      if (auto to = coverage.covering(col, r)) {
        col = *to;
        continue;
      }
      if (!fillers.take(1)) break;
      row.cells.push_back(ast::Cell{});
      ++col;
    }
    built.push_back(std::move(row));
  }
  if (head && !built.empty()) {
    table.head.rows.push_back(std::move(built[0]));
    built.erase(built.begin());
  }
  ast::TableBody body;
  body.body = std::move(built);
  table.bodies.push_back(std::move(body));
  if (scan.caption) {
    std::u32string_view cap = *scan.caption;
    std::size_t a = 0, b = cap.size();
    while (a < b && is_ws(cap[a])) ++a;
    while (b > a && is_ws(cap[b - 1])) --b;
    // The caption is a copy outside the root text, so like a copied cell it needs its own index
    // while it is parsed.
    std::vector<char32_t> own(cap.begin() + static_cast<std::ptrdiff_t>(a), cap.begin() + static_cast<std::ptrdiff_t>(b));
    TextIndex own_index(own);
    TextIndex* saved = index;
    index = &own_index;
    ast::Inlines inl = parse_inlines(own);
    index = saved;
    if (!inl.empty()) table.caption.long_caption.push_back(ast::Plain{std::move(inl)});
  }
  return {ast::Block(ast::TableBlock{std::move(table)}), end};
}

}  // namespace brenk_readers::mediawiki
