// TeX math to Typst math: TeX and display mode -> the equation text and label (or none).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "growth.hpp"
#include "writers/math/symbols/table.hpp"
#include "writers/math/typst/translator.hpp"
#include "writers/math/typst/typst.hpp"

namespace test_math_typst {

namespace {

using brenk_writers::math::to_typst_labeled;

// Checks the translation of TeX math to Typst math in four ways. A table pins the exact text and
// label of each formula, and a second test pins how single characters are written. The table's
// formulas then serve again, together with the symbol table and some extra constructs, as input
// for the real Typst compiler, which must accept them without a warning. The last test feeds
// deeply nested groups and scripts and judges how the running time grows.
struct Case {
  // Also printed as the failure message, so it identifies the row.
  const char* tex;
  // Changes the result for some formulas: \sum' gives sum^(') in display but sum' inline.
  bool display;
  // An empty string differs from "none": the empty formula translates successfully to empty text,
  // while \foo has no translation.
  const char* expected;  // the Typst text, or "none"
  // Holds the angle brackets too, as in "<eq:1>".
  const char* label;     // the label, or "" for none
};

// The compile test reuses these formulas in both modes, so a new row must also yield Typst that
// compiles without warnings inline and in display. Neighbouring rows mark the limits of a rule:
// x^{10} becomes x^10, but x^{a+b} needs parentheses and becomes x^(a + b); a one-column pmatrix
// becomes vec(1, 2), but one with two columns becomes mat with an explicit delimiter.
const Case kCases[] = {
    {"", false, "", ""},
    {"xy", false, "x y", ""},
    {"2x", false, "2 x", ""},
    {"f(x)", false, "f\\(x\\)", ""},
    {"a,b", false, "a\\,b", ""},
    {"x^{10}", false, "x^10", ""},
    {"x^{2.5}", false, "x^2.5", ""},
    {"x^{a+b}", false, "x^(a + b)", ""},
    {"x_1^2", false, "x_1^2", ""},
    {"x^+", false, "x^(+)", ""},
    {"e^{-x}", false, "e^(- x)", ""},
    {"x^{}", false, "x^()", ""},
    {"f'", false, "f'", ""},
    {"f^{\\prime}", false, "f'", ""},
    {"f'_1", false, "f'_1", ""},
    {"f''", false, "f''", ""},
    {"\\sum'", true, "sum^(')", ""},
    {"\\sum'", false, "sum'", ""},
    {"{}^2", false, "zws^2", ""},
    {"\\alpha\\beta", false, "alpha beta", ""},
    {"\\epsilon", false, "epsilon.alt", ""},
    {"\\upsilon \\upupsilon \\upphi", false, "upsilon upsilon phi.alt", ""},
    {"\\partial \\sum", false, "partial sum", ""},
    {"\\varepsilon", false, "epsilon", ""},
    {"\\label{eq:1} x = 1", true, "x = 1", "<eq:1>"},
    {"\\begin{aligned}a &= b \\label{top}\\end{aligned}", true, "a & = b", "<top>"},
    {"\\frac{a\\label{in}}{b}", true, "none", ""},
    {"\\bmod", false, "none", ""},
    {"a \\bmod b", false, "a med mod med b", ""},
    {"\\foo", false, "none", ""},
    {"a & b", false, "none", ""},
    {"\\frac{a}{b}", false, "a / b", ""},
    {"\\frac{a+1}{2}", false, "frac(a + 1, 2)", ""},
    {"\\tfrac{1}{2}", false, "1 / 2", ""},
    {"\\sqrt{x}", false, "sqrt(x)", ""},
    {"\\sqrt[3]{x}", false, "root(3, x)", ""},
    {"\\binom{n}{k}", false, "binom(n, k)", ""},
    {"{n \\brace k}", false, "{n / k}", ""},
    {"\\begin{pmatrix}1\\\\2\\end{pmatrix}", false, "vec(1, 2)", ""},
    {"\\begin{pmatrix}1&2\\end{pmatrix}", false, "mat(delim: \"(\", 1, 2)", ""},
    {"\\begin{bmatrix}a&b\\\\c&d\\end{bmatrix}", false, "mat(delim: \"[\", a, b; c, d)", ""},
    {"\\begin{bmatrix}&b\\end{bmatrix}", false, "mat(delim: \"[\", #none, b)", ""},
    {"\\begin{cases}a&x>0\\\\b&x\\le0\\end{cases}", false,
     "cases(delim: \"{\", a & x > 0, b & x lt.eq 0)", ""},
    {"\\left(\\begin{matrix}a&b\\end{matrix}\\right)", false, "mat(delim: \"(\", a, b)", ""},
    {"\\left( x \\right)", false, "(x)", ""},
    {"\\left[ x \\right)", false, "lr([x))", ""},
    {"\\left. x \\right|", false, "x\\|", ""},
    {"\\left| x \\right|", false, "lr(|x|)", ""},
    {"\\left\\Vert x \\right\\Vert", false, "lr(bar.v.double x bar.v.double)", ""},
    {"\\left( a \\middle( b \\right)", false, "lr((a mid(paren.l) b))", ""},
    {"\\left( a \\middle| b \\right)", false, "(a mid(bar.v) b)", ""},
    {"\\overbrace{x}^{n}", false, "overbrace(x, n)", ""},
    {"\\overbrace{x}_{n}", false, "overbrace(x)_n", ""},
    {"\\overset{!}{=}", false, "=^(!)", ""},
    {"\\underset{x}{\\min}", false, "min_x", ""},
    {"\\not\\in", false, "in.not", ""},
    {"\\not=", false, "eq.not", ""},
    {"\\not a", false, "\"a\u0338\"", ""},
    {"\\not\\cap", false, "none", ""},
    {"\\mathbf{x}", false, "upright(bold(x))", ""},
    {"\\boldsymbol{x}", false, "bold(x)", ""},
    {"\\mathop{sin}", false, "sin", ""},
    {"\\mathop{foo}", false, "\"foo\"", ""},
    {"\\mathscr{L}", false, "cal(L)", ""},
    {"\\hat{x}", false, "hat(x)", ""},
    {"\\hat{xy}", false, "accent(x y, \u0302)", ""},
    {"\\dddot{x}", false, "accent(x, \u20DB)", ""},
    {"\\overline{a+b}", false, "overline(a + b)", ""},
    {"\\text{if $x$}", false, "upright(\"if \") x", ""},
    {"\\operatorname{sn}", false, "\"sn\"", ""},
    {"\\operatorname{sin}", false, "sin", ""},
    {"\\xrightarrow[a]{f}", false, "arrow.r_a^f", ""},
    {"\\xrightarrow{}", false, "arrow.r^()", ""},
    {"\\le \\ne \\infty", false, "lt.eq eq.not oo", ""},
    {"\u2264", false, "lt.eq", ""},
    {"\\mathbb{R}", false, "bb(R)", ""},
    // Spaces with the widths TeX gives them.
    {"a\\;b", false, "a thick b", ""},
    {"a\\!b", false, "a #h(-1em/6) b", ""},
    {"a\\enspace b", false, "a #h(0.5em) b", ""},
    {"a\\,b", false, "a thin b", ""},
    // Typst takes a single character as matrix delimiter.
    {"\\begin{vmatrix}a&b\\end{vmatrix}", false, "mat(delim: \"|\", a, b)", ""},
    {"\\begin{Vmatrix}a&b\\end{Vmatrix}", false, "mat(delim: \"\u2016\", a, b)", ""},
    // Characters that would open a string, end the equation, start raw text or a reference.
    {"a\"b", false, "none", ""},
    {"\\text{a\"b}", false, "upright(\"a\\\"b\")", ""},
    {"x`y", false, "none", ""},
    {"x@y", false, "x \\@ y", ""},
};

TEST(MathTypst, Cases) {
  for (const auto& c : kCases) {
    auto r = to_typst_labeled(c.tex, c.display);
    // An empty result is turned into the word the table uses for a refused formula, so refusals
    // are compared like any other row.
    std::string got = r ? r->first : "none";
    // The condition groups as (r && r->second), so neither optional is dereferenced while empty. A
    // refused formula and one without a label both give "".
    std::string label = r && r->second ? *r->second : "";
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every row that differs.
    EXPECT_EQ(got, c.expected) << c.tex;
    EXPECT_EQ(label, c.label) << c.tex;
  }
}

// Calls char_str directly because formulas holding a bare quote or backtick are refused as a whole
// in the table above, which therefore cannot show how those characters are written.
TEST(MathTypst, CharactersThatWouldLeaveTheEquation) {
  using brenk_writers::math::typst::render::char_str;
  // The expected text is two characters, a backslash and the quote.
  EXPECT_EQ(char_str(U'"'), "\\\"");
  EXPECT_EQ(char_str(U'$'), "\\$");
  EXPECT_EQ(char_str(U'`'), "\\`");
  EXPECT_EQ(char_str(U'@'), "\\@");
  // Not every special character gets a backslash: the tilde becomes a named space.
  EXPECT_EQ(char_str(U'~'), "med");
  EXPECT_EQ(char_str(U'\u2264'), "lt.eq");
  // This code point lies above U+FFFF, hence the eight-digit escape and the char32_t literal.
  EXPECT_EQ(char_str(U'\U0001D538'), "AA");
}

// Every translated case, every symbol command and every Greek letter, compiled by the Typst
// compiler from PyPI, inline and in display.
TEST(MathTypst, CompilesWithTypst) {
  // A missing python3 fails this command as well, so the test is skipped in that case too.
  if (std::system("python3 -c 'import typst' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "typst (PyPI) not installed";
  }
  std::vector<std::string> formulas;
  for (const auto& c : kCases) formulas.push_back(c.tex);
  for (const auto& e : brenk_writers::math::symbols::table::entries()) {
    // The entries carry their names without the backslash.
    formulas.push_back("\\" + std::string(e.name));
  }
  // Variant forms stand beside the plain ones because their Typst names cross over: \epsilon gives
  // epsilon.alt and \varepsilon gives epsilon.
  for (const char* g : {"alpha", "epsilon", "varepsilon", "vartheta", "varpi", "phi", "varphi",
                        "varrho", "varsigma", "upsilon", "upupsilon", "upphi", "Omega",
                        "Omicron", "upomega"}) {
    formulas.push_back(std::string("\\") + g);
  }
  // These are only compiled, never compared with an expected text. Translation succeeds or fails
  // for a whole string, so a construct that is refused takes its neighbours in the same string out
  // of the compile.
  for (const char* f : {"\\mathbf{x} \\mathit{y} \\mathsf{z} \\mathtt{w} \\mathfrak{g}",
                        "\\boxed{x} \\phantom{y} \\cancel{a} \\xcancel{b} \\bcancel{c}",
                        "\\overparen{ab} \\underparen{cd} \\mathbfcal{L} \\mathsfit{q}",
                        "\\tilde{x} \\bar{y} \\vec{v} \\dot{a} \\ddot{b} \\check{c} \\breve{d}",
                        "\\acute{e} \\grave{f} \\mathring{g} \\underrightarrow{ab} \\ddddot{x}",
                        "\\textbf{b} \\textit{i} \\texttt{t} \\textsf{s} \\text{}",
                        "\\big( x \\Big] \\bigg| \\Bigg\\{", "a \\pmod{n} b \\pod{m} c \\mod d",
                        "\\left\\langle x \\right\\rangle \\left\\lfloor y \\right\\rceil",
                        "\\left\\{ a \\middle\\| b \\right.", "\\underbrace{x}_{n} \\stackrel{a}{b}",
                        "\\begin{Bmatrix}a\\\\b\\end{Bmatrix} \\begin{matrix}a&b\\\\c&d\\end{matrix}",
                        "\\begin{cases}a\\\\b\\end{cases}", "\\left\\| \\begin{matrix}a\\end{matrix} \\right\\|",
                        "\\not\\subset \\not\\alpha \\not< \\not( \\not\\mathbb", "\\binom{a}{b} {a \\brack b}"}) {
    formulas.push_back(f);
  }
  // The process id keeps test processes running at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("zurezor_typst_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "math.typ";
  {
    // The enclosing block closes the stream, which flushes the file before the compiler reads it.
    std::ofstream out(path);
    for (const auto& f : formulas) {
      for (bool display : {false, true}) {
        auto r = to_typst_labeled(f, display);
        if (!r) continue;
        // In Typst, spaces just inside the dollar signs make the equation a display one: \sum' is
        // written as "$ sum^(') $" and as "$sum'$". Labels are left out of the file.
        out << (display ? "$ " : "$") << r->first << (display ? " $" : "$") << "\n\n";
      }
    }
  }
  // Warnings fail too: a deprecated Typst name warns on every use.
  std::string cmd =
      "python3 -c 'import sys, typst; w = typst.compile_with_warnings(sys.argv[1])[1]; "
      "print(*w, sep=\"\\n\"); sys.exit(1 if w else 0)' '" + path.string() + "'";
  // A compile error raises in Python and also gives a nonzero exit status, so errors and warnings
  // both fail here.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << path;
  std::filesystem::remove_all(dir);
}

TEST(MathTypst, DeepNestingStaysLinear) {
  auto braces = [](std::size_t n) { return std::string(n, '{') + "x" + std::string(n, '}'); };
  // The innermost script stays empty: n = 2 gives x^{x^{}}.
  auto scripts = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "x^{";
    return s + std::string(n, '}');
  };
  (void)to_typst_labeled(braces(5000), true);
  (void)to_typst_labeled(scripts(3000), false);
  // Integer division makes the starting depth 312 here and 187 for the scripts below.
  EXPECT_TRUE(growth::scales(braces, [](const std::string& tex) { (void)to_typst_labeled(tex, true); }, 5000 / 16));
  EXPECT_TRUE(growth::scales(scripts, [](const std::string& tex) { (void)to_typst_labeled(tex, false); }, 3000 / 16));
}

}  // namespace

}  // namespace test_math_typst
