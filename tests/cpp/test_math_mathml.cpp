// TeX math to MathML: TeX and display mode -> the "math" element's text (or none).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "writers/math/mathml/mathml.hpp"

namespace test_math_mathml {

namespace {

using brenk_writers::math::mathml::to_mathml;

// The display flag does two jobs: it sets the attribute that wrap writes, and it decides whether
// the scripts of a sum go above and below or to the side. The body leaves out the math element,
// and "none" stands for a refused formula.
struct Case {
  const char* tex;
  bool display;
  std::string body;  // the content of the math element, or "none"
};

// The whole output is compared as one string, so the attribute order and the quotes here are part
// of what the tests hold fixed.
std::string wrap(bool display, const std::string& body) {
  return std::string("<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"") +
         (display ? "block" : "inline") + "\">" + body + "</math>";
}

// These helpers do not escape, so a row whose text needs it must spell the entity itself, as the
// \text{a<b} row does.
std::string mi(const std::string& s) { return "<mi>" + s + "</mi>"; }
std::string mo(const std::string& s) { return "<mo>" + s + "</mo>"; }
std::string mn(const std::string& s) { return "<mn>" + s + "</mn>"; }
std::string row(const std::string& s) { return "<mrow>" + s + "</mrow>"; }
// Fences from \left and \right, and those built by \binom, cases and the matrix kinds, carry these
// two attributes; a \middle bar is a bare mo.
std::string pre(const std::string& s) { return "<mo stretchy=\"true\" form=\"prefix\">" + s + "</mo>"; }
std::string post(const std::string& s) { return "<mo stretchy=\"true\" form=\"postfix\">" + s + "</mo>"; }

// The rows are shared: Table compares each output with its body, and OutputsValidate feeds the
// same formulas to xmllint, so a row added here is used by both.
std::vector<Case> cases() {
  // A single element stands alone; several share one mrow. In display \sum_{i=1}^n gives
  // munderover, otherwise msubsup; \limits and \nolimits override that, and \bigsqcap stays msub
  // even in display. Math inside \text goes back to side scripts. A script without a base gets an
  // empty mrow, so msup keeps its two children. \mathbf{2} maps to U+1D7D0, but \mathbf{3.14}
  // stays a plain mn. Cells past an array's column spec repeat the last alignment: {lc} with three
  // cells gives left, center, center, whereas the fourth eqnarray cell starts again at right.
  return {
      {"", false, ""},
      {"x", false, mi("x")},
      {"x+1", false, row(mi("x") + mo("+") + mn("1"))},
      {"x-y", false, row(mi("x") + mo("\u2212") + mi("y"))},
      {"a!.", false, row(mi("a") + mi("!") + mi("."))},
      {"\\sum_{i=1}^n i", true, row("<munderover>" + mo("\u2211") + row(mi("i") + mo("=") + mn("1")) + mi("n") + "</munderover>" + mi("i"))},
      {"\\sum_{i=1}^n i", false, row("<msubsup>" + mo("\u2211") + row(mi("i") + mo("=") + mn("1")) + mi("n") + "</msubsup>" + mi("i"))},
      {"\\sum\\nolimits_a^b", true, "<msubsup>" + mo("\u2211") + mi("a") + mi("b") + "</msubsup>"},
      {"\\int\\limits_a^b", false, "<munderover>" + mo("\u222B") + mi("a") + mi("b") + "</munderover>"},
      {"\\lim_{x}", true, "<munder>" + mi("lim") + mi("x") + "</munder>"},
      {"\\bigsqcap_a", true, "<msub>" + mo("\u2A05") + mi("a") + "</msub>"},
      {"x_a_b", false, "<msub>" + mi("x") + "<msub>" + mi("a") + mi("b") + "</msub></msub>"},  // the parser nests b
      {"{x_a}_b", false, "<msub><msub>" + mi("x") + mi("a") + "</msub>" + mi("b") + "</msub>"},
      {"a'", false, "<msup>" + mi("a") + mo("\u2032") + "</msup>"},
      {"^2", false, "<msup><mrow></mrow>" + mn("2") + "</msup>"},
      {"\\,\\quad\\!", false, row("<mspace width=\"0.167em\"></mspace><mspace width=\"1em\"></mspace><mspace width=\"-0.167em\"></mspace>")},
      {"\\text{a<b}", false, "<mtext mathvariant=\"normal\">a&lt;b</mtext>"},
      {"\\textit{x}", false, "<mtext>x</mtext>"},
      {"\\textbf{x}", false, "<mtext mathvariant=\"normal\">x</mtext>"},
      {"\\text{}", false, "<mtext mathvariant=\"normal\"></mtext>"},
      {"\\text{if $r^2$}", true, row("<mtext mathvariant=\"normal\">if </mtext><msup>" + mi("r") + mn("2") + "</msup>")},
      {"\\text{$\\sum_a^b$}", true, "<msubsup>" + mo("\u2211") + mi("a") + mi("b") + "</msubsup>"},
      {"\\tfrac{1}{2}", false, "<mfrac>" + mn("1") + mn("2") + "</mfrac>"},
      {"\\sqrt[3]{x}", false, "<mroot>" + mi("x") + mn("3") + "</mroot>"},
      {"\\sqrt{x+1}", false, "<msqrt>" + row(mi("x") + mo("+") + mn("1")) + "</msqrt>"},
      {"\\operatorname{sn}", false, "<mtext mathvariant=\"normal\">sn</mtext>"},
      {"\\sin x", false, row(mi("sin") + mi("x"))},
      {"\\hat{x}", false, "<mover accent=\"true\">" + mi("x") + "<mo accent=\"true\">\u0302</mo></mover>"},
      {"\\bar{x}", false, "<mover accent=\"true\">" + mi("x") + "<mo accent=\"true\">\u203E</mo></mover>"},
      {"\\underline{x}", false, "<munder accentunder=\"true\">" + mi("x") + mo("\u0332") + "</munder>"},
      {"\\mathbb{R}", false, "<mi mathvariant=\"double-struck\">\u211D</mi>"},
      {"\\mathcal{L}", false, "<mi mathvariant=\"script\">\u2112</mi>"},
      {"\\mathit{2}", false, mn("2")},
      {"\\mathbf{x}", false, "<mi mathvariant=\"bold-italic\">\U0001D499</mi>"},
      {"\\mathbf{2}", false, "<mn mathvariant=\"bold\">\U0001D7D0</mn>"},
      {"\\mathbf{3.14}", false, mn("3.14")},
      {"\\mathbf{\\alpha}", false, "<mi mathvariant=\"bold\">\U0001D6C2</mi>"},
      {"\\mathit{h}", false, "<mi mathvariant=\"italic\">\u210E</mi>"},
      {"\\mathrm{d}", false, "<mi mathvariant=\"normal\">d</mi>"},
      {"\\mathsf{a1}", false, row("<mi mathvariant=\"sans-serif\">\U0001D5BA</mi><mn mathvariant=\"sans-serif\">\U0001D7E3</mn>")},
      {"\\mathtt{\\sin}", false, "<mi mathvariant=\"monospace\">\U0001D69C\U0001D692\U0001D697</mi>"},
      {"\\boxed{x}", false, "<menclose notation=\"box\">" + mi("x") + "</menclose>"},
      {"\\xcancel{x}", false, "<menclose notation=\"updiagonalstrike downdiagonalstrike\">" + mi("x") + "</menclose>"},
      {"\\phantom{x}", false, mi("x")},
      {"\\label{a}", false, "<mrow></mrow>"},
      {"\\alpha\\leq\\infty\\foo", false, row(mi("\u03B1") + mo("\u2264") + mi("\u221E") + mi("foo"))},
      {"a:=b", false, row(mi("a") + mo(":=") + mi("b"))},
      {"f'''''", false, "<msup>" + mi("f") + mo("\u2032\u2032\u2032\u2032\u2032") + "</msup>"},
      {"\\frac12", false, "<mfrac>" + mn("1") + mn("2") + "</mfrac>"},
      {"x^", false, "none"},
      {"\\frac{a}", false, "none"},
      // Builders.
      {"\\left( x \\right)", false, row(pre("(") + mi("x") + post(")"))},
      {"\\left( a b \\right)", false, row(pre("(") + mi("a") + mi("b") + post(")"))},
      {"\\left. x \\right|", false, row(mi("x") + post("|"))},
      {"\\left( x \\middle| y \\right)", false, row(pre("(") + mi("x") + mo("|") + mi("y") + post(")"))},
      {"\\binom{n}{k}", false, row(pre("(") + "<mfrac linethickness=\"0\">" + mi("n") + mi("k") + "</mfrac>" + post(")"))},
      {"{n \\brace k}", false, row(pre("{") + "<mfrac linethickness=\"0\">" + mi("n") + mi("k") + "</mfrac>" + post("}"))},
      {"{n \\brack k}", false, row(pre("[") + "<mfrac linethickness=\"0\">" + mi("n") + mi("k") + "</mfrac>" + post("]"))},
      {"\\underbrace{a+b}_{n}", false, "<munder><munder>" + row(mi("a") + mo("+") + mi("b")) + "<mo accent=\"true\">\u23DF</mo></munder>" + mi("n") + "</munder>"},
      {"\\overbrace{x}^{k}_{j}", false, "<msub><mover><mover>" + mi("x") + "<mo accent=\"true\">\u23DE</mo></mover>" + mi("k") + "</mover>" + mi("j") + "</msub>"},
      {"\\underbrace{x}", false, "<munder>" + mi("x") + "<mo accent=\"true\">\u23DF</mo></munder>"},
      {"\\underbrace{x}^{a}", false, "<msup><munder>" + mi("x") + "<mo accent=\"true\">\u23DF</mo></munder>" + mi("a") + "</msup>"},
      {"\\big(", false, "<mo minsize=\"120%\" maxsize=\"120%\" stretchy=\"true\" form=\"prefix\">(</mo>"},
      {"\\big|", false, "<mo minsize=\"120%\" maxsize=\"120%\" stretchy=\"true\" form=\"postfix\">|</mo>"},
      {"\\Big\\{", false, "<mo minsize=\"180%\" maxsize=\"180%\" stretchy=\"true\" form=\"prefix\">{</mo>"},
      {"\\bigg/", false, "<mo minsize=\"240%\" maxsize=\"240%\" stretchy=\"true\">/</mo>"},
      {"\\Bigg\\vert", false, "<mo minsize=\"300%\" maxsize=\"300%\" stretchy=\"true\">|</mo>"},
      {"\\not=", false, mo("\u2260")},
      {"\\not\\in", false, mo("\u2209")},
      {"\\not\\to", false, mo("\u2192\u0338")},
      {"\\not x", false, mi("x\u0338")},
      {"\\not 1", false, mn("1\u0338")},
      {"\\not+", false, mi("+")},
      {"\\not{x}", false, "<mover accent=\"true\">" + mi("x") + "<mo accent=\"true\">\u0338</mo></mover>"},
      {"a \\bmod b", false, row(mi("a") + row("<mspace width=\"0.222em\"></mspace><mrow><mi mathvariant=\"normal\">mod</mi><mo>\u2061</mo></mrow><mspace width=\"0.222em\"></mspace>") + mi("b"))},
      {"\\pmod{n}", false, row("<mspace width=\"0.222em\"></mspace>" + pre("(") + "<mrow><mi mathvariant=\"normal\">mod</mi><mo>\u2061</mo></mrow><mspace width=\"0.222em\"></mspace>" + mi("n") + post(")"))},
      {"\\pod{n}", false, row("<mspace width=\"0.222em\"></mspace>" + pre("(") + mi("n") + post(")"))},
      {"\\mod n", false, row(row("<mspace width=\"0.444em\"></mspace><mrow><mi mathvariant=\"normal\">mod</mi><mo>\u2061</mo></mrow><mspace width=\"0.222em\"></mspace>") + mi("n"))},
      {"\\overset{!}{=}", false, "<mover>" + mo("=") + mi("!") + "</mover>"},
      {"\\underset{a}{b}", false, "<munder>" + mi("b") + mi("a") + "</munder>"},
      {"\\xleftarrow{f}", false, "<mover>" + mo("\u2190") + mi("f") + "</mover>"},
      {"\\xrightarrow[g]{f}", false, "<munderover>" + mo("\u2192") + mi("g") + mi("f") + "</munderover>"},
      {"\\begin{array}{lc} a & b & c \\end{array}", false,
       "<mtable><mtr><mtd columnalign=\"left\" style=\"text-align: left\">" + mi("a") +
           "</mtd><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("b") +
           "</mtd><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("c") + "</mtd></mtr></mtable>"},
      {"\\begin{aligned} a \\end{aligned}", false,
       "<mtable><mtr><mtd columnalign=\"right\" style=\"text-align: right\">" + mi("a") + "</mtd></mtr></mtable>"},
      {"\\begin{aligned} a &= b \\end{aligned}", false,
       "<mtable><mtr><mtd columnalign=\"right\" style=\"text-align: right; padding-right: 0\">" + mi("a") +
           "</mtd><mtd columnalign=\"left\" style=\"text-align: left; padding-left: 0\">" + mo("=") + mi("b") + "</mtd></mtr></mtable>"},
      {"\\begin{cases} a & b \\end{cases}", false,
       row(pre("{") + "<mtable><mtr><mtd columnalign=\"left\" style=\"text-align: left\">" + mi("a") +
           "</mtd><mtd columnalign=\"left\" style=\"text-align: left\">" + mi("b") + "</mtd></mtr></mtable>")},
      {"\\substack{a \\\\ b}", false,
       "<mtable><mtr><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("a") +
           "</mtd></mtr><mtr><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("b") + "</mtd></mtr></mtable>"},
      {"\\substack{ \\\\ b}", false,
       "<mtable><mtr><mtd columnalign=\"center\" style=\"text-align: center\"><mrow></mrow>"
       "</mtd></mtr><mtr><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("b") + "</mtd></mtr></mtable>"},
      {"\\begin{eqnarray} a & b & c & d \\end{eqnarray}", false,
       "<mtable><mtr><mtd columnalign=\"right\" style=\"text-align: right\">" + mi("a") +
           "</mtd><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("b") +
           "</mtd><mtd columnalign=\"left\" style=\"text-align: left\">" + mi("c") +
           "</mtd><mtd columnalign=\"right\" style=\"text-align: right\">" + mi("d") + "</mtd></mtr></mtable>"},
      {"\\begin{flalign} a & b \\end{flalign}", false,
       "<mtable><mtr><mtd columnalign=\"left\" style=\"text-align: left\">" + mi("a") +
           "</mtd><mtd columnalign=\"right\" style=\"text-align: right\">" + mi("b") + "</mtd></mtr></mtable>"},
      {"\\begin{vmatrix} 1 \\end{vmatrix}", false,
       row(pre("|") + "<mtable><mtr><mtd columnalign=\"center\" style=\"text-align: center\">" + mn("1") + "</mtd></mtr></mtable>" + post("|"))},
      {"\\begin{Vmatrix} \\end{Vmatrix}", false,
       row(pre("\u2016") + "<mtable><mtr><mtd columnalign=\"center\" style=\"text-align: center\"></mtd></mtr></mtable>" + post("\u2016"))},
      {"\\begin{matrix} a \\end{matrix}", false,
       "<mtable><mtr><mtd columnalign=\"center\" style=\"text-align: center\">" + mi("a") + "</mtd></mtr></mtable>"},
  };
}

// Checks the exact text, which the xmllint test cannot do: that one accepts whatever is valid,
// even if it says the wrong thing.
TEST(MathMathml, Table) {
  for (const Case& c : cases()) {
    auto out = to_mathml(c.tex, c.display);
    // Only a refused formula goes without the wrapper. The empty formula has an empty body and
    // still gives a math element.
    std::string want = c.body == "none" ? "none" : wrap(c.display, c.body);
    EXPECT_EQ(out ? *out : std::string("none"), want) << "formula: " << c.tex;
  }
}

// Finds the DTD through the package database and returns an empty string when there is no dpkg, no
// such package or no pipe. The caller takes empty as leave to check well-formedness only, so none
// of these cases is an error.
std::string mathml_dtd() {
  // The doubled backslash reaches grep as one, so the dot is literal, and head keeps a single line
  // if several paths match.
  FILE* p = popen("dpkg -L w3c-sgml-lib 2>/dev/null | grep -E '/mathml3\\.dtd$' | head -1", "r");
  if (!p) return {};
  char buf[512] = {};
  // fgets returns null when the pipeline prints nothing, which leaves the path empty. It keeps the
  // newline of the line it reads, and that has to go before the path is put between single quotes
  // in a command.
  std::string path = fgets(buf, sizeof buf, p) ? buf : "";
  pclose(p);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// Every output is well-formed XML, and valid against the MathML 3 DTD when it is installed.
TEST(MathMathml, OutputsValidate) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint not installed";
  std::string dtd = mathml_dtd();
  // The process id keeps apart test processes that run at the same time, since each one deletes
  // its directory at the end.
  auto dir = std::filesystem::temp_directory_path() / ("zurezor_mathml_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The exit status is the whole result, so noout drops the printed document. The outputs carry no
  // DOCTYPE of their own, so the DTD has to be named on the command line.
  std::string check = "xmllint --noout " + (dtd.empty() ? std::string() : "--dtdvalid '" + dtd + "' ");
  std::vector<std::pair<std::string, std::string>> files;  // file, formula
  for (const Case& c : cases()) {
    auto out = to_mathml(c.tex, c.display);
    if (!out) continue;
    // Numbered by files kept, not by row, so the names run f0.xml, f1.xml without a gap where a
    // refused row was passed over.
    auto file = dir / ("f" + std::to_string(files.size()) + ".xml");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint opens it.
    std::ofstream(file) << *out;
    files.emplace_back(file.string(), c.tex);
  }
  // One run over all files saves a process per formula. Its status tells that something failed but
  // not what, so only then is each file run again alone to name its formula.
  std::string all = check;
  for (const auto& [file, tex] : files) all += "'" + file + "' ";
  if (std::system((all + ">/dev/null 2>&1").c_str()) != 0) {
    for (const auto& [file, tex] : files) {
      EXPECT_EQ(std::system((check + "'" + file + "' >/dev/null 2>&1").c_str()), 0) << tex;
    }
  }
  // Has to come before the skip below, which returns from the test.
  std::filesystem::remove_all(dir);
  // Skipping after the work is done reports the weaker check; a failure recorded above still makes
  // the test fail.
  if (dtd.empty()) GTEST_SKIP() << "w3c-sgml-lib not installed: checked well-formedness only";
}

// Long script chains nest one element per script; rendering and dropping them stays flat.
TEST(MathMathml, Hostile) {
  // The chain is x followed by 50000 copies of _1^2, so 200001 characters and 100000 scripts. As
  // the x_a_b row shows, a repeated script nests, so code that recursed once per script would go
  // as deep as the chain is long and could exhaust the stack.
  std::string chain = "x";
  for (int i = 0; i < 50000; ++i) chain += "_1^2";
  auto out = to_mathml(chain, true);
  ASSERT_TRUE(out);
  // A loose floor of about one byte per script: it catches output that is cut far short without
  // fixing the exact text.
  EXPECT_GT(out->size(), 100000u);
  // The braces balance and each x has its script, so the formula is well formed and is refused for
  // its depth. Unlike the long chain, 64 nested groups are too many; the test does not fix where
  // the limit lies.
  std::string deep;
  for (int i = 0; i < 64; ++i) deep += "{x^";
  deep += "y";
  for (int i = 0; i < 64; ++i) deep += "}";
  EXPECT_FALSE(to_mathml(deep, false));
  // All 20000 repeats sit inside one \left and \right pair, so the formula is wide, not deep, and
  // must be accepted. Each \big( is a lone delimiter that needs no partner and must not count as
  // an open group.
  std::string middles = "\\left(";
  for (int i = 0; i < 20000; ++i) middles += "a\\middle|\\big(";
  middles += "\\right)";
  EXPECT_TRUE(to_mathml(middles, false));
}

}  // namespace

}  // namespace test_math_mathml
