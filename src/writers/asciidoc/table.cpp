// Tables: the attribute line, "|===" delimiters, rows with span and alignment specifiers.
#include <optional>

#include "writers/common/body_rows.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/common/width.hpp"
#include "writers/asciidoc/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::asciidoc {

using namespace helpers;

namespace {

// AsciiDoc nests one table inside another and no deeper.
constexpr std::size_t kMaxTableDepth = 2;

// Cell separators are found before any inline markup is read: each one in the content is
// escaped, a passthrough would not protect it.
std::string escape_separator(std::string text, char sep) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == sep) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

char align_char(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignLeft: return '<';
    case ast::Alignment::AlignRight: return '>';
    case ast::Alignment::AlignCenter: return '^';
    default: return 0;
  }
}

}  // namespace

std::string State::table(const ast::Table& t, std::size_t width) {
  std::vector<const ast::Row*> rows;
  for (const ast::Row& r : t.head.rows) rows.push_back(&r);
  for (const ast::Row* r : common::tables::body_rows(t.bodies)) rows.push_back(r);
  for (const ast::Row& r : t.foot.rows) rows.push_back(&r);

  if (table_depth >= kMaxTableDepth) {
    // Too deep for AsciiDoc: the cells' text alone.
    std::string out;
    ++nested;
    for (const ast::Row* r : rows)
      for (const ast::Cell& c : r->cells) {
        std::string text = blocks(c.content, width);
        if (text.empty()) continue;
        if (!out.empty()) out += "\n\n";
        out += text;
      }
    --nested;
    return out;
  }
  ++table_depth;
  ++nested;
  const char sep = table_depth == 1 ? '|' : '!';
  std::string out;
  if (auto cap = render_caption(t.caption.long_caption, *this, width)) out = "." + *cap + "\n";
  out += table_options_line(t, !t.head.rows.empty(), !t.foot.rows.empty());
  out += "\n";
  out.push_back(sep);
  out += "===";
  // Spans need no mark where they cover a column, and only row spans leave columns covered
  // in later rows. Without them the row grid (a few bytes per column) places the cells; with
  // them the span tracker does, so that rows under a wide or tall span cost nothing per covered
  // column. Both place cells alike.
  bool row_spans = false;
  for (const ast::Row* row : rows)
    for (const ast::Cell& cell : row->cells)
      if (cell.row_span > 1) row_spans = true;
  common::tables::RowSpanGrid grid(row_spans ? 0 : t.col_specs.size());
  std::optional<common::tables::SpanTracker> tracker;
  if (row_spans) tracker.emplace(t.col_specs.size());
  std::vector<common::tables::GridSlot> slots;
  for (const ast::Row* row : rows) {
    if (!common::output_fits(t.col_specs.size() * 2 + 1)) break;
    out.push_back('\n');
    std::size_t column = 0;
    bool first = true;
    if (tracker)
      tracker->place_cells(row->cells, slots);
    else
      grid.place_slots_into(row->cells, slots);
    for (const auto& slot : slots) {
      if (slot.covered()) continue;
      const ast::Cell& cell = *slot.cell;
      std::string text;
      if (!first) {
        text.push_back(' ');
        column = brenk_base::saturating_add(column, 1);
      }
      first = false;
      std::string spec;
      if (auto span = cell_span(cell)) spec = *span + "+";
      if (char a = align_char(cell.align)) spec.push_back(a);
      const ast::Inlines* inl = nullptr;
      bool simple = cell.content.empty();
      if (cell.content.size() == 1) {
        if (const auto* p = cell.content[0].get_if<ast::Plain>()) inl = &p->content;
        if (const auto* p = cell.content[0].get_if<ast::Para>()) inl = &p->content;
        simple = inl != nullptr;
      }
      std::string cell_text;
      if (simple) {
        std::string prefix = spec;
        prefix.push_back(sep);
        std::string content;
        if (inl)
          content = escape_separator(
              fill(pieces(*inl), width, brenk_base::saturating_add(column, common::width::measure(prefix, true))), sep);
        cell_text = prefix + content;
      } else {
        std::string content = blocks(cell.content, width);
        while (!content.empty() && content.back() == '\n') content.pop_back();
        cell_text = spec + "a";
        cell_text.push_back(sep);
        cell_text += "\n" + escape_separator(std::move(content), sep) + "\n";
      }
      auto nl = cell_text.rfind('\n');
      if (nl != std::string::npos)
        column = common::width::measure(std::string_view(cell_text).substr(nl + 1), true);
      else
        column = brenk_base::saturating_add(column, common::width::measure(cell_text, true));
      out += text;
      out += cell_text;
    }
  }
  out.push_back('\n');
  out.push_back(sep);
  out += "===";
  --nested;
  --table_depth;
  return out;
}

}  // namespace brenk_writers::asciidoc
