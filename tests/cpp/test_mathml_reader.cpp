// MathML to TeX: case tables over the XML tree (with "m:" prefixes where it matters), the TeX of
// every row read back by the TeX math parser, round trips through the MathML writer, and hostile
// inputs (deep nesting, long rows of fences, long texts, attribute runs) that must stay linear.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "growth.hpp"
#include "readers/mathml/mathml.hpp"
#include "readers/mathml/pieces.hpp"
#include "readers/xml/xml.hpp"
#include "writers/math/mathml/mathml.hpp"
#include "writers/math/parse/parse.hpp"

namespace test_mathml_reader {

namespace xml = brenk_readers::xml;
namespace mathml = brenk_readers::mathml;

namespace {

std::string tex_of(const std::string& body, std::size_t limit = 3072) {
  auto root = xml::parse("<math>" + body + "</math>", limit);
  EXPECT_TRUE(root.has_value());
  if (!root) return "<no tree>";
  return mathml::to_tex(*root);
}

struct Case {
  const char* mathml;
  const char* tex;
};

// Rows and tables of the driver: joining, fences, faces.
const std::vector<Case> kDriver = {
    {"<mi>x</mi><mo>=</mo><mn>2</mn>", "x = 2"},
    {"<mi>sin</mi><mi>x</mi>", "\\sin x"},
    {"<mi>x</mi><mi>y</mi>", "xy"},
    {"<mn>2</mn><mi>x</mi>", "2x"},
    {"<mo>(</mo><mi>x</mi><mo>)</mo>", "(x)"},
    {"<mo>(</mo><mfrac><mn>1</mn><mn>2</mn></mfrac><mo>)</mo>", "\\left( \\frac{1}{2} \\right)"},
    {"<mi>a</mi><mo>)</mo>", "\\left. a \\right)"},
    {"<mo>(</mo><mi>a</mi>", "\\left( a \\right."},
    {"<mo>|</mo><mi>x</mi><mo>|</mo>", "|x|"},
    {"<mi>a</mi><mo>|</mo><mi>b</mi>", "\\left. a \\middle| b \\right."},
    {"<mo>|</mo><mi>a</mi><mo>|</mo><mo>+</mo><mo>|</mo><mi>b</mi><mo>|</mo>",
     "\\left| a \\middle| + \\middle| b \\right|"},
    {"<mo>[</mo><mi>x</mi><mo>]</mo>", "\\lbrack x\\rbrack"},
    {"<mo>[</mo><mi>a</mi><mo>,</mo><mi>b</mi><mo>)</mo>", "\\lbrack a,b)"},
    {"<mo>{</mo><mi>x</mi><mo>}</mo>", "\\left\\{ x \\right\\}"},
    {"<mi>a</mi><mo>\xE2\x86\x92</mo><mi>b</mi>", "\\left. a\\rightarrow b \\right."},
    {"<mo>(</mo>", "("},
    {"<mi mathvariant='bold'>x</mi>", "\\mathbf{x}"},
    {"<mi m:mathvariant='bold'>x</mi>", "\\mathbf{x}"},
    {"<mstyle mathvariant='bold'><mi>x</mi><mi>\xF0\x9D\x90\xB2</mi></mstyle>", "\\mathbf{xy}"},
    {"<mrow mathvariant='bold'><mi>x</mi><mi>y</mi></mrow>", "\\mathbf{x}\\mathbf{y}"},
    {"<mtext>if x</mtext>", "\\text{if x}"},
    {"<mtext mathvariant='bold-italic'>if x</mtext>", "\\textit{\\textbf{if x}}"},
    {"<mspace width='mediummathspace'/>", "\\ "},
    {"<mmultiscripts><mi>X</mi><mi>a</mi><mi>b</mi></mmultiscripts>", "{}X_{a}^{b}"},
    {"<mi>a</mi><mrow/><mi>b</mi>", "a{}b"},
    {"x<mi>y</mi>", "y"},
    {"<m:mi>x</m:mi><m:mo>+</m:mo><m:mn>1</m:mn>", "x + 1"},
    {"", ""},
    {"<mrow/>", ""},
};

// Token elements and characters.
const std::vector<Case> kTokens = {
    {"<mi>ab</mi><mi>c</mi>", "{ab}c"},
    {"<mi>ab</mi>", "ab"},
    {"<mi mathvariant='bold'>sin</mi>", "\\mathbf{\\sin}"},
    {"<mi>\xCE\xB1</mi>", "\\alpha"},
    {"<mi>\xCE\xB1\xCE\xB2</mi>", "\\alpha\\beta"},
    {"<mi>\xCE\xB1x</mi>", "\\alpha x"},
    {"<mi>\xF0\x9D\x90\xB1</mi>", "\\mathbf{x}"},
    {"<mi>a</mi><mi>\xF0\x9D\x90\xB1</mi>", "a{\\mathbf{x}}"},
    {"<mstyle mathvariant='bold'><mi>\xF0\x9D\x90\xB1</mi></mstyle>", "\\mathbf{x}"},
    {"<mn mathvariant='bold'>3.14</mn>", "3.14"},
    {"<mi>a</mi><mo>+</mo><mi>b</mi>", "a + b"},
    {"<mi>a</mi><mo>\xE2\x88\x92</mo><mi>b</mi>", "a - b"},
    {"<mo>\xE2\x88\x91</mo>", "\\sum"},
    {"<mo>lim</mo>", "\\lim"},
    {"<mo>argmax</mo>", "\\operatorname{argmax}"},
    {"<mo>&amp;&amp;</mo>", "\\&\\&"},
    {"<mo>...</mo>", "..."},
    {"<mi>a</mi><mo>\xE2\x81\xA2</mo><mi>b</mi>", "ab"},
    {"<mo>\xE2\x80\x89</mo><mi>x</mi>", "\\, x"},
    {"<mtext>a_b &amp; c</mtext>", "\\text{a\\_b \\& c}"},
    {"<mtext>  </mtext>", ""},
    {"<mtext>\\n</mtext>", "\\text{\\textbackslash n}"},
    {"<mtext>^~</mtext>", "\\text{\\textasciicircum\\textasciitilde}"},
    {"<ms>x</ms>", "\\text{\xE2\x80\x9Cx\xE2\x80\x9D}"},
    {"<ms lquote=\"'\" rquote=\"'\">x</ms>", "\\text{'x'}"},
    {"<mo> ( </mo>", "("},
    {"<mo>\xC2\xA0(\xC2\xA0</mo>", "\\operatorname{~(~}"},
    {"<mo></mo>", "\\operatorname{}"},
    {"<mi>\xE2\x84\x9D</mi><mi>x</mi>", "{\\mathbb{R}}x"},
};

// Layout schemata.
const std::vector<Case> kLayout = {
    {"<msup><mi>x</mi><mn>2</mn></msup>", "x^{2}"},
    {"<msup><msub><mi>x</mi><mn>1</mn></msub><mn>2</mn></msup>", "{x_{1}}^{2}"},
    {"<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup>", "x_{i}^{2}"},
    {"<mfrac linethickness='0'><mn>1</mn><mn>2</mn></mfrac>", "\\frac{1}{2}"},
    {"<mfrac><mi>a</mi></mfrac>", "\\frac{a}{}"},
    {"<mroot><mi>x</mi><mn>3</mn></mroot>", "\\sqrt[3]{x}"},
    {"<mroot><mi>x</mi></mroot>", "\\sqrt[]{x}"},
    {"<msqrt><mi>x</mi></msqrt>", "\\sqrt{x}"},
    {"<munder><mo>\xE2\x88\x91</mo><mi>i</mi></munder>", "\\sum\\limits_{i}"},
    {"<munder><mi>x</mi><mo>_</mo></munder>", "\\underset{\\_}{x}"},
    {"<mover><mi>x</mi><mo>^</mo></mover>", "\\hat{x}"},
    {"<mover><mi>x</mi><mo>\xCC\xBF</mo></mover>", "\\overline{\\overline{x}}"},
    {"<mover><mi>x</mi><mo>\xE2\x86\x92</mo></mover>", "\\overset{\\rightarrow}{x}"},
    {"<mover><mi>lim</mi><mi>n</mi></mover>", "\\lim\\limits^{n}"},
    {"<munderover><mo>\xE2\x88\x91</mo><mi>i</mi><mi>n</mi></munderover>", "\\sum\\limits_{i}^{n}"},
    {"<munderover><mo>\xE2\x88\x91</mo><mi>i</mi><mrow><mo>^</mo></mrow></munderover>", "\\hat{\\sum\\limits_{i}}"},
    {"<munderover><mi>x</mi><mi>a</mi><mi>b</mi></munderover>", "\\underset{a}{\\overset{b}{x}}"},
    {"<mmultiscripts><mi>X</mi><mi>a</mi><mi>b</mi><mprescripts/><mi>c</mi><mi>d</mi></mmultiscripts>",
     "{}_{c}^{d}X_{a}^{b}"},
    {"<mmultiscripts><mi>X</mi><none/><mi>b</mi></mmultiscripts>", "{}X_{}^{b}"},
    {"<mfenced separators=';,'><mi>a</mi><mi>b</mi><mi>c</mi></mfenced>", "\\left( {a;b,c} \\right)"},
    {"<mfenced><mi>a</mi><mi>b</mi></mfenced>", "\\left( {a,b} \\right)"},
    {"<mfenced><mi>x</mi></mfenced>", "(x)"},
    {"<mfenced open='' close=''><mi>x</mi></mfenced>", "x"},
    {"<mfenced/>", "\\left( {} \\right)"},
    {"<msup><mi>x</mi><mfenced><mi>a</mi><mi>b</mi></mfenced></msup>", "x^{({a,b})}"},
    {"<mfenced open='[' close=']'><mtable><mtr><mtd><mn>1</mn></mtd></mtr></mtable></mfenced>",
     "\\begin{bmatrix}\n1\n\\end{bmatrix}"},
    {"<mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr><mtr><mtd><mi>c</mi></mtd></mtr></mtable>",
     "\\begin{matrix}\na & b \\\\\nc & \n\\end{matrix}"},
    {"<mtable/>", "\\begin{matrix}\n\n\\end{matrix}"},
    {"<mo>(</mo><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>2</mn></mtd></mtr></mtable><mo>)</mo>",
     "\\begin{pmatrix}\n1 & 2\n\\end{pmatrix}"},
    {"<mo>|</mo><mtable><mtr><mtd><mn>1</mn></mtd></mtr></mtable><mo>\xE2\x80\x96</mo>",
     "\\left| \\begin{matrix}\n1\n\\end{matrix} \\right\\|"},
    {"<menclose notation='updiagonalstrike downdiagonalstrike'><mi>x</mi></menclose>", "\\xcancel{x}"},
    {"<menclose notation='downdiagonalstrike'><mi>x</mi></menclose>", "\\bcancel{x}"},
    {"<menclose notation='updiagonalstrike'><mi>x</mi></menclose>", "\\cancel{x}"},
    {"<menclose notation='box'><mi>x</mi></menclose>", "\\boxed{x}"},
    {"<menclose notation='circle'><mi>x</mi></menclose>", "x"},
    {"<mspace width='0.5em'/>", "\\mspace{9mu}"},
    {"<mspace width='0.1667em'/>", "\\,"},
    {"<mspace width='2em'/>", "\\qquad"},
    {"<mspace width='5px'/>", ""},
    {"<mspace width='+1em'/>", ""},
    {"<mspace width='-0.5em'/>", "\\mspace{-9mu}"},
    {"<mspace width='negativethinmathspace'/>", "\\!"},
    {"<mspace width='1e400em'/>", ""},
    {"<mspace width='infem'/>", ""},
    {"<mspace width='thickmathspace'/><mi>x</mi>", "\\; x"},
    {"<mphantom><mi>x</mi></mphantom>", "\\phantom{x}"},
    {"<semantics><mi>x</mi><annotation encoding='application/x-tex'>y</annotation></semantics>", "x"},
    {"<semantics><annotation>y</annotation></semantics>", ""},
    {"<merror><mi>x</mi></merror>", "x"},
};

void check_table(const std::vector<Case>& table) {
  for (const Case& c : table) {
    std::string got = tex_of(c.mathml);
    EXPECT_EQ(got, c.tex) << c.mathml;
    // Every result reads back as TeX math; the TeX parser reads no text-mode command nested in
    // another ("\\textit{\\textbf{...}}"), which LaTeX itself accepts.
    if (std::string_view(c.tex).find("\\textit{\\text") != std::string_view::npos) continue;
    EXPECT_TRUE(brenk_writers::math::parse::parse(got).has_value()) << got;
  }
}

}  // namespace

TEST(MathmlReader, Driver) { check_table(kDriver); }
TEST(MathmlReader, Tokens) { check_table(kTokens); }
TEST(MathmlReader, Layout) { check_table(kLayout); }

TEST(MathmlReader, SpacingRule) {
  mathml::Tokens t;
  t.push("\\sin", 0);
  t.push("x", 0);
  EXPECT_EQ(t.out, "\\sin x");
  mathml::Tokens u;
  u.push("\\,", 0);
  u.push("x", 0);
  EXPECT_EQ(u.out, "\\, x");
  mathml::Tokens v;
  v.push("\\,", 1);
  v.push("x", 0);
  EXPECT_EQ(v.out, "\\,x");
  mathml::Tokens w;
  w.push("\\\\", 0);  // the control symbol "\\\\" is followed by a space
  w.push("x", 0);
  EXPECT_EQ(w.out, "\\\\ x");
  mathml::Tokens k;
  k.push("", 2);
  k.push("x", 0);
  EXPECT_EQ(k.out, " x");
  EXPECT_EQ(mathml::escape_text("\\\\n", {}), "\\textbackslash\\textbackslash n");
}

// TeX -> MathML (the MathML writer) -> TeX: the result reads back, and simple formulas come back
// unchanged.
TEST(MathmlReader, RoundTripThroughTheWriter) {
  const std::vector<std::pair<const char*, const char*>> exact = {
      {"x = 2", "x = 2"},
      {"x^{2}", "x^{2}"},
      {"\\frac{1}{2}", "\\frac{1}{2}"},
      {"\\sqrt{x}", "\\sqrt{x}"},
      {"a + b", "a + b"},
  };
  for (const auto& [in, want] : exact) {
    auto m = brenk_writers::math::mathml::to_mathml(in, false);
    ASSERT_TRUE(m.has_value()) << in;
    auto root = xml::parse(*m, 3072);
    ASSERT_TRUE(root.has_value()) << *m;
    EXPECT_EQ(mathml::to_tex(*root), want) << *m;
  }
  const char* formulas[] = {
      "\\sum_{i=1}^{n} i^{2}",  "\\int_{0}^{\\infty} e^{-x}\\,dx", "\\left( \\frac{a}{b} \\right)",
      "\\hat{x} + \\bar{y}",    "\\sqrt[3]{x + 1}",                  "\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}",
      "\\mathbf{x} \\cdot y",   "\\text{if } x \\leq 0",             "\\lim_{n \\to \\infty} a_{n}",
      "|x| + \\|y\\|",          "\\alpha\\beta\\gamma",              "f(x) = \\sin x",
  };
  for (const char* f : formulas) {
    auto m = brenk_writers::math::mathml::to_mathml(f, true);
    ASSERT_TRUE(m.has_value()) << f;
    auto root = xml::parse(*m, 3072);
    ASSERT_TRUE(root.has_value()) << *m;
    std::string back = mathml::to_tex(*root);
    EXPECT_FALSE(back.empty()) << f;
    EXPECT_TRUE(brenk_writers::math::parse::parse(back).has_value()) << f << " -> " << back;
  }
}

namespace {

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Hostile inputs: each gives the expected text in time linear in its size. The XML tree is given
// a nesting limit far above the depth, so the converter itself meets the full nesting.
TEST(MathmlReader, Pathological) {
  const std::size_t big = std::size_t{1} << 22;
  struct Hostile {
    const char* name;
    std::function<std::string(std::size_t)> make;
    std::size_t n;  // the size of the case; the growth is judged from n / 16 to n / 4 (and to n)
    double limit = growth::kTimeFactor;
    std::size_t judged = 0;  // judge the growth from this size instead of n / 16
  };
  // Elements that wrap what they hold (a root, fences, scripts under and over) copy its text at
  // each level, so their cost grows with the square of the depth. The readers that hand MathML
  // over cap the nesting of their XML (512 levels in HTML and DocBook, 3072 in office files).
  const double square = growth::kSquareTimeFactor;
  auto nest = [](const char* open, const char* close) {
    return [=](std::size_t n) { return repeat(open, n) + "<mi>x</mi>" + repeat(close, n); };
  };
  std::vector<Hostile> cases = {
      {"nested mrow", nest("<mrow>", "</mrow>"), 10000},
      {"nested mstyle", nest("<mstyle>", "</mstyle>"), 10000},
      {"nested msqrt", nest("<msqrt>", "</msqrt>"), 10000, square},
      // (its growth is judged at depths that stay on the thread's own stack, as for "nested mrow")
      {"nested mrow deeper", nest("<mrow>", "</mrow>"), 100000, growth::kTimeFactor, 10000 / 16},
      {"single child between fences", nest("<mrow><mo>(</mo><mrow>", "</mrow><mo>)</mo></mrow>"), 5000, square},
      {"opening fences", [](std::size_t n) { return repeat("<mo>(</mo>", n); }, 100000},
      {"closing fences", [](std::size_t n) { return repeat("<mo>)</mo>", n); }, 100000},
      {"bars", [](std::size_t n) { return repeat("<mo>|</mo><mi>x</mi>", n); }, 50000},
      {"balanced fences", nest("<mo>(</mo>", "<mo>)</mo>"), 50000},
      {"long mtext", [](std::size_t n) { return "<mtext>" + std::string(n, 'a') + "</mtext>"; }, 1000000},
      {"long mtext of escapes", [](std::size_t n) { return "<mtext>" + repeat("\\a", n) + "</mtext>"; }, 300000},
      {"many identifiers", [](std::size_t n) { return repeat("<mi>\xCE\xB1</mi><mi>x</mi>", n); }, 100000},
      {"many operators", [](std::size_t n) { return repeat("<mo>\\</mo><mi>ab</mi>", n); }, 100000},
      {"attribute run",
       [](std::size_t n) {
         std::string a;
         for (std::size_t i = 0; i < n; ++i) a += "a" + std::to_string(i) + "='x' ";
         return "<mi " + a + ">x</mi>";
       },
       100000},
      {"nested munderover", nest("<munderover>", "<mi>a</mi><mo>^</mo></munderover>"), 3000, square},
  };
  for (const Hostile& h : cases) {
    EXPECT_FALSE(tex_of(h.make(h.n), big).empty()) << h.name;
    EXPECT_TRUE(growth::scales(h.make, [&](const std::string& body) { tex_of(body, big); },
                               h.judged ? h.judged : h.n / 16, growth::kSizeFactor, h.limit))
        << h.name;
  }
  // The results themselves.
  EXPECT_EQ(tex_of(repeat("<mrow>", 10000) + "<mi>x</mi>" + repeat("</mrow>", 10000), big), "x");
  EXPECT_EQ(tex_of(repeat("<mstyle mathvariant='bold'>", 10000) + "<mi>x</mi>" + repeat("</mstyle>", 10000), big),
            "\\mathbf{x}");
  std::string sqrt = tex_of(repeat("<msqrt>", 10000) + "<mi>x</mi>" + repeat("</msqrt>", 10000), big);
  EXPECT_EQ(sqrt, repeat("\\sqrt{", 10000) + "x" + std::string(10000, '}'));
  std::string text = tex_of("<mtext>" + std::string(1000000, 'a') + "</mtext>", big);
  EXPECT_EQ(text.size(), 1000000u + 7u);
}

// HTML has no prefixes: MathML copied from the HTML tree matches names whole, so "m:mfrac" is not
// a fraction there, while the XML readers take any prefix.
TEST(MathmlReader, NamesMatchLocallyOrWhole) {
  auto tree = xml::parse("<math><m:mfrac m:x='1'><mn>1</mn><mn>2</mn></m:mfrac><mi mathvariant='bold'>y</mi></math>",
                         3072);
  ASSERT_TRUE(tree);
  EXPECT_EQ(mathml::to_tex(*tree), "\\frac{1}{2}\\mathbf{y}");
  EXPECT_EQ(mathml::to_tex(*tree, mathml::Names::Qualified), "{12}\\mathbf{y}");
}

}  // namespace test_mathml_reader
