// Tables as text tables (simple, multiline or grid) with a caption paragraph after them.
#include <algorithm>

#include "base/budget.hpp"
#include "writers/common/lists.hpp"
#include "writers/common/table_layout.hpp"
#include "writers/common/width.hpp"
#include "writers/plain/state.hpp"

namespace brenk_writers::plain {

namespace ast = brenk_ast::ast;
namespace tl = common::table_layout;
namespace fill = common::fill;

// Renders a table in one of three text forms and puts its caption after it. State::table picks the
// form and passes itself to the matching text_tables function, for which the two functions outside
// the anonymous namespace are hooks: one gives a row's cells as joined text with measured widths,
// the other a cell's blocks rendered at a given width. The caption is rendered after the body, so
// notes met in cells are numbered before those in the caption.
std::vector<text_tables::SimpleCell> table_simple_row(State& st, const ast::Row& row, std::size_t n) {
  // Only the row's own cells: the columns past them are empty.
  std::vector<text_tables::SimpleCell> out(std::min(n, row.cells.size()));
  for (std::size_t k = 0; k < out.size(); ++k) {
    const ast::Inlines* ins = text_tables::cell_inlines(row.cells[k]);
    if (!ins) continue;
    Pieces pieces;
    st.extend_pieces(*ins, pieces);
    std::string text = join_pieces(pieces, ' ');
    // Leading blanks go before the width is measured, so the two agree; text of blanks alone
    // becomes empty.
    std::size_t lead = text.find_first_not_of(' ');
    text.erase(0, lead == std::string::npos ? text.size() : lead);
    out[k].width = common::width::measure(text, true);
    out[k].text = std::move(text);
  }
  return out;
}

std::string table_cell_text(State& st, const ast::Blocks& blocks, std::size_t width) {
  std::vector<common::lists::Item> items;
  items.reserve(blocks.size());
  for (const ast::Block& b : blocks) items.emplace_back(b.is<ast::Plain>(), st.block(b, width, false));
  return common::lists::join_loose(items);
}

namespace {

// Written in the order id, classes, key-value pairs, as in {#t .wide k="v"}. Values are copied
// without escaping.
std::string attr_text(const ast::Attr& attr) {
  std::string out;
  auto item = [&] { if (!out.empty()) out += ' '; };
  if (!attr.id.empty()) {
    item();
    out += '#';
    out += attr.id;
  }
  for (const auto& c : attr.classes) {
    item();
    out += '.';
    out += c;
  }
  for (const auto& [k, v] : attr.attrs) {
    item();
    out += k;
    out += "=\"";
    out += v;
    out += '"';
  }
  return "{" + out + "}";
}

std::optional<std::string> table_caption(State& st, const ast::Table& t, tl::TableForm form, std::size_t tw) {
  std::size_t p = form == tl::TableForm::Grid ? 0 : 2;
  Pieces pieces;
  for (const ast::Block& b : t.caption.long_caption) {
    if (!pieces.empty()) pieces.push_back(Piece::line_break());
    if (auto* x = b.get_if<ast::Plain>()) st.extend_pieces(x->content, pieces);
    else if (auto* y = b.get_if<ast::Para>()) st.extend_pieces(y->content, pieces);
  }
  // A caption of nothing but spaces, breaks or empty text counts as none, and the table's
  // attributes are then not written either.
  bool any = std::any_of(pieces.begin(), pieces.end(),
                         [](const Piece& x) { return x.kind == Piece::Kind::Text && !x.content.empty(); });
  if (!any) return std::nullopt;
  if (!t.attr.empty()) {
    pieces.push_back(Piece::space());
    pieces.push_back(Piece::text(attr_text(t.attr)));
  }
  // The subtraction is unsigned: with tw 1 and p 2 it would wrap to a huge width, so the result is
  // held at 1 or more.
  std::size_t w = std::max<std::size_t>(tw > p ? tw - p : 0, 1);
  std::uint32_t cols = static_cast<std::uint32_t>(std::min<std::size_t>(w, UINT32_MAX));
  // The 2 reserves room on the first line for ": ", which is added only after filling.
  std::string filled = fill::fill_offset(pieces, cols, 2, st.wrap);
  return fill::indent_block(filled, std::string(p, ' ') + ": ", std::string(p, ' '));
}

}  // namespace

std::string State::table(const ast::Table& t, std::size_t width) {
  if (t.col_specs.empty() || brenk_base::budget::exhausted()) return {};
  std::size_t tw = std::min(columns, width);
  tl::TableForm form = tl::table_form(t);
  // Raised while the cells render, so a table nested in a cell sees a higher count.
  ++table_depth;
  std::string text;
  switch (form) {
    case tl::TableForm::Grid: text = text_tables::grid_table(*this, t, tw); break;
    case tl::TableForm::Multiline: text = text_tables::multiline_table(*this, t, tw); break;
    case tl::TableForm::Simple: text = text_tables::simple_table(*this, t); break;
  }
  if (table_depth > 0) --table_depth;
  // Checked again because laying out the cells may have used up the budget; the partial text is
  // then dropped.
  if (brenk_base::budget::exhausted()) return {};
  std::optional<std::string> caption = table_caption(*this, t, form, tw);
  std::string out;
  if (!caption) out = std::move(text);
  else if (text.empty()) out = std::move(*caption);
  else out = text + "\n\n" + *caption;
  brenk_base::budget::charge(out.size());
  return out;
}

}  // namespace brenk_writers::plain
