// Tables: the grid, header rows, horizontal spans and vertical merges.
#include <algorithm>
#include <cstdint>

#include "readers/docx/converter.hpp"

namespace brenk_readers::docx {

namespace {

// How a cell takes part in a vertical merge. A vMerge element counts as Continue unless its val is
// exactly "restart", so one with no val is a continuation too.
enum class VMerge { None, Restart, Continue };

struct CellRaw {
  ast::Blocks blocks;
  // The grid column where the cell starts, which is the sum of the col_span values before it in
  // the row. It stays below the table's column count, and build_rows indexes its per-column arrays
  // with it.
  std::int32_t col = 0;
  std::uint32_t col_span = 1;
  VMerge vmerge = VMerge::None;
  ast::Alignment align = ast::Alignment::AlignDefault;
};

struct RowRaw {
  std::vector<CellRaw> cells;
  bool header = false;
};

// Reads val as a hexadecimal number and tests bit 0x20: "04A0" has it set, "0480" does not. A
// clear bit or an unreadable val does not settle the answer; the firstRow attribute is then asked,
// and it can still turn the first row on.
bool table_look_first_row(const Element& look) {
  if (auto v = attr_of(look, "val")) {
    std::string_view s = *v;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::uint32_t n = 0;
    bool ok = !s.empty();
    for (char c : s) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else { ok = false; break; }
      n = n * 16 + static_cast<std::uint32_t>(d);
      // Tested after each digit, so n is at most 0xFFFF before the next multiplication and cannot
      // overflow 32 bits. Leading zeros do no harm, since the limit is on the value and not on the
      // length.
      if (n > 0xFFFF) { ok = false; break; }
    }
    if (ok && (n & 0x20)) return true;
  }
  auto f = attr_of(look, "firstRow");
  return f && (*f == "1" || *f == "on" || *f == "true");
}

// The element turns the header on by being there: a missing val means on, and so does a value
// outside these four words.
bool tbl_header_on(const Element& h) {
  auto v = attr_of(h, "val");
  return !v || !(*v == "0" || *v == "off" || *v == "none" || *v == "false");
}

// The cell takes its alignment from the jc of a paragraph directly inside it. Justified text
// ("both") counts as left, and values not listed here give the default.
ast::Alignment cell_align(const Element& tc) {
  const Element* p = child_of(tc, "p");
  const Element* ppr = p ? child_of(*p, "pPr") : nullptr;
  auto jc = ppr ? child_val(*ppr, "jc") : std::nullopt;
  if (!jc) return ast::Alignment::AlignDefault;
  if (*jc == "center") return ast::Alignment::AlignCenter;
  if (*jc == "right") return ast::Alignment::AlignRight;
  if (*jc == "left" || *jc == "both") return ast::Alignment::AlignLeft;
  return ast::Alignment::AlignDefault;
}

// Row spans from vertical merges, counted bottom-up in one pass: run_len[c] is the number of
// consecutive rows from run_row[c] down that hold a continuation cell at column c.
std::vector<ast::Row> build_rows(std::vector<RowRaw>& rows, std::size_t columns) {
  std::vector<std::int64_t> run_len(columns, 0);
  // SIZE_MAX never equals r + 1, so a column where no continuation has been met yet cannot be
  // taken for a run.
  std::vector<std::size_t> run_row(columns, SIZE_MAX);
  std::vector<std::vector<std::int64_t>> spans(rows.size());
  for (std::size_t r = rows.size(); r-- > 0;) {
    auto& cells = rows[r].cells;
    spans[r].assign(cells.size(), 1);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const auto& cell = cells[k];
      auto c = static_cast<std::size_t>(cell.col);
      // A run counts only if it begins in the very next row. With Restart, Continue, Continue in
      // column 0, row 2 sets the run to 1, row 1 raises it to 2, and row 0 gets span 3. If the row
      // between has no continuation there, run_row does not match and the span stays 1.
      if (cell.vmerge == VMerge::Restart) spans[r][k] = 1 + (run_row[c] == r + 1 ? run_len[c] : 0);
      else if (cell.vmerge == VMerge::Continue) spans[r][k] = 0;
    }
    for (const auto& cell : cells) {
      if (cell.vmerge != VMerge::Continue) continue;
      auto c = static_cast<std::size_t>(cell.col);
      run_len[c] = run_row[c] == r + 1 ? run_len[c] + 1 : 1;
      run_row[c] = r;
    }
  }
  std::vector<ast::Row> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ast::Row row;
    for (std::size_t k = 0; k < rows[r].cells.size(); ++k) {
      // Span 0 marks a continuation cell, whose place is covered by the row span of a cell above
      // it.
      if (spans[r][k] == 0) continue;
      auto& cell = rows[r].cells[k];
      ast::Cell out_cell;
      out_cell.align = cell.align;
      out_cell.row_span = spans[r][k];
      out_cell.col_span = cell.col_span;
      out_cell.content = std::move(cell.blocks);
      row.cells.push_back(std::move(out_cell));
    }
    // The row is pushed even if all its cells were continuations, so the result has one entry for
    // each input row and convert_table can split head from body by index.
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

// Works in passes: column widths from the grid, then raw rows, the number of head rows, the column
// specs, and at last build_rows, which moves the cell contents out of the raw rows. A table
// without rows gives nullopt, though front_matter has been cleared by then.
std::optional<ast::Block> Converter::convert_table(const Element& tbl) {
  front_matter = false;
  std::vector<std::int64_t> widths;
  std::int64_t sum = 0;
  if (const Element* grid = child_of(tbl, "tblGrid"))
    for (const auto& n : grid->children) {
      const Element* g = n.element();
      if (!g || !named(g->name, "gridCol")) continue;
      std::int64_t w = 0;
      if (auto v = attr_of(*g, "w")) w = std::max<std::int64_t>(0, parse_int(*v).value_or(0));  // negative: 0
      // A gridCol without a readable width still counts as a column, of width 0.
      widths.push_back(w);
      sum += w;
    }
  const auto n = static_cast<std::int64_t>(widths.size());
  // The divisor for the column fractions. Three columns that sum to 4670 are divided by 9340, so
  // they fill half the width; a sum above 9340 is its own divisor, and the fractions then add up
  // to 1.
  const std::int64_t total = std::max(sum, 9370 - 10 * std::max<std::int64_t>(n, 1));

  bool look_first = false;
  if (const Element* pr = child_of(tbl, "tblPr"))
    if (const Element* look = child_of(*pr, "tblLook")) look_first = table_look_first_row(*look);

  std::size_t columns = widths.size();
  // Without a grid the row with the most cells sets the column count. Cells are counted here, not
  // their gridSpan.
  if (columns == 0)
    for (const auto& m : tbl.children) {
      const Element* tr = m.element();
      if (!tr || !named(tr->name, "tr")) continue;
      std::size_t count = 0;
      for (const auto& k : tr->children)
        if (const Element* tc = k.element(); tc && named(tc->name, "tc")) ++count;
      columns = std::max(columns, count);
    }

  std::vector<RowRaw> rows;
  for (const auto& m : tbl.children) {
    const Element* tr = m.element();
    if (!tr || !named(tr->name, "tr")) continue;
    RowRaw row;
    if (const Element* trpr = child_of(*tr, "trPr"))
      if (const Element* h = child_of(*trpr, "tblHeader")) row.header = tbl_header_on(*h);
    std::size_t col = 0;
    for (const auto& k : tr->children) {
      // Cells that would start past the last column are left out, which keeps columns - col
      // positive below.
      if (columns == 0 || col >= columns) break;
      const Element* tc = k.element();
      if (!tc || !named(tc->name, "tc")) continue;
      CellRaw cell;
      std::uint32_t span = 1;
      if (const Element* tcpr = child_of(*tc, "tcPr")) {
        if (auto v = child_val(*tcpr, "gridSpan"))
          if (auto s = parse_int(*v); s && *s >= 2) span = static_cast<std::uint32_t>(*s);
        if (const Element* vm = child_of(*tcpr, "vMerge")) {
          auto v = attr_of(*vm, "val");
          cell.vmerge = v && *v == "restart" ? VMerge::Restart : VMerge::Continue;
        }
      }
      // The span is cut at the table's edge: with 4 columns, a gridSpan of 3 at column 3 becomes
      // 1.
      cell.col_span = static_cast<std::uint32_t>(std::min<std::size_t>(span, columns - col));
      cell.align = cell_align(*tc);
      // Whatever converting the cell does to front_matter is undone, so one cell cannot affect the
      // next or the text after the table.
      bool saved = front_matter;
      front_matter = false;
      cell.blocks = convert_blocks(*tc);
      front_matter = saved;
      // A cell holding one lone paragraph becomes Plain; with more blocks the paragraphs stay as
      // they are.
      if (cell.blocks.size() == 1 && cell.blocks.front().is<ast::Para>()) {
        ast::Inlines inl = std::move(cell.blocks.front().as<ast::Para>().content);
        cell.blocks.front() = ast::Plain{std::move(inl)};
      }
      cell.col = static_cast<std::int32_t>(col);
      col += cell.col_span;
      row.cells.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return std::nullopt;

  std::size_t head_rows = 0;
  // Only the unbroken run of header rows at the top forms the head: flags yes, yes, no, yes give
  // 2. Once any row is flagged, look_first is not consulted, even if the run is empty.
  if (std::any_of(rows.begin(), rows.end(), [](const RowRaw& r) { return r.header; })) {
    while (head_rows < rows.size() && rows[head_rows].header) ++head_rows;
  } else if (look_first) {
    head_rows = 1;
  }

  // The first body cell that starts in a column and is not a continuation fixes its alignment,
  // even when that is the default. Head rows have no say.
  std::vector<ast::ColSpec> specs(columns);
  std::vector<bool> aligned(columns, false);
  for (std::size_t r = head_rows; r < rows.size(); ++r)
    for (const auto& cell : rows[r].cells) {
      auto c = static_cast<std::size_t>(cell.col);
      if (cell.vmerge == VMerge::Continue || aligned[c]) continue;
      aligned[c] = true;
      specs[c].align = cell.align;
    }
  for (std::size_t i = 0; i < columns; ++i)
    if (i < widths.size() && sum > 0)
      specs[i].width.width = static_cast<double>(widths[i]) / static_cast<double>(total);

  std::vector<ast::Row> built = build_rows(rows, columns);
  ast::Table t;
  t.col_specs = std::move(specs);
  ast::TableBody body;
  for (std::size_t r = 0; r < built.size(); ++r) {
    if (r < head_rows) t.head.rows.push_back(std::move(built[r]));
    else body.body.push_back(std::move(built[r]));
  }
  t.bodies.push_back(std::move(body));
  return ast::Block(ast::TableBlock{std::move(t)});
}

}  // namespace brenk_readers::docx
