// Tables as one longtable with booktabs rules, spans as \multicolumn and \multirow.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/budget.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/width.hpp"
#include "writers/grid/grid.hpp"
#include "writers/latex/render.hpp"

namespace brenk_writers::latex {

namespace table_detail {

using ast::Alignment;
using common::fill::Piece;
using Placements = std::vector<std::pair<std::size_t, std::size_t>>;

// Turns a table into longtable source. The column plan is worked out once and read by every later
// step, so all sections agree on plain or paragraph columns. Each section's cells are placed on
// the column grid, rendered to text, cut into tokens, wrapped in their span commands and joined
// into rows filled to the line width. At the end the caption, head, foot and body are put in the
// order longtable expects, and the size of the result is charged to the output budget.
struct ColumnPlan {
  std::vector<Alignment> aligns;
  std::vector<double> widths;
  std::size_t columns = 0;
  // True once a column has a width above 0; a column without a width then counts as 0.0.
  bool explicit_widths = false;
  // True when columns are written as p{...} instead of l, c or r: with explicit widths, or when
  // some cell is complex.
  bool paragraph = false;
};

// A piece of cell text. A Space may become a line feed when the row is laid out, but a Newline is
// kept as it is; only a Word carries text.
struct Token {
  enum class Kind : std::uint8_t { Word, Space, Newline };
  Kind kind;
  std::string text;
};
using Tokens = std::vector<Token>;

// Holds references, so the plan and the settings must outlive it.
struct RowContext {
  const ColumnPlan& plan;
  const LatexSettings& s;
  bool is_head;
};

bool has_line_break(const ast::Inlines& inlines) {
  return std::any_of(inlines.begin(), inlines.end(), [](const ast::Inline& x) { return x.is<ast::LineBreak>(); });
}

// The inlines of a cell that is exactly one Plain or Para, pointing into the cell itself. Null
// stands for an empty cell as well as for block content, so callers test for emptiness separately.
const ast::Inlines* only_text(const ast::Blocks& blocks) {
  if (blocks.size() != 1) return nullptr;
  if (const auto* p = blocks[0].get_if<ast::Plain>()) return &p->content;
  if (const auto* p = blocks[0].get_if<ast::Para>()) return &p->content;
  return nullptr;
}

// A complex cell does not fit a plain l, c or r column: it has several blocks, one block that is
// not text, or a line break in its text.
bool complex_cell(const ast::Cell& cell) {
  if (cell.content.size() >= 2) return true;
  if (cell.content.empty()) return false;
  const ast::Inlines* text = only_text(cell.content);
  return !text || has_line_break(*text);
}

bool any_complex(const std::vector<ast::Row>& rows) {
  for (const auto& row : rows)
    for (const auto& cell : row.cells)
      if (complex_cell(cell)) return true;
  return false;
}

ColumnPlan make_plan(const ast::Table& table) {
  ColumnPlan plan;
  plan.columns = table.col_specs.size();
  for (const auto& spec : table.col_specs) {
    plan.aligns.push_back(spec.align);
    if (spec.width.width && *spec.width.width > 0) plan.explicit_widths = true;
  }
  // Without explicit widths the columns share the line equally: three columns get 1/3 each,
  // written later as 0.3333. With no columns the loop does not run, so nothing is divided by zero.
  for (const auto& spec : table.col_specs)
    plan.widths.push_back(plan.explicit_widths ? spec.width.width.value_or(0.0)
                                               : 1.0 / static_cast<double>(plan.columns));
  // One complex cell in any section switches the whole table, because all sections share a single
  // column specification.
  plan.paragraph = plan.explicit_widths || any_complex(table.head.rows) ||
                   std::any_of(table.bodies.begin(), table.bodies.end(), [](const ast::TableBody& b) {
                     return any_complex(b.head) || any_complex(b.body);
                   }) ||
                   any_complex(table.foot.rows);
  return plan;
}

std::string four_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// The cell's own alignment wins over the column's; `outside` serves only for a column beyond the
// plan. The result can still be AlignDefault when the column has no alignment either.
Alignment effective_align(const ast::Cell& cell, std::size_t column, const ColumnPlan& plan, Alignment outside) {
  if (cell.align != Alignment::AlignDefault) return cell.align;
  return column < plan.aligns.size() ? plan.aligns[column] : outside;
}

std::string_view ragged(Alignment a) {
  switch (a) {
    case Alignment::AlignRight: return "\\raggedleft";
    case Alignment::AlignCenter: return "\\centering";
    default: return "\\raggedright";
  }
}

char letter(Alignment a) {
  switch (a) {
    case Alignment::AlignRight: return 'r';
    case Alignment::AlignCenter: return 'c';
    default: return 'l';
  }
}

// Counts the \tabcolsep paddings between columns: two for each inner gap, none at the outer edges,
// where @{} removes them. Three columns give 4. Zero is handled apart because the unsigned
// subtraction would wrap around.
std::string tabcolsep_factor(std::size_t columns) {
  return std::to_string(columns == 0 ? 0 : 2 * (columns - 1));
}

// Joins the suffix to the last word, so that no line break can fall between them. After a space, a
// newline or nothing at all it becomes a word of its own.
void glue_suffix(Tokens& tokens, std::string_view suffix) {
  if (!tokens.empty() && tokens.back().kind == Token::Kind::Word) tokens.back().text += suffix;
  else tokens.push_back({Token::Kind::Word, std::string(suffix)});
}

std::string cell_content(const ast::Cell& cell, std::size_t column, const RowContext& ctx) {
  const ColumnPlan& plan = ctx.plan;
  LatexSettings s = ctx.s;
  s.depth = 0;
  std::string content;
  if (cell.content.empty()) {
    // nothing
  } else if (const ast::Inlines* text = only_text(cell.content)) {
    // Here the column has no width given by the document, so each line of the cell becomes an
    // \hbox stacked in a \vtop: "a", break, "b" gives \vtop{\hbox{\strut a}\hbox{\strut b}}.
    if (plan.paragraph && !plan.explicit_widths && has_line_break(*text)) {
      content = "\\vtop{";
      ast::Inlines segment;
      auto flush = [&] {
        Pieces pieces;
        push_inlines(segment, pieces, s, InlineFlags{});
        content += "\\hbox{\\strut " + flatten_pieces(pieces) + "}";
        segment.clear();
      };
      for (const auto& x : *text) {
        if (x.is<ast::LineBreak>()) flush();
        else segment.push_back(x);
      }
      // The last segment has no break after it and must be flushed here.
      flush();
      content += "}";
    } else {
      Pieces pieces;
      push_inlines(*text, pieces, s, InlineFlags{});
      content = flatten_pieces(pieces);
      // Drops leading blanks; text made only of blanks becomes empty.
      content.erase(0, content.find_first_not_of(' ') == std::string::npos ? content.size()
                                                                              : content.find_first_not_of(' '));
    }
  } else {
    content = render_blocks(cell.content, s);
  }
  // Block content needs a minipage to stand in a cell. Head cells of a table with explicit widths
  // get one too, even when empty.
  const bool minipage = (plan.explicit_widths && ctx.is_head) || cell.content.size() >= 2 ||
                        (cell.content.size() == 1 && !only_text(cell.content));
  if (!minipage) return content;
  std::string out = "\\begin{minipage}[";
  out += ctx.is_head ? "b" : "t";
  out += "]{\\linewidth}";
  out += ragged(effective_align(cell, column, plan, Alignment::AlignLeft));
  if (!content.empty()) {
    out += '\n';
    out += content;
    // Once the content holds a forced line break, a strut gives the last line its full height and
    // depth.
    if (content.find("\\\\") != std::string::npos) out += "\\strut";
  }
  out += "\n\\end{minipage}";
  return out;
}

// Cuts rendered text at blanks and line feeds. "a b" gives Word, Space, Word, and a trailing blank
// leaves a final Space, which the row code looks for. Empty content gives no tokens.
Tokens cell_tokens(std::string_view content) {
  Tokens tokens;
  std::size_t start = 0;
  bool first_line = true;
  while (true) {
    std::size_t nl = content.find('\n', start);
    std::string_view line = content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!first_line) tokens.push_back({Token::Kind::Newline, {}});
    first_line = false;
    std::size_t lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    std::string_view indent = line.substr(0, lead);
    std::string_view rest = line.substr(lead);
    std::size_t pos = 0;
    bool first_piece = true;
    while (true) {
      std::size_t blank = rest.find(' ', pos);
      std::string_view piece = rest.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
      if (!first_piece) tokens.push_back({Token::Kind::Space, {}});
      if (!piece.empty()) {
        // A line's indentation stays inside its first word, since a Space at the start of a line
        // would be dropped by the layout.
        std::string word = first_piece ? std::string(indent) : std::string();
        word += piece;
        tokens.push_back({Token::Kind::Word, std::move(word)});
      }
      first_piece = false;
      if (blank == std::string_view::npos) break;
      pos = blank + 1;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return tokens;
}

Tokens placed_cell(const ast::Cell& cell, std::size_t column, std::size_t span, std::size_t rows_left,
                   const RowContext& ctx) {
  const ColumnPlan& plan = ctx.plan;
  Tokens tokens = cell_tokens(cell_content(cell, column, ctx));
  // A span past the section's end would be a number TeX cannot hold and rows that do not exist.
  // Spans are read as the placement reads them: beyond 32 bits a span is 1.
  std::uint64_t row_span = cell.row_span < 1 || cell.row_span > std::numeric_limits<std::uint32_t>::max()
                               ? 1
                               : static_cast<std::uint64_t>(cell.row_span);
  // Example: a span of 5 with two rows left, this one included, becomes 2.
  row_span = std::min<std::uint64_t>(row_span, rows_left);
  if (row_span > 1) {
    // "=" makes \multirow take the column's width, "*" the natural width of the text.
    std::string prefix = "\\multirow{" + std::to_string(row_span) + "}{" + (plan.explicit_widths ? "=" : "*") + "}{";
    switch (effective_align(cell, column, plan, Alignment::AlignDefault)) {
      case Alignment::AlignCenter: prefix += "\\centering\\arraybackslash "; break;
      case Alignment::AlignRight: prefix += "\\raggedleft\\arraybackslash "; break;
      default: break;
    }
    // An empty cell has no first word, so the prefix becomes one and the suffix closes it, as in
    // \multirow{2}{*}{}.
    if (!tokens.empty() && tokens.front().kind == Token::Kind::Word) tokens.front().text.insert(0, prefix);
    else tokens.insert(tokens.begin(), {Token::Kind::Word, std::move(prefix)});
    glue_suffix(tokens, "}");
  }
  // \multicolumn has to come first in its cell, so it is wrapped around the finished \multirow and
  // not the other way round.
  if (span > 1) {
    // \multicolumn replaces the column specification, so the @{} at the table's outer edges must
    // be repeated when the span touches them.
    std::string spec = column == 0 ? "@{}" : "";
    if (plan.paragraph) {
      double sum = 0;
      // The span gets the sum of its columns' shares plus the padding it covers. With widths 0.2,
      // 0.3 and 0.5, a span of 2 from column 0 is (\linewidth - 4\tabcolsep) * \real{0.5000} +
      // 2\tabcolsep.
      for (std::size_t c = column; c < column + span && c < plan.widths.size(); ++c) sum += plan.widths[c];
      spec += ">{" + std::string(ragged(effective_align(cell, column, plan, Alignment::AlignLeft))) +
              "\\arraybackslash}p{(\\linewidth - " + tabcolsep_factor(plan.columns) + "\\tabcolsep) * \\real{" +
              four_decimals(sum) + "} + " + std::to_string(2 * span - 2) + "\\tabcolsep}";
    } else {
      spec += letter(effective_align(cell, column, plan, Alignment::AlignLeft));
    }
    if (column + span == plan.columns) spec += "@{}";
    glue_suffix(tokens, "}");
    Tokens wrapped;
    wrapped.push_back({Token::Kind::Word, "\\multicolumn{" + std::to_string(span) + "}{" + spec + "}{%"});
    // This must be a Newline and not a Space: the "%" before it would comment out the cell's text
    // if both stood on one line.
    wrapped.push_back({Token::Kind::Newline, {}});
    wrapped.insert(wrapped.end(), std::make_move_iterator(tokens.begin()), std::make_move_iterator(tokens.end()));
    tokens = std::move(wrapped);
  }
  return tokens;
}

// Writes tokens out, breaking at spaces only in Auto mode. A run of spaces becomes one, and spaces
// next to a newline or at the very end vanish.
std::string lay_out(const Tokens& tokens, const LatexSettings& s) {
  std::string out;
  std::size_t column = 0;
  bool pending = false, line_start = true;
  const bool wrap = s.wrap == brenk_core::WrapMode::Auto;
  for (const auto& t : tokens) {
    switch (t.kind) {
      case Token::Kind::Space: pending = true; break;
      case Token::Kind::Newline:
        out += '\n';
        pending = false;
        line_start = true;
        column = 0;
        break;
      case Token::Kind::Word: {
        std::size_t w = common::width::measure(t.text);
        if (line_start) {
          column = w;
        } else if (pending) {
          // The blank counts towards the width: at width 72 and column 70, a word of width 1 still
          // fits, while one of width 2 starts a new line.
          if (wrap && column + 1 + w > s.width) {
            out += '\n';
            column = w;
          } else {
            out += ' ';
            column += 1 + w;
          }
        } else {
          column += w;
        }
        out += t.text;
        pending = false;
        line_start = false;
        break;
      }
    }
  }
  return out;
}

// The n-th placement gives the start column and span of the n-th cell, in rising column order. A
// column where no cell starts, such as one held by a row span from above, stays empty but keeps
// its "&".
std::string render_row(const ast::Row& row, const Placements& placements, std::size_t rows_left,
                       const RowContext& ctx) {
  if (placements.empty()) return " \\\\";
  std::size_t end = 0;
  for (const auto& [c, span] : placements) end = std::max(end, c + std::max<std::size_t>(span, 1));
  Tokens tokens;
  std::size_t next = 0;
  bool last_ended_with_space = false;
  for (std::size_t c = 0; c < end;) {
    // One "&" is written per step, not per column: a cell of span 2 moves on by two columns, as
    // its \multicolumn already covers both.
    if (c > 0) {
      tokens.push_back({Token::Kind::Space, {}});
      tokens.push_back({Token::Kind::Word, "&"});
      tokens.push_back({Token::Kind::Space, {}});
    }
    if (next < placements.size() && next < row.cells.size() && placements[next].first == c) {
      const std::size_t span = std::max<std::size_t>(placements[next].second, 1);
      Tokens cell = placed_cell(row.cells[next], c, span, rows_left, ctx);
      last_ended_with_space = !cell.empty() && cell.back().kind == Token::Kind::Space;
      tokens.insert(tokens.end(), std::make_move_iterator(cell.begin()), std::make_move_iterator(cell.end()));
      c += span;
      ++next;
    } else {
      c += 1;
    }
  }
  while (!tokens.empty() && tokens.back().kind == Token::Kind::Space) tokens.pop_back();
  // The blanks removed above may come from the separator before an empty last cell. Only a blank
  // that belonged to the last cell's own text is put back.
  if (last_ended_with_space) tokens.push_back({Token::Kind::Space, {}});
  glue_suffix(tokens, " \\\\");
  return lay_out(tokens, ctx.s);
}

// Each section is placed on its own, so row spans end with the section.
std::vector<std::string> render_section(const std::vector<const ast::Row*>& rows, const ColumnPlan& plan,
                                        bool is_head, const LatexSettings& s) {
  // Placement needs only the spans: rows of bare cells, not copies of their content.
  std::vector<ast::Row> shapes(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const auto& cell : rows[r]->cells) {
      ast::Cell shape;
      shape.row_span = cell.row_span;
      shape.col_span = cell.col_span;
      shapes[r].cells.push_back(std::move(shape));
    }
  auto placements = grid::place_columns(shapes, plan.columns);
  RowContext ctx{plan, s, is_head};
  std::vector<std::string> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A section may stay incomplete here; render_table checks the budget again before it uses the
    // rows.
    if (brenk_base::budget::exhausted()) break;
    out.push_back(render_row(*rows[r], placements[r], rows.size() - r, ctx));
  }
  return out;
}

// The pointers refer to the table's own rows, which must outlive the result.
std::vector<const ast::Row*> pointers(const std::vector<ast::Row>& rows) {
  std::vector<const ast::Row*> out;
  for (const auto& r : rows) out.push_back(&r);
  return out;
}

// Without rows only the top rule and the closing command are written, so no \midrule follows an
// empty head.
void head_block(std::vector<std::string>& lines, const std::vector<std::string>& rows, std::string_view closing) {
  lines.emplace_back("\\toprule\\noalign{}");
  if (!rows.empty()) {
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.emplace_back("\\midrule\\noalign{}");
  }
  lines.emplace_back(closing);
}

std::string caption_text(const ast::Table& table, const LatexSettings& s) {
  const ast::Caption& caption = table.caption;
  const InlineFlags flags{false, false, true};
  std::string short_part;
  if (caption.short_caption) {
    Pieces pieces;
    push_inlines(*caption.short_caption, pieces, s, flags);
    short_part = "[" + flatten_pieces(pieces) + "]";
  }
  Pieces pieces;
  pieces.push_back(Piece::text("\\caption" + short_part + "{"));
  bool first = true;
  for (const auto& block : caption.long_caption) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = block.get_if<ast::Plain>()) inl = &p->content;
    else if (const auto* p2 = block.get_if<ast::Para>()) inl = &p2->content;
    // Blocks other than Plain and Para are left out. `first` changes only after text was written,
    // so a skipped block leaves no stray line break.
    if (!inl) continue;
    if (!first) {
      pieces.push_back(Piece::text("\\\\"));
      pieces.push_back(Piece::line_break());
    }
    push_inlines(*inl, pieces, s, flags);
    first = false;
  }
  std::string closing = "}";
  if (!table.attr.id.empty()) closing += "\\label{" + to_label(table.attr.id) + "}";
  // In longtable the caption is a row of its own and needs this row end before the head's rules.
  closing += "\\tabularnewline";
  pieces.push_back(Piece::text(std::move(closing)));
  return fill(pieces, s);
}

}  // namespace table_detail

using namespace table_detail;

std::string render_table(const ast::Table& table, const LatexSettings& s) {
  if (brenk_base::budget::exhausted()) return {};
  const ColumnPlan plan = make_plan(table);
  std::vector<std::string> head = render_section(pointers(table.head.rows), plan, true, s);
  std::vector<std::string> body = render_section(common::tables::body_rows(table.bodies), plan, false, s);
  std::vector<std::string> foot = render_section(pointers(table.foot.rows), plan, false, s);
  std::optional<std::string> caption;
  // A short caption alone does not count: without a long one the table is treated as having none.
  if (!table.caption.long_caption.empty()) caption = caption_text(table, s);
  if (brenk_base::budget::exhausted()) return {};

  std::string spec;
  if (plan.paragraph) {
    spec = "@{}\n";
    for (std::size_t i = 0; i < plan.columns; ++i) {
      if (i) spec += '\n';
      spec += "  >{" + std::string(ragged(plan.aligns[i])) + "\\arraybackslash}p{(\\linewidth - " +
              tabcolsep_factor(plan.columns) + "\\tabcolsep) * \\real{" + four_decimals(plan.widths[i]) + "}}";
    }
    spec += "@{}";
  } else {
    spec = "@{}";
    for (Alignment a : plan.aligns) spec += letter(a);
    // A table without columns still gets one, so that the specification is not empty.
    if (plan.columns == 0) spec += 'l';
    spec += "@{}";
  }

  std::vector<std::string> lines;
  lines.push_back("\\begin{longtable}[]{" + spec + "}");
  if (caption) {
    lines.push_back(std::move(*caption));
    // With a caption the head is written twice: \endfirsthead closes the version for the first
    // page, caption included, and \endhead the one repeated on later pages without it.
    head_block(lines, head, "\\endfirsthead");
    if (!head.empty()) head_block(lines, head, "\\endhead");
    else lines.emplace_back("\\endhead");
  } else {
    head_block(lines, head, "\\endhead");
  }
  // Outside Beamer the foot rows and the bottom rule come before the body, because longtable
  // collects what stands before \endlastfoot and sets it at the table's end. In the Beamer modes
  // they are ordinary rows after the body.
  if (s.mode == IncrementalMode::Disabled) {
    if (!foot.empty()) {
      lines.emplace_back("\\midrule\\noalign{}");
      lines.insert(lines.end(), foot.begin(), foot.end());
    }
    lines.emplace_back("\\bottomrule\\noalign{}");
    lines.emplace_back("\\endlastfoot");
    lines.insert(lines.end(), body.begin(), body.end());
  } else {
    lines.insert(lines.end(), body.begin(), body.end());
    if (!foot.empty()) {
      lines.emplace_back("\\midrule\\noalign{}");
      lines.insert(lines.end(), foot.begin(), foot.end());
    }
    lines.emplace_back("\\bottomrule\\noalign{}");
  }
  lines.emplace_back("\\end{longtable}");

  std::string out;
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  out.reserve(total + 64);
  // The brace opened here keeps the \LTcaptype change local to this table and is closed after the
  // last line. `caption` was moved from above, but the optional still holds a value, so this test
  // stays valid.
  if (!caption) out += "{\\def\\LTcaptype{none} % do not increment counter\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  if (!caption) out += "\n}";
  brenk_base::budget::charge(out.size());
  return out;
}

}  // namespace brenk_writers::latex
