// Tables: pipe tables, the three text forms (simple, multiline, grid) with their captions, and
// HTML where the dialect has no table syntax or a pipe table cannot hold the table.
#include <algorithm>

#include "core/budget.hpp"
#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/table_layout.hpp"
#include "writers/common/width.hpp"
#include "writers/grid/grid.hpp"
#include "writers/markdown/state.hpp"

namespace brenk_writers::markdown {

namespace ast = brenk_ast::ast;
namespace tl = common::table_layout;
namespace fill = common::fill;
using ast::Alignment;

namespace {

constexpr std::size_t kMeasureWidth = 100000;  // cells measured on one line as far as possible
constexpr std::size_t kMeasuredDepth = 7;       // deeper text tables share the width equally

std::size_t table_less(std::size_t w, std::size_t n) { return w > n ? w - n : 0; }

std::vector<const ast::Row*> all_rows(const std::vector<ast::Row>& rows) {
  std::vector<const ast::Row*> out;
  for (const auto& r : rows) out.push_back(&r);
  return out;
}

const ast::Inlines* cell_inlines(const ast::Cell& c) {
  if (c.content.empty()) return nullptr;
  if (auto* p = c.content[0].get_if<ast::Plain>()) return &p->content;
  if (auto* q = c.content[0].get_if<ast::Para>()) return &q->content;
  return nullptr;
}

std::vector<Alignment> alignments_of(const ast::Table& t) {
  std::vector<Alignment> out;
  for (const auto& c : t.col_specs) out.push_back(c.align);
  return out;
}

// A pipe table holds one line of inlines per cell and one head row.
bool pipe_representable(const ast::Table& t) {
  if (t.head.rows.size() > 1) return false;
  auto ok_row = [](const ast::Row& r) {
    for (const auto& c : r.cells) {
      if (c.row_span > 1 || c.col_span > 1 || c.content.size() > 1) return false;
      if (c.content.empty()) continue;
      const ast::Inlines* ins = cell_inlines(c);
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

std::string pipe_row(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths,
                     const std::vector<Alignment>& aligns) {
  std::string out = "|";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::string_view text = i < cells.size() ? std::string_view(cells[i]) : std::string_view();
    std::size_t w = common::width::measure(text, true);
    std::size_t slack = widths[i] > w ? widths[i] - w : 0;
    out += ' ';
    out += tl::pad_slack(text, slack, i < aligns.size() ? aligns[i] : Alignment::AlignDefault);
    out += " |";
  }
  return out;
}

}  // namespace

std::vector<std::string> pipe_cells(State& st, const std::vector<ast::Cell>* cells, std::size_t n) {
  std::vector<std::string> out(n);
  if (!cells) return out;
  for (std::size_t k = 0; k < n && k < cells->size(); ++k) {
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
  for (const auto& r : t.foot.rows) rows.push_back(pipe_cells(st, &r.cells, n));
  std::vector<std::size_t> widths(n, 3);
  auto widen = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < n; ++i) widths[i] = std::max(widths[i], common::width::measure(cells[i], true));
  };
  widen(header);
  for (const auto& r : rows) widen(r);
  std::size_t sum = 0;
  for (std::size_t w : widths) sum = common::sat_add(sum, w);
  bool compact = sum > width;
  std::vector<std::size_t> pad = compact ? std::vector<std::size_t>(n, 0) : widths;
  std::string out = pipe_row(header, pad, aligns);
  out += "\n|";
  for (std::size_t i = 0; i < n; ++i) {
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

namespace {

struct SimpleCell {
  std::string text;
  std::size_t width = 0;
};

std::vector<SimpleCell> simple_row(State& st, const ast::Row& row, std::size_t n) {
  std::vector<SimpleCell> out(n);
  for (std::size_t k = 0; k < n && k < row.cells.size(); ++k) {
    const ast::Inlines* ins = cell_inlines(row.cells[k]);
    if (!ins) continue;
    ast::Inlines trimmed = *ins;
    std::size_t removed = 0;
    if (!trimmed.empty() && trimmed.front().is<ast::Space>()) {
      trimmed.erase(trimmed.begin());
      ++removed;
    }
    if (!trimmed.empty() && trimmed.back().is<ast::Space>()) {
      trimmed.pop_back();
      ++removed;
    }
    out[k].text = st.inlines_oneline(trimmed);
    out[k].width = common::width::measure(out[k].text, true) + removed;
  }
  return out;
}

std::string simple_table(State& st, const ast::Table& t) {
  const std::size_t n = t.col_specs.size();
  std::vector<Alignment> aligns = alignments_of(t);
  std::vector<std::vector<SimpleCell>> head, body;
  for (const auto& r : t.head.rows) head.push_back(simple_row(st, r, n));
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) body.push_back(simple_row(st, *r, n));
  bool head_present = false;
  for (const auto& r : head)
    for (const auto& c : r)
      if (!c.text.empty()) head_present = true;
  std::vector<std::size_t> widths(n, 0);
  for (const auto* rows : {&head, &body})
    for (const auto& r : *rows)
      for (std::size_t k = 0; k < n; ++k) widths[k] = std::max(widths[k], r[k].width + 2);
  std::string rule = tl::dash_rule(widths);
  auto line = [&](const std::vector<SimpleCell>& r) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& c : r) cells.push_back({c.text});
    auto lines = tl::lay_row(cells, 1, widths, aligns);
    return lines.empty() ? std::string() : lines[0];
  };
  std::vector<std::string> lines;
  if (head_present) {
    for (const auto& r : head) lines.push_back(line(r));
    lines.push_back(rule);
    for (const auto& r : body) lines.push_back(line(r));
  } else {
    lines.push_back(rule);
    for (const auto& r : body) lines.push_back(line(r));
    lines.push_back(rule);
  }
  return tl::indent_lines(lines, 2);
}

tl::MultilineRow row_pieces(State& st, const ast::Row& row, std::size_t n) {
  tl::MultilineRow out(n);
  for (std::size_t k = 0; k < n && k < row.cells.size(); ++k)
    if (const ast::Inlines* ins = cell_inlines(row.cells[k])) st.extend_pieces(*ins, out[k]);
  return out;
}

std::string multiline_table(State& st, const ast::Table& t, std::size_t tw) {
  const std::size_t n = t.col_specs.size();
  std::vector<Alignment> aligns = alignments_of(t);
  std::vector<tl::MultilineRow> head, body;
  for (const auto& r : t.head.rows) head.push_back(row_pieces(st, r, n));
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) body.push_back(row_pieces(st, *r, n));
  bool head_present = false;
  std::vector<std::size_t> natural(n, 0), word(n, 0);
  for (const auto* rows : {&head, &body})
    for (const auto& r : *rows)
      for (std::size_t k = 0; k < n; ++k) {
        std::size_t line = 0, w = 0;
        for (const Piece& p : r[k]) {
          switch (p.kind) {
            case Piece::Kind::Text: {
              std::size_t m = common::width::measure(p.content, true);
              line = common::sat_add(line, m);
              w = common::sat_add(w, m);
              if (rows == &head && !p.content.empty()) head_present = true;
              break;
            }
            case Piece::Kind::Space:
            case Piece::Kind::SoftBreak:
              line = common::sat_add(line, 1);
              w = 0;
              break;
            case Piece::Kind::LineBreak:
              line = 0;
              w = 0;
              break;
          }
          natural[k] = std::max(natural[k], line);
          word[k] = std::max(word[k], w);
        }
      }
  std::vector<std::size_t> widths(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& cw = t.col_specs[k].width.width;
    if (cw && *cw > 0) {
      double f = *cw * static_cast<double>(tw > 0 ? tw - 1 : 0);
      std::size_t w = f >= static_cast<double>(tw) ? tw : static_cast<std::size_t>(f);
      widths[k] = std::max(w, word[k] + 2);
    } else {
      widths[k] = natural[k] + 2;
    }
  }
  std::size_t border_len = n > 0 ? n - 1 : 0;
  for (std::size_t w : widths) border_len = common::sat_add(border_len, w);
  std::vector<std::string> lines;
  std::string rule = tl::dash_rule(widths);
  if (head_present) {
    if (!common::output_fits(border_len)) return {};
    std::string border(border_len, '-');
    lines.push_back(border);
    for (const auto& r : head) {
      auto cells = tl::filled_cells(r, widths);
      std::size_t height = 1;
      for (const auto& c : cells) height = std::max(height, c.size());
      for (auto& l : tl::lay_row(cells, height, widths, aligns)) lines.push_back(std::move(l));
    }
    lines.push_back(rule);
    tl::extend_multiline_body(lines, body, widths, aligns);
    lines.push_back(border);
  } else {
    lines.push_back(rule);
    tl::extend_multiline_body(lines, body, widths, aligns);
    lines.push_back(rule);
  }
  return tl::indent_lines(lines, 2);
}

std::vector<grid::GridRow> grid_rows(State& st, const std::vector<const ast::Row*>& rows,
                                     const std::vector<std::vector<std::pair<std::size_t, std::size_t>>>& places,
                                     const std::vector<std::size_t>& content) {
  const std::size_t n = content.size();
  std::vector<grid::GridRow> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    grid::GridRow row;
    for (std::size_t c = 0; c < rows[r]->cells.size() && c < places[r].size(); ++c) {
      auto [s, p] = places[r][c];
      std::size_t width = 0;
      for (std::size_t k = s; k < s + std::min(p, n > s ? n - s : 0); ++k) width = common::sat_add(width, content[k]);
      width = common::sat_add(width, 3 * (p > 0 ? p - 1 : 0));
      width = std::max<std::size_t>(width, 1);
      std::string text;
      {
        bool saved = st.tight;
        st.tight = true;
        text = st.blocks_to_string(rows[r]->cells[c].content, width);
        st.tight = saved;
      }
      grid::GridCell cell;
      if (!text.empty()) {
        std::size_t start = 0;
        while (true) {
          auto nl = text.find('\n', start);
          cell.lines.emplace_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
          if (nl == std::string::npos) break;
          start = nl + 1;
        }
      }
      const ast::Cell& src = rows[r]->cells[c];
      cell.row_span = src.row_span >= 1 ? static_cast<std::size_t>(src.row_span) : 1;
      cell.column_span = src.col_span >= 1 ? static_cast<std::size_t>(src.col_span) : 1;
      row.cells.push_back(std::move(cell));
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string grid_table(State& st, const ast::Table& t, std::size_t tw) {
  if (brenk_core::budget::exhausted()) return {};
  const std::size_t n = t.col_specs.size();
  std::vector<const ast::Row*> sections[3] = {all_rows(t.head.rows), common::tables::body_rows(t.bodies),
                                              all_rows(t.foot.rows)};
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> places[3];
  for (int i = 0; i < 3; ++i) {
    std::vector<ast::Row> copy;
    copy.reserve(sections[i].size());
    for (const ast::Row* r : sections[i]) {
      ast::Row shape;
      for (const auto& c : r->cells) shape.cells.push_back(ast::Cell{{}, c.align, c.row_span, c.col_span, {}});
      copy.push_back(std::move(shape));
    }
    places[i] = grid::place_columns(copy, n);
  }
  std::vector<std::size_t> natural(n, 0), minimum(n, 0);
  if (st.table_depth < kMeasuredDepth) {
    const std::size_t kept = st.notes.size();
    for (int i = 0; i < 3; ++i)
      for (std::size_t r = 0; r < sections[i].size(); ++r)
        for (std::size_t c = 0; c < sections[i][r]->cells.size() && c < places[i][r].size(); ++c) {
          auto [s, p] = places[i][r][c];
          p = std::max<std::size_t>(p, 1);
          std::string text;
          {
            bool saved = st.tight;
            st.tight = true;
            // Only the final rendering counts as output: a rule measured at the measuring width
            // would otherwise spend the budget of a small document.
            text = brenk_core::budget::refunded(
                [&] { return st.blocks_to_string(sections[i][r]->cells[c].content, kMeasureWidth); });
            st.tight = saved;
          }
          std::vector<std::string> lines;
          if (!text.empty()) {
            std::size_t start = 0;
            while (true) {
              auto nl = text.find('\n', start);
              lines.emplace_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
              if (nl == std::string::npos) break;
              start = nl + 1;
            }
          }
          auto [widest, longest_word] = grid::measure_lines(lines);
          for (std::size_t k = s; k < s + p && k < n; ++k) {
            natural[k] = std::max(natural[k], (widest + p - 1) / p);
            minimum[k] = std::max(minimum[k], (longest_word + p - 1) / p);
          }
        }
    st.notes.resize(kept);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      natural[k] = std::max<std::size_t>(n ? tw / n : 0, 1);
      minimum[k] = 1;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (int i = 0; i < 3; ++i)
    for (const auto& row : places[i])
      for (const auto& pl : row)
        if (pl.second > 1) spans.push_back(pl);
  std::vector<std::size_t> content =
      grid::grid_content_widths(t.col_specs, natural, minimum, spans, n, tw, st.wrap);
  grid::GridTable g;
  for (std::size_t c : content) g.widths.push_back(common::sat_add(c, 2));
  g.head = grid_rows(st, sections[0], places[0], content);
  g.body = grid_rows(st, sections[1], places[1], content);
  g.foot = grid_rows(st, sections[2], places[2], content);
  g.alignments = alignments_of(t);
  return grid::render(g);
}

}  // namespace

std::string State::table(const ast::Table& t, std::size_t w) {
  if (!on(Extension::grid_tables) && !on(Extension::multiline_tables) && !on(Extension::simple_tables)) {
    if (on(Extension::pipe_tables)) return github_table(*this, t, w);
    return html_fallback(ast::TableBlock{t});
  }
  if (t.col_specs.empty()) return {};
  std::size_t tw = std::min(columns, w);
  tl::TableForm form = tl::table_form(t);
  ++table_depth;
  std::string text;
  switch (form) {
    case tl::TableForm::Grid: text = grid_table(*this, t, tw); break;
    case tl::TableForm::Multiline: text = multiline_table(*this, t, tw); break;
    case tl::TableForm::Simple: text = simple_table(*this, t); break;
  }
  if (table_depth > 0) --table_depth;
  Pieces cap = caption_pieces(*this, t);
  if (cap.empty()) return text;
  std::string_view indent = form == tl::TableForm::Grid ? "" : "  ";
  std::uint32_t cap_width = static_cast<std::uint32_t>(std::min<std::size_t>(table_less(tw, indent.size()), UINT32_MAX));
  std::string filled = fill::fill_offset(cap, cap_width, 2, wrap);
  std::string caption = fill::indent_block(filled, std::string(indent) + ": ", indent);
  if (text.empty()) return caption;
  return text + "\n\n" + caption;
}

}  // namespace brenk_writers::markdown
