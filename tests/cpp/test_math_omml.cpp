// TeX math to Office Math (OMML): TeX and display mode -> the element's text (or none).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "writers/math/omml/omml.hpp"

namespace test_math_omml {

namespace {

using brenk_writers::math::omml::to_omml;

// One row of the conversion table. The formula is a pointer to a string literal, which lives for
// the whole run, while the expected text is an owning string because rows build it by joining
// temporaries from the helpers below.
struct Case {
  const char* tex;
  bool display;
  // Compared byte for byte with the complete output, so it includes the m:oMath tags themselves
  // and, in display rows, the m:oMathPara wrapper with its centre setting. The word none stands
  // for a formula that gives no output.
  std::string expected;  // the m:oMath content, or "none"
};

// Does no XML escaping, so a caller passes text that is already escaped: the aligned rows give
// r("&amp;amp;") its ampersand as an entity.
std::string t(const std::string& s) { return "<m:t>" + s + "</m:t>"; }
// A run with no property block, which the rows expect for variables, digits and several space
// characters. r("x") gives &lt;m:r>&lt;m:t>x&lt;/m:t>&lt;/m:r>.
std::string r(const std::string& s) { return "<m:r>" + t(s) + "</m:r>"; }
std::string props(const std::string& p) { return "<m:rPr>" + p + "</m:rPr>"; }
// The blank before the closing slash matters, because the table compares exact text and not parsed
// XML.
std::string sty(const std::string& v) { return "<m:sty m:val=\"" + v + "\" />"; }
// The run expected for operators, function names and capital Greek: the same as r() but with style
// p in front of the text. In "a-b" the letters use r() and the minus sign uses this.
std::string ur(const std::string& s) { return "<m:r>" + props(sty("p")) + t(s) + "</m:r>"; }
// Takes ready-made property markup, so the caller fixes the order of the properties: m:nor comes
// first, then m:scr, then m:sty, as in the \texttt row.
std::string sr(const std::string& p, const std::string& s) { return "<m:r>" + props(p) + t(s) + "</m:r>"; }
// A run holding one zero-width space, expected where a slot has no content, such as both halves of
// \frac{}{} or the missing upper limit of \sum_i. Some empty slots are self-closed tags instead:
// \left( \right) expects &lt;m:e /> and \sqrt{x} expects &lt;m:deg />.
const std::string zw = r("\u200B");
// Writes a separate opening and closing tag even for empty content. A row that expects a
// self-closed element therefore has to spell it out as a literal.
std::string el(const std::string& name, const std::string& content) { return "<" + name + ">" + content + "</" + name + ">"; }
std::string v(const std::string& name, const std::string& value) { return "<" + name + " m:val=\"" + value + "\" />"; }
// The three characters are written even when empty. An empty opening character is how \left. shows
// up, and an empty closing one is how cases gets a brace on the left side alone.
std::string dpr(const std::string& open, const std::string& sep, const std::string& close) {
  return el("m:dPr", v("m:begChr", open) + v("m:sepChr", sep) + v("m:endChr", close) + "<m:grow />");
}
// Describes one column with a count of 1. Two centred columns are therefore two of these in a row,
// not one entry with a count of 2.
std::string mc(const std::string& jc) { return el("m:mc", el("m:mcPr", v("m:count", "1") + v("m:mcJc", jc))); }
// An empty column list is written self-closed, which el() cannot produce. Otherwise mcs is the
// joined mc() results in column order, e.g. left, center, center for the {lc} array whose row has
// three cells.
std::string mpr(const std::string& mcs) { return el("m:mPr", v("m:baseJc", "center") + v("m:plcHide", "on") + (mcs.empty() ? "<m:mcs />" : el("m:mcs", mcs))); }

// Builds a fresh table on each call. Both the exact comparison and the XML check walk it, so a new
// row is covered by the two tests at once. A row with a wrong expected text fails the first test
// even if its output is good XML.
std::vector<Case> cases() {
  // The sum rows show how an operand is chosen. In "\sum_i a + b" the atom after the scripts, a,
  // moves into m:e, and + b stays outside. The absent upper limit sets supHide to on and fills
  // m:sup with the zero-width run. A sum without scripts stays a plain upright run, and in "\sum_i
  // \sum_j x" the inner sum with its subscript is the operand, leaving x outside. Sums and
  // products use undOvr for limLoc, integrals subSup.
  return {
      {"", false, "<m:oMath />"},
      {"", true, "<m:oMathPara><m:oMathParaPr>" + v("m:jc", "center") + "</m:oMathParaPr><m:oMath /></m:oMathPara>"},
      {"x", false, el("m:oMath", r("x"))},
      {"x", true, "<m:oMathPara><m:oMathParaPr>" + v("m:jc", "center") + "</m:oMathParaPr>" + el("m:oMath", r("x")) + "</m:oMathPara>"},
      {"\\foo", false, "none"},
      {"x^", false, "none"},
      {"a-b", false, el("m:oMath", r("a") + ur("\u2212") + r("b"))},
      {"\\Gamma\\gamma\\sin\\ell\\infty", false, el("m:oMath", ur("\u0393") + r("\u03B3") + ur("sin") + r("\u2113") + ur("\u221E"))},
      {"f''''", false, el("m:oMath", el("m:sSup", el("m:e", r("f")) + el("m:sup", ur("\u2057"))))},
      {"f'''''", false, el("m:oMath", el("m:sSup", el("m:e", r("f")) + el("m:sup", ur("\u2032\u2032\u2032\u2032\u2032"))))},
      {"\\qquad\\medspace\\,", false, el("m:oMath", r("\u2001\u2001") + ur("\u205F") + r("\u2009"))},
      {"a:=b", false, el("m:oMath", r("a") + el("m:box", el("m:boxPr", v("m:opEmu", "on")) + el("m:e", ur(":="))) + r("b"))},
      {"\\sum_{i=1}^n x_i", false,
       el("m:oMath", el("m:nary", el("m:naryPr", v("m:chr", "\u2211") + v("m:limLoc", "undOvr") + v("m:subHide", "off") + v("m:supHide", "off")) +
                                      el("m:sub", r("i") + ur("=") + r("1")) + el("m:sup", r("n")) +
                                      el("m:e", el("m:sSub", el("m:e", r("x")) + el("m:sub", r("i"))))))},
      {"\\sum_i a + b", false,
       el("m:oMath", el("m:nary", el("m:naryPr", v("m:chr", "\u2211") + v("m:limLoc", "undOvr") + v("m:subHide", "off") + v("m:supHide", "on")) +
                                      el("m:sub", r("i")) + el("m:sup", zw) + el("m:e", r("a"))) + ur("+") + r("b"))},
      {"\\sum x", false, el("m:oMath", ur("\u2211") + r("x"))},
      {"\\sum_i", false,
       el("m:oMath", el("m:nary", el("m:naryPr", v("m:chr", "\u2211") + v("m:limLoc", "undOvr") + v("m:subHide", "off") + v("m:supHide", "on")) +
                                      el("m:sub", r("i")) + el("m:sup", zw) + el("m:e", zw)))},
      {"\\sum_i \\sum_j x", false,
       el("m:oMath", el("m:nary", el("m:naryPr", v("m:chr", "\u2211") + v("m:limLoc", "undOvr") + v("m:subHide", "off") + v("m:supHide", "on")) +
                                      el("m:sub", r("i")) + el("m:sup", zw) +
                                      el("m:e", el("m:sSub", el("m:e", ur("\u2211")) + el("m:sub", r("j"))))) + r("x"))},
      {"\\int_0^1 x\\,dx", false,
       el("m:oMath", el("m:nary", el("m:naryPr", v("m:chr", "\u222B") + v("m:limLoc", "subSup") + v("m:subHide", "off") + v("m:supHide", "off")) +
                                      el("m:sub", r("0")) + el("m:sup", r("1")) + el("m:e", r("x"))) + r("\u2009") + r("d") + r("x"))},
      {"\\prod^n f", true,
       "<m:oMathPara><m:oMathParaPr>" + v("m:jc", "center") + "</m:oMathParaPr>" +
           el("m:oMath", el("m:nary", el("m:naryPr", v("m:chr", "\u220F") + v("m:limLoc", "undOvr") + v("m:subHide", "on") + v("m:supHide", "off")) +
                                          el("m:sub", zw) + el("m:sup", r("n")) + el("m:e", r("f")))) + "</m:oMathPara>"},
      {"\\lim_{x \\to 0} f", false, el("m:oMath", el("m:sSub", el("m:e", ur("lim")) + el("m:sub", r("x") + ur("\u2192") + r("0"))) + r("f"))},
      {"x_a^b", false, el("m:oMath", el("m:sSubSup", el("m:e", r("x")) + el("m:sub", r("a")) + el("m:sup", r("b"))))},
      {"x'_a^b", false, el("m:oMath", el("m:sSubSup", el("m:e", r("x")) + el("m:sub", r("a")) + el("m:sup", ur("\u2032"))) +
                                          el("m:sSup", el("m:e", zw) + el("m:sup", r("b"))))},
      {"\\bigl( a \\bigr)", false, el("m:oMath", el("m:d", dpr("(", "", ")") + el("m:e", r("a"))))},
      {"\\big( a", false, el("m:oMath", ur("(") + r("a"))},
      {"\\bigr)", false, el("m:oMath", ur(")"))},
      {"\\big| a \\big|", false, el("m:oMath", ur("|") + r("a") + ur("|"))},
      {"\\underbrace{a}_{n}^{m}", false,
       el("m:oMath", el("m:sSup", el("m:e", el("m:limLow", el("m:e", el("m:limLow", el("m:e", r("a")) + el("m:lim", ur("\u23DF")))) + el("m:lim", r("n")))) +
                                      el("m:sup", r("m"))))},
      {"\\overbrace{a}", false,
       el("m:oMath", el("m:groupChr", el("m:groupChrPr", v("m:chr", "\u23DE") + v("m:pos", "top") + v("m:vertJc", "bot")) + el("m:e", r("a"))))},
      {"\\not=", false, el("m:oMath", ur("\u2260"))},
      {"\\not a", false, el("m:oMath", r("a\u0338"))},
      {"\\not\\sim", false, el("m:oMath", el("m:box", el("m:boxPr", v("m:opEmu", "on")) + el("m:e", ur("\u223C\u0338"))))},
      {"\\not\\mid", false, "none"},
      {"\\not{x}", false, el("m:oMath", el("m:acc", el("m:accPr", v("m:chr", "\u0338")) + el("m:e", r("x"))))},
      {"\\frac{}{}", false, el("m:oMath", el("m:f", el("m:fPr", v("m:type", "bar")) + el("m:num", zw) + el("m:den", zw)))},
      {"\\tfrac12", false, el("m:oMath", el("m:f", el("m:fPr", v("m:type", "lin")) + el("m:num", r("1")) + el("m:den", r("2"))))},
      {"a \\pmod{n}", false, el("m:oMath", r("a") + r("\u2005") + ur("(") + ur("mod") + r("\u2005") + r("n") + ur(")"))},
      {"\\mod n", false, el("m:oMath", r("\u2004") + ur("mod") + r("\u2005") + r("n"))},
      {"\\overset{!}{=}", false, el("m:oMath", el("m:limUpp", el("m:e", ur("=")) + el("m:lim", ur("!"))))},
      {"\\xrightarrow[g]{f}", false,
       el("m:oMath", el("m:limLow", el("m:e", el("m:limUpp", el("m:e", ur("\u2192")) + el("m:lim", r("f")))) + el("m:lim", r("g"))))},
      {"\\label{x}", false, "<m:oMath />"},
      // Structures.
      {"\\sqrt{x}", false, el("m:oMath", el("m:rad", el("m:radPr", v("m:degHide", "on")) + "<m:deg />" + el("m:e", r("x"))))},
      {"\\sqrt[3]{x}", false, el("m:oMath", el("m:rad", el("m:deg", r("3")) + el("m:e", r("x"))))},
      {"\\binom{n}{k}", false, el("m:oMath", el("m:d", dpr("(", "", ")") + el("m:e", el("m:f", el("m:fPr", v("m:type", "noBar")) + el("m:num", r("n")) + el("m:den", r("k"))))))},
      {"\\left. x \\right|", false, el("m:oMath", el("m:d", dpr("", "", "|") + el("m:e", r("x"))))},
      {"\\left( \\right)", false, el("m:oMath", el("m:d", dpr("(", "", ")") + "<m:e />"))},
      {"\\left( a \\middle| b \\right)", false, el("m:oMath", el("m:d", dpr("(", "|", ")") + el("m:e", r("a")) + el("m:e", r("b"))))},
      {"\\left( \\middle| \\right)", false, el("m:oMath", el("m:d", dpr("(", "|", ")") + el("m:e", zw) + el("m:e", zw)))},
      {"\\left\\langle a \\middle\\langle b \\middle\\rangle c \\right\\rangle", false,
       el("m:oMath", el("m:d", dpr("\u27E8", "\u27E9", "\u27E9") + el("m:e", r("a")) + el("m:e", r("b")) + el("m:e", r("c"))))},
      {"\\begin{pmatrix} a & b \\\\ c \\end{pmatrix}", false,
       el("m:oMath", el("m:d", dpr("(", "", ")") + el("m:e", el("m:m", mpr(mc("center") + mc("center")) +
                                                                          el("m:mr", el("m:e", r("a")) + el("m:e", r("b"))) + el("m:mr", el("m:e", r("c")))))))},
      {"\\begin{vmatrix} a \\end{vmatrix}", false,
       el("m:oMath", el("m:d", dpr("\u2223", "", "\u2223") + el("m:e", el("m:m", mpr(mc("center")) + el("m:mr", el("m:e", r("a")))))))},
      {"\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}", false,
       el("m:oMath", el("m:eqArr", el("m:e", r("a") + r("&amp;") + ur("=") + r("b")) + el("m:e", r("c") + r("&amp;") + ur("=") + r("d"))))},
      {"\\begin{aligned} a \\\\ b \\end{aligned}", false,
       el("m:oMath", el("m:m", mpr(mc("right")) + el("m:mr", el("m:e", r("a"))) + el("m:mr", el("m:e", r("b")))))},
      {"\\begin{cases} 1 & x \\end{cases}", false,
       el("m:oMath", el("m:d", dpr("{", "", "") + el("m:e", el("m:m", mpr(mc("left") + mc("left")) + el("m:mr", el("m:e", r("1")) + el("m:e", r("x")))))))},
      {"\\begin{array}{lc} a & b & c \\end{array}", false,
       el("m:oMath", el("m:m", mpr(mc("left") + mc("center") + mc("center")) + el("m:mr", el("m:e", r("a")) + el("m:e", r("b")) + el("m:e", r("c")))))},
      {"\\xcancel{x}", false,
       el("m:oMath", el("m:borderBox", el("m:borderBoxPr", v("m:hideTop", "1") + v("m:hideBot", "1") + v("m:hideLeft", "1") + v("m:hideRight", "1") +
                                                              v("m:strikeBLTR", "1") + v("m:strikeTLBR", "1")) + el("m:e", r("x"))))},
      {"\\boxed{x}", false, el("m:oMath", el("m:borderBox", el("m:e", r("x"))))},
      {"\\overline{x}", false, el("m:oMath", el("m:bar", el("m:barPr", v("m:pos", "top")) + el("m:e", r("x"))))},
      {"\\underline{x}", false, el("m:oMath", el("m:bar", el("m:barPr", v("m:pos", "bot")) + el("m:e", r("x"))))},
      {"\\bar{x}", false, el("m:oMath", el("m:acc", el("m:accPr", v("m:chr", "\u203E")) + el("m:e", r("x"))))},
      {"\\hat{}", false, el("m:oMath", el("m:acc", el("m:accPr", v("m:chr", "\u0302")) + el("m:e", zw)))},
      // Styles and text.
      {"\\mathbf{x1}", false, el("m:oMath", sr(sty("bi"), "x") + sr(sty("b"), "1"))},
      {"\\mathit{1}", false, el("m:oMath", sr(sty("i"), "1"))},
      {"\\mathbb{R}", false, el("m:oMath", sr(v("m:scr", "double-struck") + sty("p"), "R"))},
      {"\\mathbf{\\mathit{x}}", false, el("m:oMath", sr(sty("i"), "x"))},
      {"\\mathbf{\\mathop{x}}", false, el("m:oMath", sr(sty("b"), "x"))},
      {"\\text{a $x$}", false, el("m:oMath", "<m:r>" + props("<m:nor />" + sty("p")) + "<m:t xml:space=\"preserve\">a </m:t></m:r>" + r("x"))},
      {"\\textbf{a b}", false, el("m:oMath", sr("<m:nor />" + sty("b"), "a b"))},
      {"\\texttt{x}", false, el("m:oMath", sr("<m:nor />" + v("m:scr", "monospace") + sty("p"), "x"))},
      {"\\operatorname{arg\\,max}", false, el("m:oMath", ur("arg\u2006max"))},
      {"\\operatorname{a $b$}", false, "none"},
      {"\\operatorname{}", false, el("m:oMath", "<m:r>" + props(sty("p")) + "<m:t></m:t></m:r>")},
      {"\\phantom{x}", false, "none"},
      {"\\ddddot{x}", false, el("m:oMath", el("m:acc", el("m:accPr", v("m:chr", "\u20DC")) + el("m:e", r("x"))))},
      // Blanks at either end of a text run are kept.
      {"\\text{ if }", false, el("m:oMath", "<m:r>" + props("<m:nor />" + sty("p")) + "<m:t xml:space=\"preserve\"> if </m:t></m:r>")},
  };
}

std::string expected(const Case& c) {
  if (c.expected == "none") return "none";
  return c.expected;
}

TEST(MathOmml, Table) {
  for (const Case& c : cases()) {
    // The result is optional: a formula that cannot be converted gives no value, which the next
    // line turns into the word used by the table.
    auto out = to_omml(c.tex, c.display);
    // EXPECT lets the loop go on after a mismatch, so one run reports all the rows that differ,
    // each with its formula.
    EXPECT_EQ(out ? *out : std::string("none"), expected(c)) << "formula: " << c.tex;
  }
  // Display limits.
  auto lim = to_omml("\\lim_{x \\to 0} f", true);
  // ASSERT and not EXPECT, because the next line dereferences the result.
  ASSERT_TRUE(lim);
  // In display mode the condition goes under the operator as m:limLow, while the inline row for
  // the same formula expects m:sSub. A search for the opening part is enough here, since the table
  // already covers whole outputs.
  EXPECT_NE(lim->find("<m:limLow><m:e><m:r><m:rPr><m:sty m:val=\"p\" /></m:rPr><m:t>lim</m:t></m:r></m:e>"), std::string::npos) << *lim;
  auto maxed = to_omml("\\max^{a}_{b}", true);
  ASSERT_TRUE(maxed);
  // The upper limit is nested inside the lower one although the source writes ^ before _, so the
  // nesting does not depend on the order of the scripts.
  EXPECT_NE(maxed->find("<m:limLow><m:e><m:limUpp>"), std::string::npos) << *maxed;
  auto nolimits = to_omml("\\lim\\nolimits_{x} f", true);
  ASSERT_TRUE(nolimits);
  // Pins that \nolimits leaves the display placement of \lim as it is: the script is still set
  // below.
  EXPECT_NE(nolimits->find("<m:limLow>"), std::string::npos);
  auto nary = to_omml("\\int\\limits_0^1 x", true);
  ASSERT_TRUE(nary);
  // Pins the matching case for integrals: with \limits in display mode, limLoc is still subSup.
  EXPECT_NE(nary->find("subSup"), std::string::npos);
}

// Every output, wrapped in one element declaring the prefix, is well-formed XML.
TEST(MathOmml, OutputsWellFormed) {
  // The shell returns a nonzero status when the tool is absent. The test is then skipped and not
  // failed, so the suite also passes on machines without it.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  // The process id keeps test processes that run at the same time from writing into, or removing,
  // each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("zurezor_omml_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Collects the file names into one command, so the checker is started once and not once per
  // formula.
  std::string all = "xmllint --noout ";
  // Advances only when a file is written, so skipped formulas leave no gap in the numbering.
  int n = 0;
  for (const Case& c : cases()) {
    auto out = to_omml(c.tex, c.display);
    // Formulas expected to give none have no text to check. The empty formula still gets a file,
    // because its output is a self-closed element.
    if (!out) continue;
    auto file = dir / ("f" + std::to_string(n++) + ".xml");
    // The outer element declares the m prefix, which the output uses without declaring; a bare
    // output would be reported as a namespace error. The stream is a temporary, so the file is
    // flushed and closed at the end of this statement, before the checker reads it.
    std::ofstream(file) << "<w xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">" << *out << "</w>";
    // The quotes keep a temporary path with blanks in it as one shell argument.
    all += "'" + file.string() + "' ";
  }
  // Zero means that all the files parsed. The checker's messages are discarded, so to find the bad
  // formula, run it by hand on the outputs. EXPECT lets the cleanup below run even after a
  // failure.
  EXPECT_EQ(std::system((all + ">/dev/null 2>&1").c_str()), 0);
  std::filesystem::remove_all(dir);
}

// Very long but flat formulas. The test asks that the converter comes back with a value for each
// of them; it does not look at the text or measure time.
TEST(MathOmml, Hostile) {
  std::string chain = "{x^a}";
  // Puts 100,000 further scripts on a base that is a group with a script of its own, so they
  // cannot be folded into one sub and sup pair.
  for (int i = 0; i < 50000; ++i) chain += "_1^2";
  auto out = to_omml(chain, false);
  ASSERT_TRUE(out);
  std::string middles = "\\left(";
  // Gives 20,001 slots between the fences, and all but the first begin with a \big( that has no
  // partner.
  for (int i = 0; i < 20000; ++i) middles += "a\\middle|\\big(";
  // Needed for a result at all, since a \left without its \right does not parse.
  middles += "\\right)";
  EXPECT_TRUE(to_omml(middles, false));
  std::string bigs;
  // 50,000 openers and no \bigr, so a search for a partner fails for each one. Compare the table
  // row where \bigl( a \bigr) does pair up into a delimiter.
  for (int i = 0; i < 50000; ++i) bigs += "\\bigl(";
  EXPECT_TRUE(to_omml(bigs, false));
}

}  // namespace

}  // namespace test_math_omml
