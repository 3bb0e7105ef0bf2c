// Typst tables: tracks, alignments, cells and the layout of cells into rows with spans.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "growth.hpp"
#include "readers/typst/builtins.hpp"
#include "readers/typst/table_layout.hpp"

namespace test_typst_tables {

namespace ast = brenk_ast::ast;
namespace typst = brenk_readers::typst;
namespace table = brenk_readers::typst::table;

namespace {

// Builds a bare word such as auto or left, which is a different kind of value from the text with
// the same letters.
typst::Value name(const char* text) { return typst::Value(typst::Name{text}); }

// A missing key marks the argument as positional; arg() below sets one and so makes it named.
typst::Arg pos(typst::Value v) { return typst::Arg{std::nullopt, std::move(v)}; }
typst::Arg arg(const char* key, typst::Value v) { return typst::Arg{std::string(key), std::move(v)}; }

typst::Value array(std::vector<typst::Value> items) { return typst::Value(typst::Array{std::move(items)}); }

typst::Value part(typst::PartKind kind, typst::Args args) { return typst::Value(typst::TablePart{std::move(args), kind}); }

typst::Value cell_part(typst::Args args) { return part(typst::PartKind::Cell, std::move(args)); }

// A cell laid out directly, with its text as a Plain block so that rows can be told apart.
ast::Cell text_cell(const std::string& text, std::int64_t colspan = 1, std::int64_t rowspan = 1) {
  // Spans are stored as given, without clipping, so the layout receives sizes that do not fit the
  // table.
  ast::Cell c;
  c.col_span = colspan;
  c.row_span = rowspan;
  ast::Inlines inl;
  inl.push_back(ast::Str{text});
  c.content.push_back(ast::Plain{std::move(inl)});
  return c;
}

std::string text(const ast::Cell& c) {
  // Cells the layout adds as filler have no content and print as "_". Content of an unexpected
  // form prints as "?", so it cannot pass for a filler.
  if (c.content.empty()) return "_";
  const auto* p = c.content[0].get_if<ast::Plain>();
  if (p == nullptr || p->content.empty()) return "?";
  return p->content[0].as<ast::Str>().text.str();
}

// Rows as "a b | c _": cell texts, "_" for an empty cell, spans as text(colspan x rowspan).
std::string shape(const std::vector<ast::Row>& rows) {
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The separator goes before every row but the first, so a row without cells still shows as a
    // bare " |". Rows wholly covered by a span can be counted that way.
    if (r) out += " |";
    for (const auto& c : rows[r].cells) {
      out += " " + text(c);
      if (c.col_span != 1 || c.row_span != 1)
        out += "(" + std::to_string(c.col_span) + "x" + std::to_string(c.row_span) + ")";
    }
  }
  return out;
}

// The reference points into the block, so the block has to outlive it. That is why the tests keep
// the result of build_table in a named variable first.
const ast::Table& table_of(const ast::Block& b) { return *b.as<ast::TableBlock>().table; }

}  // namespace

TEST(TypstTables, Tracks) {
  EXPECT_EQ(table::track_widths(typst::Value::integer(3)).size(), 3u);
  // An integer is a number of columns, and 2000 is held to 1024. Zero, negative numbers and the
  // far larger 5,000,000,000 give no track at all.
  EXPECT_EQ(table::track_widths(typst::Value::integer(2000)).size(), 1024u);
  EXPECT_EQ(table::track_widths(typst::Value::integer(0)).size(), 0u);
  EXPECT_EQ(table::track_widths(typst::Value::integer(-3)).size(), 0u);
  EXPECT_EQ(table::track_widths(typst::Value::integer(5000000000)).size(), 0u);
  // A float is not a count: 3.0 is the width of a single track, not three columns.
  auto one = table::track_widths(typst::Value::number(3.0));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0].fraction);
  auto fr = table::track_widths(array({name("auto"), typst::Value::number(2, "fr"), typst::Value::number(3, "cm")}));
  ASSERT_EQ(fr.size(), 3u);
  // Only the `fr` unit makes a track a fraction. `auto` and a length in cm are both tracks without
  // one.
  EXPECT_FALSE(fr[0].fraction);
  EXPECT_TRUE(fr[1].fraction);
  EXPECT_EQ(fr[1].value, 2.0);
  EXPECT_FALSE(fr[2].fraction);
}

TEST(TypstTables, Alignments) {
  EXPECT_EQ(table::alignment_of(name("left")), ast::Alignment::AlignLeft);
  EXPECT_EQ(table::alignment_of(name("start")), ast::Alignment::AlignLeft);
  EXPECT_EQ(table::alignment_of(name("end")), ast::Alignment::AlignRight);
  EXPECT_EQ(table::alignment_of(name("right")), ast::Alignment::AlignRight);
  EXPECT_EQ(table::alignment_of(name("center")), ast::Alignment::AlignCenter);
  // Names are matched with their case, and `horizon` names no left, right or center either, so
  // both leave the default.
  EXPECT_EQ(table::alignment_of(name("Center")), ast::Alignment::AlignDefault);
  EXPECT_EQ(table::alignment_of(name("horizon")), ast::Alignment::AlignDefault);
  EXPECT_EQ(table::alignment_of(typst::Value()), ast::Alignment::AlignDefault);
}

TEST(TypstTables, CellSpans) {
  auto span = [](typst::Value v) {
    return table::cell_from(cell_part({arg("colspan", std::move(v))})).col_span;
  };
  EXPECT_EQ(span(typst::Value::integer(0)), 1);
  EXPECT_EQ(span(typst::Value::integer(-3)), 1);
  // The fraction is cut off, not rounded, and a unit is ignored. Values below one, NaN and text
  // all fall back to a span of 1.
  EXPECT_EQ(span(typst::Value::number(2.7)), 2);
  EXPECT_EQ(span(typst::Value::number(2.7, "pt")), 2);
  EXPECT_EQ(span(typst::Value::number(std::nan(""))), 1);
  EXPECT_EQ(span(typst::Value::text("3")), 1);
  // A span beyond 32-bit signed range is kept whole at this stage. Cutting it down to the table is
  // left to lay_out_rows.
  EXPECT_EQ(span(typst::Value::integer(4294967295)), 4294967295);
  auto c = table::cell_from(cell_part({arg("rowspan", typst::Value::integer(3)), arg("rowspan", typst::Value::integer(5)),
                                       arg("align", name("center"))}));
  // Of a repeated named argument the first counts, so the row span is 3 and not 5.
  EXPECT_EQ(c.row_span, 3);
  EXPECT_EQ(c.align, ast::Alignment::AlignCenter);
  // A value that is not a cell part becomes an ordinary cell of one row and one column.
  auto plain = table::cell_from(typst::Value::text("x"));
  EXPECT_EQ(plain.row_span, 1);
  EXPECT_EQ(plain.col_span, 1);
  EXPECT_EQ(plain.align, ast::Alignment::AlignDefault);
}

TEST(TypstTables, Layout) {
  struct Case {
    std::vector<ast::Cell> cells;
    std::size_t n;
    std::string expected;
  };
  std::vector<Case> cases;
  // Three cells over two columns leave the last row one short, and it is filled up with an empty
  // cell.
  cases.push_back({{text_cell("a"), text_cell("b"), text_cell("c")}, 2, " a b | c _"});
  cases.push_back({{text_cell("a", 2), text_cell("b"), text_cell("c")}, 3, " a(2x1) b | c _ _"});
  // A column span wider than the table is cut to its two columns.
  cases.push_back({{text_cell("a", 5)}, 2, " a(2x1)"});
  // Column 0 of the second row is covered by "a", so "c" is the only cell listed there although it
  // stands in column 1.
  cases.push_back({{text_cell("a", 1, 2), text_cell("b"), text_cell("c")}, 2, " a(1x2) b | c"});
  // No cell follows, so the span of 5 shrinks to the one row that exists and prints without a
  // size.
  cases.push_back({{text_cell("a", 1, 5)}, 1, " a"});
  // The single column is covered for three rows. The second and third have no cells of their own,
  // and "b" has to wait for the fourth.
  cases.push_back({{text_cell("a", 1, 3), text_cell("b")}, 1, " a(1x3) | | | b"});
  cases.push_back({{}, 3, ""});
  // A span over a column still covered from above is placed all the same.
  cases.push_back({{text_cell("x"), text_cell("a", 1, 2), text_cell("y"), text_cell("c", 2), text_cell("d")}, 3,
                   " x a(1x2) y | c(2x1) d"});
  // A wide cell beside a covered column waits for rows where it fits.
  cases.push_back({{text_cell("a", 1, 3), text_cell("b"), text_cell("c", 2), text_cell("d")}, 2,
                   " a(1x3) b | _ | _ | c(2x1) | d _"});
  for (auto& c : cases) EXPECT_EQ(shape(table::lay_out_rows(std::move(c.cells), c.n)), c.expected);
}

TEST(TypstTables, HugeRowSpanIsBounded) {
  std::vector<ast::Cell> cells;
  cells.push_back(text_cell("a", 1, 4294967295));
  cells.push_back(text_cell("b"));
  auto rows = table::lay_out_rows(std::move(cells), 1);
  // Two cells allow 1,026 rows without a cell; the span ends there and b follows.
  ASSERT_EQ(rows.size(), 1028u);
  // The stored span is cut to the rows it really covers: its own and the 1,026 below it, 1,027 in
  // all. The last of the 1,028 rows belongs to "b".
  EXPECT_EQ(rows[0].cells[0].row_span, 1027);
  EXPECT_EQ(text(rows.back().cells[0]), "b");
  EXPECT_EQ(rows.back().cells[0].row_span, 1);

  // Two columns: the covered column leaves filler cells beside it, still bounded.
  std::vector<ast::Cell> wide;
  wide.push_back(text_cell("a", 1, 4294967295));
  wide.push_back(text_cell("b", 2));
  auto rows2 = table::lay_out_rows(std::move(wide), 2);
  EXPECT_LE(rows2.size(), 1100u);
  EXPECT_EQ(text(rows2.back().cells[0]), "b");
  EXPECT_EQ(rows2.back().cells[0].col_span, 2);
  // The last row belongs to "b", which needs both columns and cannot start while one is covered.
  // The span of "a" therefore equals all the rows before it.
  EXPECT_EQ(rows2[0].cells[0].row_span, static_cast<std::int64_t>(rows2.size() - 1));

  // Many cells, each with a huge span, in many columns.
  auto many = [](std::size_t n) {
    std::vector<ast::Cell> cells;
    for (std::size_t i = 0; i < n; ++i) cells.push_back(text_cell("x", 1, 4294967295));
    return cells;
  };
  auto rows3 = table::lay_out_rows(many(20000), 1024);
  // The bound is 41,024 rows: one for each cell, and as many again plus 1,024 for rows without
  // one. Taken literally, a single span would ask for more than four billion.
  EXPECT_LE(rows3.size(), 2u * 20000u + 1024u);
  // The cells arrive by const reference and are not moved from, so the same input stays whole if
  // it is laid out again.
  EXPECT_TRUE(growth::scales(many, [](const std::vector<ast::Cell>& cells) { table::lay_out_rows(cells, 1024); },
                             20000 / 16));
}

TEST(TypstTables, BuildTable) {
  auto empty = typst::build_table({}, ast::Caption{});
  const auto& t = table_of(empty);
  // Without a `columns` argument the table still has one column and one body, so code reading the
  // result can count on both.
  ASSERT_EQ(t.col_specs.size(), 1u);
  EXPECT_TRUE(t.col_specs[0].width.is_default());
  EXPECT_EQ(t.col_specs[0].align, ast::Alignment::AlignDefault);
  EXPECT_TRUE(t.head.rows.empty());
  ASSERT_EQ(t.bodies.size(), 1u);
  EXPECT_TRUE(t.bodies[0].body.empty());
  EXPECT_TRUE(t.foot.rows.empty());

  auto widths = [](typst::Value columns) {
    auto b = typst::build_table({arg("columns", std::move(columns))}, ast::Caption{});
    std::vector<std::optional<double>> out;
    for (const auto& s : table_of(b).col_specs) out.push_back(s.width.width);
    return out;
  };
  auto w = widths(array({name("auto"), typst::Value::number(1, "fr"), typst::Value::number(2, "fr")}));
  ASSERT_EQ(w.size(), 3u);
  // `auto` counts as the average of the fractions, here (1 + 2) / 2 = 1.5. The sum is then 4.5,
  // and each width is its share of that.
  EXPECT_DOUBLE_EQ(*w[0], 1.5 / 4.5);
  EXPECT_DOUBLE_EQ(*w[1], 1 / 4.5);
  EXPECT_DOUBLE_EQ(*w[2], 2 / 4.5);
  w = widths(array({typst::Value::number(1, "fr"), typst::Value::number(3, "fr")}));
  EXPECT_DOUBLE_EQ(*w[0], 0.25);
  EXPECT_DOUBLE_EQ(*w[1], 0.75);
  w = widths(array({typst::Value::number(2, "fr"), name("auto")}));
  // With a single fraction of 2 the average is also 2, so both columns get half.
  EXPECT_DOUBLE_EQ(*w[0], 0.5);
  EXPECT_DOUBLE_EQ(*w[1], 0.5);
  w = widths(array({name("auto"), typst::Value::number(10, "pt")}));
  // Without any fraction no widths are set: neither `auto` nor a length in points gives a share.
  EXPECT_FALSE(w[0] || w[1]);
  w = widths(typst::Value::integer(3));
  ASSERT_EQ(w.size(), 3u);
  EXPECT_FALSE(w[0] || w[1] || w[2]);

  auto aligns = [](typst::Value align) {
    auto b = typst::build_table({arg("columns", typst::Value::integer(3)), arg("align", std::move(align))},
                                ast::Caption{});
    std::vector<ast::Alignment> out;
    for (const auto& s : table_of(b).col_specs) out.push_back(s.align);
    return out;
  };
  using A = ast::Alignment;
  // An array of alignments goes by position and leaves the third column at the default, whereas a
  // single name applies to all columns.
  EXPECT_EQ(aligns(array({name("left"), name("right")})), (std::vector<A>{A::AlignLeft, A::AlignRight, A::AlignDefault}));
  EXPECT_EQ(aligns(name("center")), (std::vector<A>{A::AlignCenter, A::AlignCenter, A::AlignCenter}));

  // Headers and footers are laid out on their own; lines change nothing.
  auto parts = typst::build_table(
      {arg("columns", typst::Value::integer(2)), pos(typst::Value::text("a")),
       pos(part(typst::PartKind::Header, {pos(typst::Value::text("h1")), pos(typst::Value::text("h2")),
                                         arg("repeat", typst::Value(false))})),
       pos(part(typst::PartKind::Line, {})), pos(typst::Value::text("b")),
       pos(part(typst::PartKind::Footer, {pos(typst::Value::text("f"))})),
       pos(part(typst::PartKind::Header, {pos(typst::Value::text("h3"))}))},
      ast::Caption{});
  const auto& pt = table_of(parts);
  // Both headers add to the one table head: h1 and h2 fill its first row, and h3 starts a second
  // that is padded to two cells. The named `repeat` argument does not become a cell.
  EXPECT_EQ(pt.head.rows.size(), 2u);
  EXPECT_EQ(pt.head.rows[0].cells.size(), 2u);
  EXPECT_EQ(pt.head.rows[1].cells.size(), 2u);
  // "a" and "b" would fit into one row, but the header between them ends the run of cells. Each
  // gets a padded row of its own.
  EXPECT_EQ(pt.bodies[0].body.size(), 2u);
  EXPECT_EQ(pt.bodies[0].body[0].cells.size(), 2u);
  EXPECT_EQ(pt.bodies[0].body[1].cells.size(), 2u);
  EXPECT_EQ(pt.foot.rows.size(), 1u);

  // A row span never reaches across a header.
  auto across = typst::build_table({arg("columns", typst::Value::integer(1)),
                                    pos(cell_part({arg("rowspan", typst::Value::integer(3)), pos(typst::Value::text("a"))})),
                                    pos(part(typst::PartKind::Header, {pos(typst::Value::text("h"))})),
                                    pos(typst::Value::text("b"))},
                                   ast::Caption{});
  const auto& at = table_of(across);
  ASSERT_EQ(at.bodies[0].body.size(), 2u);
  // The span of 3 is cut to 1, because the cells before the header are laid out without knowing of
  // "b".
  EXPECT_EQ(at.bodies[0].body[0].cells[0].row_span, 1);
}

TEST(TypstTables, LayoutWrappers) {
  // The column count is text, not a number, and is "2" when no argument gives one. A content
  // argument is passed over in the search for it.
  EXPECT_EQ(typst::column_count({}), "2");
  EXPECT_EQ(typst::column_count({pos(typst::Value::blocks({})), pos(name("3"))}), "3");
  EXPECT_EQ(typst::alignment_name({}), "");
  // The named argument comes first but is ignored; the positional one is taken.
  EXPECT_EQ(typst::alignment_name({arg("x", name("left")), pos(name("center"))}), "center");
}

}  // namespace test_typst_tables
