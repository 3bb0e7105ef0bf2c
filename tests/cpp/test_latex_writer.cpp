// The LaTeX renderers in their Beamer modes, which the latex format never selects: column
// layouts, incremental lists, quoted lists, frame footnotes and table feet.
#include <gtest/gtest.h>

#include "writers/latex/render.hpp"

namespace test_latex_writer {

namespace {

using namespace brenk_ast::ast;
using brenk_writers::latex::IncrementalMode;
using brenk_writers::latex::render_fragment;

// The string becomes one Str however it reads, with no splitting at spaces.
Inlines text(const std::string& s) {
  Inlines v;
  v.push_back(Str{s});
  return v;
}

Block plain(const std::string& s) { return Plain{text(s)}; }

Block div(Attr attr, Blocks content) {
  Div d;
  d.attr = std::move(attr);
  d.content = std::move(content);
  return d;
}

// The mode defaults to NonIncremental, so an overlay such as [<+->] in a result comes from the
// document's own structure unless a test passes Incremental.
std::string beamer(Blocks blocks, IncrementalMode mode = IncrementalMode::NonIncremental) {
  return render_fragment(blocks, mode, brenk_core::WrapMode::Auto, false, nullptr, false);
}

// An empty width leaves the attribute out altogether, which makes the renderer fall back to
// 0.48\linewidth.
Block column(const std::string& width, const std::string& body) {
  Attr a{"", {"column"}, {}};
  if (!width.empty()) a.attrs.push_back({"width", width});
  return div(a, Blocks{plain(body)});
}

// A total width needs a number with a unit or a TeX length: "10" has no unit and "1cm]\input{x}"
// would close the option bracket early, so both are dropped. A column width must be a finite,
// non-negative percentage: " 50 %" gives 0.5, while "nan%", "-20%" and a bare "30" give 0.48.
TEST(LatexBeamer, ColumnsKeepOnlyTexLengthsAndFiniteFractions) {
  struct Case {
    std::string totalwidth;
    std::string width;
    std::string expected;
  } cases[] = {
      {"10cm", "30%", "\\begin{columns}[T,totalwidth=10cm]\n\\begin{column}{0.3\\linewidth}"},
      {"0.8\\textwidth", " 50 %", "\\begin{columns}[T,totalwidth=0.8\\textwidth]\n\\begin{column}{0.5\\linewidth}"},
      {"1cm]\\input{x}", "nan%", "\\begin{columns}[T]\n\\begin{column}{0.48\\linewidth}"},
      {"10", "-20%", "\\begin{columns}[T]\n\\begin{column}{0.48\\linewidth}"},
      {"\\linewidth", "inf%", "\\begin{columns}[T]\n\\begin{column}{0.48\\linewidth}"},
      {"", "30", "\\begin{columns}[T]\n\\begin{column}{0.48\\linewidth}"},
  };
  for (const auto& c : cases) {
    Attr a{"", {"columns"}, {{"align", "center"}}};
    if (!c.totalwidth.empty()) a.attrs.push_back({"totalwidth", c.totalwidth});
    // The plain block beside the column is a direct child of the columns div but no column itself,
    // and the expected text has no trace of it.
    std::string out = beamer(Blocks{div(a, Blocks{column(c.width, "x"), plain("dropped")})});
    std::string want = c.expected + "\nx\n\\end{column}\n\\end{columns}";
    // The cases spell the alignment as T, but the div asks for center, so "[T,totalwidth=10cm]"
    // becomes "[c,totalwidth=10cm]". Each expected string must contain "[T", or replace throws on
    // npos.
    want.replace(want.find("[T"), 2, "[c");
    EXPECT_EQ(out, want) << c.totalwidth << " / " << c.width;
  }
}

TEST(LatexBeamer, ColumnsWithIdsAndAlignment) {
  Attr outer{"cols", {"columns"}, {{"align", "bottom"}}};
  // The space in the id is written as ux20, its hexadecimal code, so "c 1" gives the label cux201.
  Attr inner{"c 1", {"column"}, {}};
  std::string out = beamer(Blocks{div(outer, Blocks{div(inner, Blocks{plain("a")}), column("", "b")})});
  EXPECT_EQ(out,
            "\\protect\\phantomsection\\label{cols}\n\\begin{columns}[b]\n"
            "\\protect\\phantomsection\\label{cux201}\n\\begin{column}{0.48\\linewidth}\na\n\\end{column}\n\n"
            "\\begin{column}{0.48\\linewidth}\nb\n\\end{column}\n\\end{columns}");
}

TEST(LatexBeamer, IncrementalListsAndQuotedLists) {
  OrderedList ol;
  // \item steps the counter before printing it, so a list starting at 3 sets enumi to 2 and its
  // first item shows as c).
  ol.list_attrs = ListAttributes{3, ListNumberStyle::LowerAlpha, ListNumberDelimiter::OneParen};
  ol.items.push_back(Blocks{plain("a")});
  EXPECT_EQ(beamer(Blocks{Block(ol)}, IncrementalMode::Incremental),
            "\\begin{enumerate}[<+->]\n[a)]\n\\setcounter{enumi}{2}\n\\tightlist\n\\item\n  a\n\\end{enumerate}");
  BulletList bl;
  bl.items.push_back(Blocks{plain("b")});
  // A quote holding only a list renders as the list itself, made incremental even though the mode
  // passed in is NonIncremental.
  BlockQuote quote;
  quote.content.push_back(bl);
  EXPECT_EQ(beamer(Blocks{Block(quote)}), "\\begin{itemize}[<+->]\n\\tightlist\n\\item\n  b\n\\end{itemize}");
  Block inc = div(Attr{"x", {"incremental"}, {}}, Blocks{Block(bl)});
  EXPECT_EQ(beamer(Blocks{inc}), "\\begin{itemize}[<+->]\n\\tightlist\n\\item\n  b\n\\end{itemize}");
  // Decimal numbers with a period starting at 1 are what enumerate prints by itself, so neither a
  // label template nor \setcounter appears.
  ol.list_attrs = ListAttributes{1, ListNumberStyle::Decimal, ListNumberDelimiter::Period};
  EXPECT_EQ(beamer(Blocks{Block(ol)}), "\\begin{enumerate}\n\\tightlist\n\\item\n  a\n\\end{enumerate}");
}

TEST(LatexBeamer, FrameFootnotesAndTableFeet) {
  Inlines inl = text("a");
  Note note;
  note.content.push_back(Para{text("n")});
  inl.push_back(note);
  EXPECT_EQ(beamer(Blocks{Block(Para{inl})}), "a\\footnote<\\value{beamerpauses}->[frame]{n}");

  Table t;
  t.col_specs.push_back(ColSpec{});
  Row body_row;
  Cell c1;
  c1.content.push_back(plain("b"));
  body_row.cells.push_back(c1);
  TableBody body;
  body.body.push_back(body_row);
  t.bodies.push_back(body);
  Row foot_row;
  Cell c2;
  c2.content.push_back(plain("f"));
  foot_row.cells.push_back(c2);
  t.foot.rows.push_back(foot_row);
  TableBlock tb;
  tb.table = t;
  // Foot rows follow the body after a \midrule, as ordinary last rows before \bottomrule. With no
  // caption, LTcaptype is set to none inside a brace group, which keeps the change local to this
  // table.
  EXPECT_EQ(beamer(Blocks{Block(tb)}),
            "{\\def\\LTcaptype{none} % do not increment counter\n\\begin{longtable}[]{@{}l@{}}\n"
            "\\toprule\\noalign{}\n\\endhead\nb \\\\\n\\midrule\\noalign{}\nf \\\\\n\\bottomrule\\noalign{}\n"
            "\\end{longtable}\n}");
}

// The caller's prefix ends in an open brace; the renderer adds the title and closes that brace,
// but leaves the block environment open.
TEST(LatexBeamer, TitledOpening) {
  EXPECT_EQ(brenk_writers::latex::render_titled_open("\\begin{block}{", text("T"), IncrementalMode::NonIncremental,
                                                     brenk_core::WrapMode::Auto, false, nullptr, false),
            "\\begin{block}{T}");
}

}  // namespace

}  // namespace test_latex_writer
