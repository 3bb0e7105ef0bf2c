// Tables: "{|" with attributes, the caption, one line per cell with spans and alignment.
#include "base/budget.hpp"
#include "writers/common/html_attr.hpp"
#include "writers/common/row_span_grid.hpp"
#include "writers/mediawiki/state.hpp"

namespace brenk_writers::mediawiki {

namespace {

using common::tables::GridSlot;
using common::tables::SpanTracker;

// Writes a table as wiki markup: State::table lays down the opening line, the caption and the
// sections, and row_text writes each row with its cells. A SpanTracker carries row spans from one
// row to the next, so the rows of a section have to be passed to it in order. Cell content goes
// back through block_seq with in_cell raised, which makes escape replace the characters that would
// start another cell.
const char* align_style(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignLeft: return "text-align: left;";
    case ast::Alignment::AlignRight: return "text-align: right;";
    case ast::Alignment::AlignCenter: return "text-align: center;";
    default: return nullptr;
  }
}

std::string row_text(State& st, const ast::Row& row, const std::vector<ast::ColSpec>& specs, bool header,
                     std::int64_t row_head_columns, SpanTracker& grid, std::vector<GridSlot>& slots) {
  std::string out = "|-" + attributes(*row.attr);
  // Only cells are placed: covered columns write nothing, so the work grows with the cells.
  grid.place_cells(row.cells, slots);
  for (const GridSlot& s : slots) {
    // Once the budget is used up the whole row is given up, including the cells already written,
    // and the loop over the rows stops at its own check.
    if (brenk_base::budget::exhausted()) return {};
    const ast::Cell& c = *s.cell;
    // The column is the place in the grid and not the index of the cell: with one head column
    // covered by a span from above, the first cell of the row is at column 1 and is a plain one.
    // The test for more than zero keeps a negative count from turning into a huge unsigned one.
    bool head = header || (row_head_columns > 0 && s.column < static_cast<std::uint64_t>(row_head_columns));
    std::string marker = head ? "! " : "| ";
    ast::Alignment a = c.align;
    // The column's alignment counts only where the cell has none of its own, and cells beyond the
    // last column spec stay without.
    if (a == ast::Alignment::AlignDefault && s.column < specs.size()) a = specs[s.column].align;
    std::vector<std::string> tokens;
    if (!c.attr->id.empty()) tokens.push_back("id=\"" + escape_xml(c.attr->id) + "\"");
    if (!c.attr->classes.empty()) {
      std::string joined;
      for (std::size_t i = 0; i < c.attr->classes.size(); ++i) {
        if (i) joined.push_back(' ');
        joined += c.attr->classes[i];
      }
      tokens.push_back("class=\"" + escape_xml(joined) + "\"");
    }
    if (c.row_span != 1) tokens.push_back("rowspan=\"" + std::to_string(c.row_span) + "\"");
    if (c.col_span != 1) tokens.push_back("colspan=\"" + std::to_string(c.col_span) + "\"");
    if (const char* style = align_style(a)) tokens.push_back(std::string("style=\"") + style + "\"");
    for (const auto& [k, v] : c.attr->attrs) {
      // A key that is no attribute name could write attributes of its own.
      if (!common::html_attr::is_valid_attribute_name(k)) continue;
      // Names not known as attributes are kept as data attributes: "foo" is written as "data-foo".
      std::string key = common::html_attr::is_known_attribute(k) ? k : "data-" + k;
      tokens.push_back(key + "=\"" + escape_xml(v) + "\"");
    }
    ++st.in_cell;
    std::string content = st.block_seq(c.content, false);
    --st.in_cell;
    trim_trailing_newlines(content);
    // Block markup is read only at a line start.
    if (starts_block_markup(content)) content.insert(0, "\n");
    std::string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (i) joined.push_back(' ');
      joined += tokens[i];
    }
    std::string line;
    // Attributes need a bar after them even in an empty cell, or they would be read as its text.
    // Content that starts with a newline follows the bar or marker without a blank, so that its
    // block markup stands at a line start.
    if (!tokens.empty() && !content.empty())
      line = marker + joined + (content[0] == '\n' ? " |" : " | ") + content;
    else if (!tokens.empty())
      line = marker + joined + " |";
    else if (!content.empty())
      line = content[0] == '\n' ? marker.substr(0, 1) + content : marker + content;
    else
      line = marker.substr(0, 1);
    out += "\n" + line;
  }
  return out;
}

}  // namespace

std::string State::table(const ast::Table& t) {
  ast::Attr a;
  a.id = t.attr.id;
  // Put in first, so a table with the class "big" gets "wikitable" and then "big".
  a.classes.push_back("wikitable");
  a.classes.insert(a.classes.end(), t.attr.classes.begin(), t.attr.classes.end());
  a.attrs = t.attr.attrs;
  std::string out = "{|" + attributes(a);
  if (!t.caption.long_caption.empty()) {
    ++in_cell;
    std::string cap = block_seq(t.caption.long_caption, false);
    --in_cell;
    trim_trailing_newlines(cap);
    out += "\n|+ " + cap;
  }
  const std::size_t width = t.col_specs.size();
  std::vector<GridSlot> slots;
  auto section = [&](const std::vector<ast::Row>& rows, bool header, std::int64_t rhc) {
    // Each section gets a new tracker, so a row span cannot reach from the head into a body or
    // from a body into the foot.
    SpanTracker grid(width);
    for (const ast::Row& r : rows) {
      if (brenk_base::budget::exhausted()) return;
      out += "\n" + row_text(*this, r, t.col_specs, header, rhc, grid, slots);
    }
  };
  section(t.head.rows, true, 0);
  for (const ast::TableBody& b : t.bodies) {
    // Header rows mark each cell as a head cell anyway, so the count of row head columns is passed
    // as 0.
    section(b.head, true, 0);
    section(b.body, false, b.row_head_columns);
  }
  section(t.foot.rows, true, 0);
  out += "\n|}";
  return out;
}

}  // namespace brenk_writers::mediawiki
