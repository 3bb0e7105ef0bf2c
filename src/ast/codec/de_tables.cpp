// The JSON reader's records: attributes, targets, captions, and the inside of a table.
#include <limits>

#include "ast/codec/de.hpp"
#include "base/error.hpp"

namespace brenk_ast::codec::de {

using namespace brenk_ast::ast;

namespace {

// Reads fixed-position JSON arrays into attributes, targets, captions and tables.
// parse_table_content drives the table part and sends rows through parse_row and parse_cell. Cells
// and captions call parse_blocks, so a table can hold further tables. Nothing but the Reader's
// position is shared, so the order of the calls is the format itself.
constexpr TagTable<Alignment, 4> kAlignTags{{
    {"AlignCenter", Alignment::AlignCenter},
    {"AlignDefault", Alignment::AlignDefault},
    {"AlignLeft", Alignment::AlignLeft},
    {"AlignRight", Alignment::AlignRight},
}};
static_assert(tags_sorted(kAlignTags));

// With two tags a plain comparison does instead of a table. ColWidthDefault carries no content and
// gives a ColWidth without a number, which the writer turns back into the same tag.
ColWidth decode_col_width(std::string_view tag, bool present, Reader& r) {
  if (tag == "ColWidthDefault") {
    r.unit_content(present);
    return ColWidth{};
  }
  if (tag != "ColWidth") r.fail_named("unknown variant `", tag);
  r.require_present(present);
  // The writer spells every width that is not finite as null; reading it back as NaN keeps
  // such a table readable and its JSON text unchanged through a round trip.
  if (r.eat_word("null")) return ColWidth{std::numeric_limits<double>::quiet_NaN()};
  return ColWidth{r.parse_double()};
}

// [alignment, width], for example [{"t":"AlignLeft"},{"t":"ColWidth","c":0.25}].
ColSpec parse_col_spec(Reader& r) {
  ColSpec cs;
  r.open_array();
  cs.align = parse_enum(r, kAlignTags);
  r.comma();
  cs.width = r.parse_tagged([](std::string_view tag, bool present, Reader& rr) {
    return decode_col_width(tag, present, rr);
  });
  r.close_array();
  return cs;
}

// [Attr, alignment, row span, column span, blocks]. Both spans are plain integers, so swapping the
// two reads would still compile.
Cell parse_cell(Reader& r) {
  Cell c;
  r.open_array();
  c.attr = parse_attr(r);
  r.comma();
  c.align = parse_enum(r, kAlignTags);
  r.comma();
  c.row_span = r.parse_i64();
  r.comma();
  c.col_span = r.parse_i64();
  r.comma();
  c.content = parse_blocks(r);
  r.close_array();
  return c;
}

Row parse_row(Reader& r) {
  Row row;
  r.open_array();
  row.attr = parse_attr(r);
  r.comma();
  row.cells = r.parse_array<Cell>(parse_cell);
  r.close_array();
  return row;
}

std::vector<Row> parse_rows(Reader& r) { return r.parse_array<Row>(parse_row); }

// A table head or foot: [Attr, rows].
std::pair<Attr, std::vector<Row>> parse_table_foot(Reader& r) {
  r.open_array();
  Attr a = parse_attr(r);
  r.comma();
  std::vector<Row> rows = parse_rows(r);
  r.close_array();
  return {std::move(a), std::move(rows)};
}

// [Attr, row head columns, head rows, body rows]. The body's own head rows come first and have the
// same type as the rest.
TableBody parse_table_body(Reader& r) {
  TableBody b;
  r.open_array();
  b.attr = parse_attr(r);
  r.comma();
  b.row_head_columns = r.parse_i64();
  r.comma();
  b.head = parse_rows(r);
  r.comma();
  b.body = parse_rows(r);
  r.close_array();
  return b;
}

}  // namespace

// [id, classes, pairs], for example ["intro",["wide"],[["k","v"]]]. Repeated keys are not looked
// for here.
Attr parse_attr(Reader& r) {
  Attr a;
  r.open_array();
  a.id = r.parse_text();
  r.comma();
  a.classes = r.parse_array<std::string>([](Reader& rr) { return rr.parse_text(); });
  r.comma();
  a.attrs = r.parse_array<std::pair<std::string, std::string>>([](Reader& rr) {
    rr.open_array();
    std::string k = rr.parse_text();
    rr.comma();
    std::string v = rr.parse_text();
    rr.close_array();
    return std::pair<std::string, std::string>(std::move(k), std::move(v));
  });
  r.close_array();
  return a;
}

Target parse_target(Reader& r) {
  Target t;
  r.open_array();
  t.url = r.parse_text();
  r.comma();
  t.title = r.parse_text();
  r.close_array();
  return t;
}

Caption parse_caption(Reader& r) {
  Caption c;
  r.open_array();
  // A null leaves the short caption unset, while [] sets it to an empty list; the writer keeps the
  // two apart.
  if (!r.eat_word("null")) c.short_caption = parse_inlines(r);
  r.comma();
  c.long_caption = parse_blocks(r);
  r.close_array();
  return c;
}

Table parse_table_content(Reader& r) {
  Table t;
  r.open_array();
  t.attr = parse_attr(r);
  r.comma();
  t.caption = parse_caption(r);
  r.comma();
  t.col_specs = r.parse_array<ColSpec>(parse_col_spec);
  r.comma();
  // Head and foot have the same shape, so one function reads both, on either side of the bodies.
  auto [head_attr, head_rows] = parse_table_foot(r);
  t.head = TableHead{std::move(head_attr), std::move(head_rows)};
  r.comma();
  t.bodies = r.parse_array<TableBody>(parse_table_body);
  r.comma();
  auto [foot_attr, foot_rows] = parse_table_foot(r);
  t.foot = TableFoot{std::move(foot_attr), std::move(foot_rows)};
  r.close_array();
  return t;
}

}  // namespace brenk_ast::codec::de
