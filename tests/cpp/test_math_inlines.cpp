// TeX math as document inlines: TeX -> inlines (or none), and the glyph styling leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math_dump.hpp"
#include "writers/math/inlines/inlines.hpp"
#include "writers/math/math.hpp"

namespace test_math_inlines {

namespace {

namespace mi = brenk_writers::math::inlines;
namespace ast = brenk_ast::ast;
using mi::InlineStyle;
using brenk_writers::math::symbols::Alphabet;
using brenk_writers::math::symbols::Class;

// An empty string and "none" are different results: the first is a formula that converts to zero
// inlines, the second one that is refused.
struct Case {
  const char* tex;
  std::string inlines;  // "none" when the formula gives nothing
};

// Compares dumps as text, so order, nesting and the split between neighbouring strings all count.
// Every row reports the same source line, so the message has to name the formula.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(math_dump::opt_inlines(brenk_writers::math::to_inlines(c.tex)), c.inlines) << "formula: " << c.tex;
  }
}

// These spaces look alike in an editor, so rows use the names: x+y must give one string of B,
// plus, B between its letters.
const std::string B = "\u2005";   // around binary operators
const std::string R = "\u2004";   // around relations
const std::string T = "\u2006";   // after punctuation and operator names
const std::string NB = "\u00A0";
std::string q(const std::string& s) { return "\"" + s + "\""; }

// Spacing depends on neighbours. A binary sign with nothing before it (-x) or after it (a+) loses
// both spaces; a relation keeps them at the start (=a) but not at the end (a=). In a++b the first
// plus is binary and the second is tight. Strings that meet are joined, except after \setminus,
// whose closing space stays separate.
TEST(MathInlines, Spacing) {
  run({
      {"x+y", "Emph[\"x\"] " + q(B + "+" + B) + " Emph[\"y\"]"},
      {"-x", q("\u2212") + " Emph[\"x\"]"},
      {"a+", "Emph[\"a\"] \"+\""},
      {"a=b", "Emph[\"a\"] " + q(R + "=" + R) + " Emph[\"b\"]"},
      {"=a", q(R + "=" + R) + " Emph[\"a\"]"},
      {"a=", "Emph[\"a\"] \"=\""},
      {"a=\\quad b", "Emph[\"a\"] " + q("=\u200A\u2001") + " Emph[\"b\"]"},
      {"a,b", "Emph[\"a\"] " + q("," + T) + " Emph[\"b\"]"},
      {"a,,b", "Emph[\"a\"] \",,\" Emph[\"b\"]"},
      {"(,b)", q("(,") + " Emph[\"b\"] \")\""},
      {"a,\\quad b", "Emph[\"a\"] " + q(",\u200A\u2001") + " Emph[\"b\"]"},
      {"a++b", "Emph[\"a\"] " + q(B + "+" + B + "+") + " Emph[\"b\"]"},
      {"a+=b", "Emph[\"a\"] " + q("+" + R + "=" + R) + " Emph[\"b\"]"},
      {"a+)", "Emph[\"a\"] \"+)\""},
      {"a+,b", "Emph[\"a\"] " + q("+," + T) + " Emph[\"b\"]"},
      {"a\\sum+b", "Emph[\"a\"] " + q("\u2211+") + " Emph[\"b\"]"},
      {"\\sum_i+x", q("\u2211") + " Sub[Emph[\"i\"]] " + q(B + "+" + B) + " Emph[\"x\"]"},
      {"a\\setminus b", "Emph[\"a\"] " + q(B + "\\") + " " + q(B) + " Emph[\"b\"]"},
      {"a \\bmod b", "Emph[\"a\"] " + q(NB + "mod" + T + NB) + " Emph[\"b\"]"},
      {"x^2+\\alpha \\leq y", "Emph[\"x\"] Sup[\"2\"] " + q(B + "+" + B) + " Emph[\"\u03B1\"] " + q(R + "\u2264" + R) + " Emph[\"y\"]"},
  });
}

// An operator name is followed by T unless it carries a script or stands inside one. A sum or \lim
// with both limits is refused, and so is \limits, while \nolimits and \int turn the same scripts
// into Sub and Sup. Five primes become a quadruple prime and a single one; with no base, the
// quadruple prime takes the place of the base.
TEST(MathInlines, OperatorsAndLimits) {
  run({
      {"\\sin x", q("sin" + T) + " Emph[\"x\"]"},
      {"\\sin", q("sin" + T)},
      {"\\sin^2 x", "\"sin\" Sup[\"2\"] Emph[\"x\"]"},
      {"x_{\\sin}", "Emph[\"x\"] Sub[\"sin\"]"},
      {"x_{\\operatorname{ab}}", "Emph[\"x\"] Sub[\"ab\"]"},
      {"\\operatorname{ab} x", q("ab" + T) + " Emph[\"x\"]"},
      {"\\sum_i x", q("\u2211") + " Sub[Emph[\"i\"]] Emph[\"x\"]"},
      {"\\sum_{i=1}^n x", "none"},
      {"\\lim_{n}^{m}", "none"},
      {"\\sum\\limits_i x", "none"},
      {"\\sum\\nolimits_i^n x", q("\u2211") + " Sub[Emph[\"i\"]] Sup[Emph[\"n\"]] Emph[\"x\"]"},
      {"\\int_0^1 f", q("\u222B") + " Sub[\"0\"] Sup[\"1\"] Emph[\"f\"]"},
      {"\\lim_{n} a", "\"lim\" Sub[Emph[\"n\"]] Emph[\"a\"]"},
      {"f'''''", "Emph[\"f\"] Sup[" + q("\u2057\u2032") + "]"},
      {"'''''", q("\u2057") + " Sup[" + q("\u2032") + "]"},
      {"x''", "Emph[\"x\"] Sup[" + q("\u2033") + "]"},
      {"x'_1^2_3", "Emph[\"x\"] Sub[\"1\"] Sup[" + q("\u2032") + "] Sub[\"3\"] Sup[\"2\"]"},
  });
}

// Letters set in Strong, Emph or Code stay one inline each, while mapped alphabets join, so
// \mathbb{R1} is a single string. An accent becomes a combining mark inside the letter's own
// inline: extra braces are seen through, but two letters, \infty or a base with a script is
// refused.
TEST(MathInlines, Styles) {
  run({
      {"\\mathbf{xy}", "Strong[\"x\"] Strong[\"y\"]"},
      {"\\mathbb{R1}", q("\u211D\U0001D7D9")},
      {"\\mathtt{ab}", "Code[a] Code[b]"},
      {"\\mathbfcal{a-b}", "Strong[\"\U0001D4EA\"] " + q(B + "\u2212" + B) + " Strong[\"\U0001D4EB\"]"},
      {"\\mathrm{\\hat{x}}", "Emph[\"x\u0302\"]"},
      {"\\hat{xy}", "none"},
      {"\\hat{\\infty}", "none"},
      {"\\ddot{x}", "none"},
      {"\\hat{\\alpha}", "Emph[\"\u03B1\u0302\"]"},
      {"\\hat{{{x}}}", "Emph[\"x\u0302\"]"},
      {"\\hat{x^2}", "none"},
      {"\\vec{\\ell}", "Emph[\"\u2113\u20D7\"]"},
      {"\\mathrm{d}x", "\"d\" Emph[\"x\"]"},
      {"\\mathit{2x}", "Emph[\"2\"] Emph[\"x\"]"},
      {"\\mathbfit{x}", "Strong[Emph[\"x\"]]"},
      {"\\mathcal{L}", q("\u2112")},
      {"\\mathfrak{g}", q("\U0001D524")},
      {"\\mathbb{\\Gamma}", q("\u213E")},
      {"\\mathbf{\\alpha}", "Strong[\"\u03B1\"]"},
      {"\\mathtt{\\sin}", "Code[sin] " + q(T)},
      {"\\mathbb{\\sin}", q("\U0001D564\U0001D55A\U0001D55F" + T)},
      {"\\mathbf{x^2}", "Strong[\"x\"] Sup[Strong[\"2\"]]"},
      {"\\boxed{x}", "none"},
      {"\\phantom{x}", "none"},
      {"a\\mathrel{x}b", "Emph[\"a\"] " + q(R + "x" + R) + " Emph[\"b\"]"},
      {"a\\mathbin{\\star}b", "Emph[\"a\"] " + q(B + "\u22C6" + B) + " Emph[\"b\"]"},
      {"\\mathop{T}_i x", "\"T\" Sub[Emph[\"i\"]] Emph[\"x\"]"},
      {"\\mathop{ab}_i^j x", "none"},
      {"\\mathord{\\frac12}", "none"},
  });
}

// \not gives a ready-made character for \in (U+2209) and adds U+0338 after the arrow for \to;
// before +, \mid or a brace group the formula is refused. The empty delimiter \left. leaves no
// trace, and := is spaced as one relation.
TEST(MathInlines, TextNegationDelimiters) {
  run({
      {"\\text{if } x", q("if ") + " Emph[\"x\"]"},
      {"\\textbf{a}", "Strong[\"a\"]"},
      {"\\textit{a}", "Emph[\"a\"]"},
      {"\\texttt{a}", "Code[a]"},
      {"\\text{a\\,b}", q("a" + T + "b")},
      {"\\text{if $x>0$}", q("if ") + " Emph[\"x\"] " + q(R + ">" + R + "0")},
      {"\\not\\in", q("\u2209")},
      {"\\not\\to", q("\u2192\u0338")},
      {"\\not x", "Emph[\"x\u0338\"]"},
      {"\\not 1", q("1\u0338")},
      {"\\not\\mid", "none"},
      {"\\not+", "none"},
      {"\\not{a}", "none"},
      {"\\left( x \\right)", "\"(\" Emph[\"x\"] \")\""},
      {"\\left. x \\right|", "Emph[\"x\"] \"|\""},
      {"\\left\\langle x \\middle| y \\right\\rangle", q("\u27E8") + " Emph[\"x\"] \"|\" Emph[\"y\"] " + q("\u27E9")},
      {"\\lVert x \\rVert", q("\u2016") + " Emph[\"x\"] " + q("\u2016")},
      {"\\big( x \\big)", "\"(\" Emph[\"x\"] \")\""},
      {"\\pmod{n}", q(NB + "(mod" + T + NB) + " Emph[\"n\"] \")\""},
      {"a \\mod b", "Emph[\"a\"] " + q("\u2000mod" + T + NB) + " Emph[\"b\"]"},
      {"a:=b", "Emph[\"a\"] " + q(R + ":=" + R) + " Emph[\"b\"]"},
      {"x \\label{a}", "Emph[\"x\"]"},
  });
}

// One refused part makes the whole formula none, as in a#, rather than being dropped. The rows
// that do convert mark the border: an escaped # or % is plain text, and a control space is
// accepted at the start but not at the end.
TEST(MathInlines, Refusals) {
  run({
      {"", ""},
      {"x\\ ", "none"},
      {"\\ x", q(NB) + " Emph[\"x\"]"},
      {"\\bmod", "none"},
      {"\\frac12", "none"},
      {"\\sqrt2", "none"},
      {"&", "none"},
      {"a#", "none"},
      {"50%", "none"},
      {"a\\#", "Emph[\"a\"] \"#\""},
      {"50\\%", "\"50%\""},
      {"\\foo", "none"},
      {"\\begin{matrix} a \\end{matrix}", "none"},
      {"\\binom{n}{k}", "none"},
      {"\\overbrace{x}", "none"},
      {"\\xrightarrow{f}", "none"},
      {"\\substack{a}", "none"},
      {"x^{", "none"},
  });
}

TEST(MathInlines, GlyphStyling) {
  // Renders one character and dumps it. The alphabet has a default because rows for Normal,
  // Upright and Monospace have no need to name one.
  auto rc = [](char32_t c, InlineStyle s, Alphabet a = Alphabet::DoubleStruck) {
    auto r = mi::render_char(c, s, a);
    return r ? math_dump::inlines(r->inlines) : std::string("none");
  };
  EXPECT_EQ(rc('x', InlineStyle::Normal), "Emph[\"x\"]");
  EXPECT_EQ(rc('1', InlineStyle::Normal), "\"1\"");
  EXPECT_EQ(rc('x', InlineStyle::Upright), "\"x\"");
  EXPECT_EQ(rc('-', InlineStyle::Monospace), "Code[\u2212]");
  // The class must survive styling: a minus set as Code is still a binary operator, and spacing
  // depends on that.
  EXPECT_EQ(mi::render_char('-', InlineStyle::Monospace, Alphabet::DoubleStruck)->cls, Class::Binary);
  EXPECT_EQ(rc('-', InlineStyle::Mapped), "\"\u2212\"");
  EXPECT_EQ(rc('R', InlineStyle::Mapped), "\"\u211D\"");
  EXPECT_EQ(rc('1', InlineStyle::Mapped), "\"\U0001D7D9\"");
  // A character with no form in the alphabet comes back as itself, and keeps its class too.
  EXPECT_EQ(rc('+', InlineStyle::Mapped), "\"+\"");
  EXPECT_EQ(mi::render_char('+', InlineStyle::Mapped, Alphabet::DoubleStruck)->cls, Class::Binary);
  EXPECT_EQ(rc('a', InlineStyle::BoldMapped, Alphabet::BoldScript), "Strong[\"\U0001D4EA\"]");
  EXPECT_EQ(rc('1', InlineStyle::BoldMapped, Alphabet::BoldScript), "Strong[\"1\"]");

  // Here the caller says whether the glyph is a letter, because Normal puts only letters in Emph:
  // infinity stays plain, while alef, passed as a letter, becomes Emph.
  auto ssg = [](std::string_view g, bool letter, InlineStyle s, Alphabet a) {
    return math_dump::inlines(mi::style_single_glyph(g, letter, s, a));
  };
  EXPECT_EQ(ssg("\u0393", true, InlineStyle::Mapped, Alphabet::DoubleStruck), "\"\u213E\"");
  EXPECT_EQ(ssg("\u0393", true, InlineStyle::Mapped, Alphabet::Fraktur), "\"\u0393\"");
  EXPECT_EQ(ssg("\u0393", true, InlineStyle::Normal, Alphabet::DoubleStruck), "Emph[\"\u0393\"]");
  EXPECT_EQ(ssg("\u221E", false, InlineStyle::Normal, Alphabet::DoubleStruck), "\"\u221E\"");
  EXPECT_EQ(ssg("\u2135", true, InlineStyle::Normal, Alphabet::DoubleStruck), "Emph[\"\u2135\"]");
  // Double-struck covers a few symbols besides letters and digits, such as this summation sign;
  // Script has no pi, so that one returns unchanged.
  EXPECT_EQ(mi::substitute_char(0x2211, Alphabet::DoubleStruck), "\u2140");
  EXPECT_EQ(mi::substitute_char(0x03C0, Alphabet::Script), "\u03C0");
  EXPECT_EQ(mi::substitute_run("sin", Alphabet::Fraktur), "\U0001D530\U0001D526\U0001D52B");

  // The mark must land inside the Emph, right after the x, or it would not combine with the
  // letter.
  ast::Inlines one;
  one.push_back(mi::italic("x"));
  auto marked = mi::append_combining(one, 0x0302);
  ASSERT_TRUE(marked);
  EXPECT_EQ(math_dump::inlines(*marked), "Emph[\"x\u0302\"]");
  // A combining mark belongs to one character, so a list of two inlines is refused rather than
  // marked at its end.
  ast::Inlines two;
  two.push_back(ast::Str{"a"});
  two.push_back(ast::Str{"b"});
  EXPECT_FALSE(mi::append_combining(two, 0x0302));

  // Both helpers unwrap Emph at the top level only; the one inside Strong stays.
  ast::Inlines mixed;
  mixed.push_back(mi::italic("a"));
  mixed.push_back(ast::Str{"b"});
  ast::Inlines inner;
  inner.push_back(mi::italic("c"));
  mixed.push_back(ast::Strong{inner});
  EXPECT_EQ(math_dump::inlines(mi::strip_italic(mixed)), "\"a\" \"b\" Strong[Emph[\"c\"]]");
  EXPECT_EQ(math_dump::inlines(mi::flatten_emph(mixed)), "\"a\" \"b\" Strong[Emph[\"c\"]]");
}

}  // namespace

}  // namespace test_math_inlines
