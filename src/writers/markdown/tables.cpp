// Tables: pipe tables, the three text forms (simple, multiline, grid) with their captions, and
// HTML where the dialect has no table syntax or a pipe table cannot hold the table.
#include <algorithm>

#include "base/budget.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/table_layout.hpp"
#include "writers/common/width.hpp"
#include "writers/grid/grid.hpp"
#include "writers/markdown/state.hpp"
#include "writers/markdown/text_tables.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace tl = common::table_layout;
namespace fill = common::fill;
using ast::Alignment;

namespace {

// Subtraction that stops at zero: unsigned sizes would otherwise wrap, so an indent of 2 taken
// from a width of 1 gives 0 and not a huge width.
std::size_t table_less(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

using text_tables::alignments_of;
using text_tables::cell_inlines;

// A pipe table holds one line of inlines per cell and one head row.
bool pipe_representable(const ast::Table& t) {
  if (t.head.rows.size() > 1) return false;
  auto ok_row = [](const ast::Row& r) {
    for (const auto& c : r.cells) {
      if (c.row_span > 1 || c.col_span > 1 || c.content.size() > 1) return false;
      if (c.content.empty()) continue;
      const ast::Inlines* ins = cell_inlines(c);
      // A single block that is neither Plain nor Para has no inlines to put on one line, so the
      // whole table is turned down.
      if (!ins) return false;
      for (const auto& x : *ins)
        if (x.is<ast::LineBreak>()) return false;
    }
    return true;
  };
  for (const auto& r : t.head.rows)
    if (!ok_row(r)) return false;
  for (const ast::Row* r : common::tables::body_rows(t.bodies))
    if (!ok_row(*r)) return false;
  for (const auto& r : t.foot.rows)
    if (!ok_row(r)) return false;
  return true;
}

// Lays one row by walking the widths, not the cells, so a row shorter than the table still gets a
// blank cell and a bar for each missing column.
std::string pipe_row(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                     const std::vector<Alignment>& aligns) {
  std::string out = "|";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::string_view text = i < cells.size() ? std::string_view(cells[i]) : std::string_view();
    std::size_t w = common::width::measure(text, true);
    // In a compact table the widths are 0 and the text is wider than its column; the slack then
    // stays 0 instead of wrapping.
    std::size_t slack = widths[i] > w ? widths[i] - w : 0;
    out += ' ';
    tl::append_padded(out, text, slack, i < aligns.size() ? aligns[i] : Alignment::AlignDefault);
    out += " |";
  }
  return out;
}

}  // namespace

// A null `cells` stands for a table without a head row. It gives an empty vector, which pipe_row
// lays out as a header line of blank cells.
std::vector<std::string> pipe_cells(State& st, const std::vector<ast::Cell>* cells, std::size_t n) {
  // Only the row's own cells: the columns past them are empty.
  std::vector<std::string> out(cells ? std::min(n, cells->size()) : 0);
  for (std::size_t k = 0; k < out.size(); ++k) {
    const ast::Inlines* ins = cell_inlines((*cells)[k]);
    if (!ins) continue;
    std::string text = st.inlines_oneline(*ins);
    std::string escaped;
    escaped.reserve(text.size());
    // The escaper already wrote "\|" where pipe tables are on; a bar it left alone ends a cell.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '|' && !(i > 0 && text[i - 1] == '\\')) escaped += '\\';
      escaped += text[i];
    }
    out[k] = std::move(escaped);
  }
  return out;
}

// Joins the caption's blocks into one run of pieces with a hard break between them. An empty
// result tells the callers to write no caption at all.
Pieces caption_pieces(State& st, const ast::Table& t) {
  Pieces pieces;
  for (const ast::Block& b : t.caption.long_caption) {
    const ast::Inlines* ins = nullptr;
    if (auto* p = b.get_if<ast::Plain>()) ins = &p->content;
    else if (auto* q = b.get_if<ast::Para>()) ins = &q->content;
    if (!pieces.empty()) {
      pieces.push_back(Piece::text(st.commonmark || st.on(Extension::escaped_line_breaks) ? "\\" : "  "));
      pieces.push_back(Piece::line_break());
    }
    if (ins) st.extend_pieces(*ins, pieces);
  }
  bool any = std::any_of(pieces.begin(), pieces.end(),
                         [](const Piece& p) { return p.kind == Piece::Kind::Text && !p.content.empty(); });
  // Spaces and breaks alone do not make a caption, and the table's attributes are then dropped
  // too, since they are written only behind caption text.
  if (!any) return {};
  std::string body = attr_body(t.attr);
  if (!body.empty()) {
    pieces.push_back(Piece::space());
    pieces.push_back(Piece::text("{" + body + "}"));
  }
  return pieces;
}

std::string github_table(State& st, const ast::Table& t, std::size_t width) {
  if (!pipe_representable(t)) return st.html_fallback(ast::TableBlock{t});
  if (t.col_specs.empty()) return "||\n||";
  const std::size_t n = t.col_specs.size();
  std::vector<Alignment> aligns = alignments_of(t);
  std::vector<std::string> header =
      pipe_cells(st, t.head.rows.empty() ? nullptr : &t.head.rows[0].cells, n);
  std::vector<std::vector<std::string>> rows;
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) rows.push_back(pipe_cells(st, &r->cells, n));
  // Pipe tables have no foot, so foot rows follow the body as ordinary rows.
  for (const auto& r : t.foot.rows) rows.push_back(pipe_cells(st, &r.cells, n));
  std::vector<std::size_t> widths(n, 3);
  auto widen = [&](const std::vector<std::string>& cells) {
    // pipe_cells returns at most n cells, which keeps this index inside `widths`.
    for (std::size_t i = 0; i < cells.size(); ++i)
      widths[i] = std::max(widths[i], common::width::measure(cells[i], true));
  };
  widen(header);
  for (const auto& r : rows) widen(r);
  std::size_t sum = 0;
  for (std::size_t w : widths) sum = brenk_base::saturating_add(sum, w);
  // Padding is given up when the cell texts alone, without bars and blanks, exceed the width:
  // columns of 40 and 50 against a width of 72 sum to 90, so each cell is written at its own
  // length.
  bool compact = sum > width;
  std::vector<std::size_t> pad = compact ? std::vector<std::size_t>(n, 0) : widths;
  // Every line is as wide as the rule: a table the output budget cannot hold is refused before
  // its rows are laid.
  std::size_t line_width = 1;
  // Each column adds two blanks and a bar to the opening bar: widths 3 and 5 give 1 + 6 + 8 = 15.
  // The two extra lines counted below are the header and the rule.
  for (std::size_t w : pad) line_width = brenk_base::saturating_add(line_width, brenk_base::saturating_add(w, 3));
  if (!common::output_fits(brenk_base::saturating_mul(line_width, rows.size() + 2))) return {};
  std::string out = pipe_row(header, pad, aligns);
  out += "\n|";
  for (std::size_t i = 0; i < n; ++i) {
    // Every form fills w + 2 characters, matching a padded cell with its blanks. For w = 3 that is
    // ":----" left, "----:" right, ":---:" centred and "-----" by default.
    std::size_t w = compact ? 2 : widths[i];
    switch (aligns[i]) {
      case Alignment::AlignLeft: out += ':' + std::string(w + 1, '-'); break;
      case Alignment::AlignRight: out += std::string(w + 1, '-') + ':'; break;
      case Alignment::AlignCenter: out += ':' + std::string(w, '-') + ':'; break;
      default: out += std::string(w + 2, '-');
    }
    out += '|';
  }
  for (const auto& r : rows) {
    out += '\n';
    out += pipe_row(r, pad, aligns);
  }
  Pieces cap = caption_pieces(st, t);
  if (cap.empty()) return out;
  return out + "\n\n" + st.fill(cap, width);
}

// Called by simple_table_lines through argument-dependent lookup, so its name and signature must
// stay as that template expects.
std::vector<text_tables::SimpleCell> table_simple_row(State& st, const ast::Row& row, std::size_t n) {
  // Only the row's own cells: the columns past them are empty.
  std::vector<text_tables::SimpleCell> out(std::min(n, row.cells.size()));
  for (std::size_t k = 0; k < out.size(); ++k) {
    const ast::Inlines* ins = cell_inlines(row.cells[k]);
    if (!ins) continue;
    // Trimming works on a copy because the tree is const and the cell may be rendered again as a
    // grid table.
    ast::Inlines trimmed = *ins;
    std::size_t removed = 0;
    if (!trimmed.empty() && trimmed.front().is<ast::Space>()) {
      trimmed.erase(trimmed.begin());
      ++removed;
    }
    // Emptiness is tested again because a cell holding a single Space has just lost it.
    if (!trimmed.empty() && trimmed.back().is<ast::Space>()) {
      trimmed.pop_back();
      ++removed;
    }
    out[k].text = st.inlines_oneline(trimmed);
    // Trimmed blanks still count towards the column: "x" between two Spaces has the text "x" but
    // claims width 3.
    out[k].width = common::width::measure(out[k].text, true) + removed;
  }
  return out;
}

// Cells render in tight mode, where a Plain is followed by one line feed instead of a blank line.
// The former value is restored so the blocks around the table keep their own spacing.
std::string table_cell_text(State& st, const ast::Blocks& blocks, std::size_t width) {
  bool saved = st.tight;
  st.tight = true;
  std::string text = st.blocks_to_string(blocks, width);
  st.tight = saved;
  return text;
}

// grid_rows raises a cell's width to this, so table_cell_text gets at least 1 even for a column of
// no width.
std::size_t table_cell_min_width(const State&) { return 1; }

namespace {

using text_tables::grid_table;
using text_tables::multiline_table;

}  // namespace

std::string State::table(const ast::Table& t, std::size_t w) {
  if (!on(Extension::grid_tables) && !on(Extension::multiline_tables) && !on(Extension::simple_tables)) {
    if (on(Extension::pipe_tables)) return github_table(*this, t, w);
    return html_fallback(ast::TableBlock{t});
  }
  if (t.col_specs.empty()) return {};
  std::size_t tw = std::min(columns, w);
  tl::TableForm form = tl::table_form(t);
  // Tables nested in cells see the raised depth. Grid tables render each cell twice, once to
  // measure, so the work doubles per level until grid_table stops measuring at kMeasuredDepth.
  ++table_depth;
  std::string text;
  switch (form) {
    case tl::TableForm::Grid: text = grid_table(*this, t, tw); break;
    case tl::TableForm::Multiline: text = multiline_table(*this, t, tw); break;
    case tl::TableForm::Simple: {
      // A table whose first line starts with four blanks reads back as code. Aligned headers
      // can need those blanks: the table then goes without its indent, or as a grid table,
      // which starts with its border.
      const std::size_t kept = notes.size();
      std::vector<std::string> lines = text_tables::simple_table_lines(*this, t);
      // A first line of blanks only makes the search return npos; the minimum turns that into the
      // line's length.
      std::size_t lead = lines.empty() ? 0 : std::min(lines[0].find_first_not_of(' '), lines[0].size());
      // With the indent of 2, a lead of 0 or 1 stays below four blanks. A lead of 2 or 3 fits only
      // without the indent, and 4 or more needs the grid.
      if (lead + 2 < 4) {
        text = tl::indent_lines(lines, 2);
      } else if (lead < 4) {
        text = tl::indent_lines(lines, 0);
      } else {
        // Drops the notes recorded by the abandoned simple rendering, since the grid rendering
        // goes through the same cells and would record them twice.
        notes.resize(std::min(kept, notes.size()));
        // The caption below takes its indent from `form`, so it must follow the switch to a grid.
        form = tl::TableForm::Grid;
        text = grid_table(*this, t, tw);
      }
      break;
    }
  }
  if (table_depth > 0) --table_depth;
  Pieces cap = caption_pieces(*this, t);
  if (cap.empty()) return text;
  std::string_view indent = form == tl::TableForm::Grid ? "" : "  ";
  // Clamped before the cast, so a very large width does not wrap to a small one in 32 bits.
  std::uint32_t cap_width = static_cast<std::uint32_t>(std::min<std::size_t>(table_less(tw, indent.size()), UINT32_MAX));
  std::string filled = fill::fill_offset(cap, cap_width, 2, wrap);
  // Only the first line carries the colon: "  : " under a simple or multiline table, ": " under a
  // grid table.
  std::string caption = fill::indent_block(filled, std::string(indent) + ": ", indent);
  if (text.empty()) return caption;
  return text + "\n\n" + caption;
}

}  // namespace brenk_writers::markdown
