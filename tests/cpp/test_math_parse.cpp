// The TeX math parser: one table per construct family, TeX -> tree (or none).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math_dump.hpp"
#include "writers/math/parse/environments.hpp"
#include "writers/math/parse/lexer.hpp"
#include "writers/math/parse/parse.hpp"
#include "writers/math/parse/text.hpp"

namespace test_math_parse {

namespace {

namespace lx = brenk_writers::math::parse::lexer;
namespace mp = brenk_writers::math::parse;

// The tree is written in the notation of math_dump, e.g. "x_(N1)^(P1)" for x with subscript 1 and
// one prime. An empty string is a formula that parses to no atoms, which is different from none.
struct Case {
  const char* tex;
  const char* tree;  // "none" when the formula does not parse
};

// Shared by the tree tests. Dumping the optional result turns a refusal into the word none, so
// good and refused formulas fit in one table, and the message names the formula since the rows
// have no names.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(math_dump::opt_atoms(mp::parse(c.tex)), c.tree) << "formula: " << c.tex;
  }
}

// Writes tokens in a form that keeps their kinds apart, with one blank between them: "x_{12}.5"
// becomes "x _ { N12 } N.5". The N marks a number token, so a digit cannot be mistaken for a
// character token.
std::string tokens(const lx::Tokens& ts) {
  std::string out;
  for (const lx::Token& t : ts) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      // A command with an empty name prints as a lone backslash, which is how the row for a
      // trailing backslash reads. A command named by a blank prints the blank too, hence the
      // double blank in the last but one tokenizer row.
      case lx::TokenKind::Command: out += "\\" + std::string(t.text); break;
      // Holds a code point and not text, so it has to be encoded as UTF-8 here.
      case lx::TokenKind::Char: brenk_base::utf8::append(out, t.ch); break;
      case lx::TokenKind::Number: out += "N" + std::string(t.text); break;
      case lx::TokenKind::Subscript: out += "_"; break;
      case lx::TokenKind::Superscript: out += "^"; break;
      case lx::TokenKind::Open: out += "{"; break;
      case lx::TokenKind::Close: out += "}"; break;
      case lx::TokenKind::Space: out += "SP"; break;
    }
  }
  return out;
}

// How \lVert and \rVert are paired into one delimiter. An opener takes the nearest free closer, so
// in "\lVert a \lVert b \rVert" the inner one pairs and the outer stays a symbol. Fraction
// arguments and groups are paired on their own.
TEST(MathTree, ParseEntryAndDoubleBars) {
  // Scripts on both bars are merged onto the pair. In "\lVert^1 x \rVert^2" the opener's
  // superscript holds the place and the closer's is dropped; with a subscript on the opener
  // instead, both are kept.
  run({
      {"", ""},
      {"\\lVert x \\rVert^2", "Delim[5,5](x)^(N2)"},
      {"\\lVert a \\lVert b \\rVert c \\rVert", "Delim[5,5](a Delim[5,5](b) c)"},
      {"\\rVert x", "\\rVert x"},
      {"\\lVert^1 x \\rVert^2", "Delim[5,5](x)^(N1)"},
      {"\\lVert_1 x \\rVert^2", "Delim[5,5](x)_(N1)^(N2)"},
      {"\\lVert x", "\\lVert x"},
      {"\\rVert \\lVert x \\rVert \\rVert", "\\rVert Delim[5,5](x) \\rVert"},
      {"\\lVert a \\lVert b \\rVert", "\\lVert a Delim[5,5](b)"},
      {"{\\lVert a \\rVert}^2", "Delim[5,5](a)^(N2)"},
      {"\\frac{\\lVert a \\rVert}{b}", "Frac(Delim[5,5](a); b)"},
      {"\\lVert \\frac{\\lVert a \\rVert}{b} \\rVert", "Delim[5,5](Frac(Delim[5,5](a); b))"},
  });
}

// Looks at the script structure directly, beyond what the dump shows: which scripts form a run,
// their order within it and whether the run is marked alternate.
TEST(MathTree, ScriptRunsAndLabels) {
  auto atoms = mp::parse("x'_1^2_3");
  ASSERT_TRUE(atoms);
  // The base and its four scripts are a single atom, and the indexing below relies on that.
  ASSERT_EQ(atoms->size(), 1u);
  // The prime takes the superscript place next to _1. The later ^2 and _3 no longer fit on the
  // base and become siblings, which the dump lists after commas.
  EXPECT_EQ(math_dump::atoms(*atoms), "x_(N1)^(P1),^(N2),_(N3)");
  auto runs = (*atoms)[0].script_runs();
  // Two runs come from four scripts: the base's own pair, then the two siblings.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].alternate);
  ASSERT_EQ(runs[0].scripts.size(), 2u);
  // The subscript comes first in a run whatever the source order, here with the prime written
  // before _1 and in the second run with ^2 before _3.
  EXPECT_EQ(runs[0].scripts[0].kind, mp::ScriptKind::Sub);
  EXPECT_EQ(runs[0].scripts[1].kind, mp::ScriptKind::Sup);
  EXPECT_TRUE(runs[1].alternate);
  ASSERT_EQ(runs[1].scripts.size(), 2u);
  EXPECT_EQ(runs[1].scripts[0].kind, mp::ScriptKind::Sub);
  EXPECT_EQ(math_dump::atoms(std::vector<mp::Atom>()), "");
  // The second sibling is _3, and the run's first script points at the same storage. The runs must
  // therefore not outlive the atoms they came from.
  EXPECT_EQ(runs[1].scripts[0].atoms.data(), (*atoms)[0].siblings[1].atoms.data());  // a view, not a copy

  // Runs after a group never alternate and do not count.
  auto g = mp::parse("{a^2}^3_4^5");
  ASSERT_TRUE(g);
  // The letter g marks scripts that follow a closed group. The ^2 inside the braces belongs to a
  // itself, and the three after the brace are kept as siblings.
  EXPECT_EQ(math_dump::atoms(*g), "a^(N2),g^(N3),g_(N4),g^(N5)");
  auto gr = (*g)[0].script_runs();
  ASSERT_EQ(gr.size(), 3u);
  EXPECT_FALSE(gr[1].alternate);
  EXPECT_FALSE(gr[2].alternate);

  // A name that can stand in angle brackets, colon included, gets the short form. One with a
  // blank, a quote or a backslash gets the quoted form, where quotes and backslashes each gain a
  // backslash.
  EXPECT_EQ(mp::format_label("eq:1"), "<eq:1>");
  EXPECT_EQ(mp::format_label("a b"), "#label(\"a b\")");
  EXPECT_EQ(mp::format_label("a\"b\\c"), "#label(\"a\\\"b\\\\c\")");
  // The empty name also takes the quoted form.
  EXPECT_EQ(mp::format_label(""), "#label(\"\")");
}

// Runs the lexer alone, before macros and parsing, so the rows show exactly how the text is cut.
TEST(MathTokens, Tokenizer) {
  struct T { const char* tex; const char* toks; };
  // A number takes at most one dot, and only with a digit after it: "1.2.3" is 1.2 and .3, while
  // "2." is a number and a character. A run of blanks is one space token, and the ideographic
  // space counts as a blank. A command is a run of letters or one other character, even a
  // multi-byte one. The literal "a\xE3\x80\x80" is split from "b" because b would be read as a
  // further hex digit.
  std::vector<T> cases = {
      {"a\\", "a \\"},
      {"\\alpha2", "\\alpha N2"},
      {"\\alpha x", "\\alpha SP x"},
      {"\\\xC3\xA9", "\\\xC3\xA9"},
      {"\\\nx", "\\\n x"},
      {"x_{12}.5", "x _ { N12 } N.5"},
      {"1.2.3", "N1.2 N.3"},
      {"2.", "N2 ."},
      {".5", "N.5"},
      {"a \t\n b", "a SP b"},
      {"a\xE3\x80\x80" "b", "a SP b"},
      {"\\\\ \\, \\ x", "\\\\ SP \\, SP \\  x"},
      {"%#&~$'", "% # & ~ $ '"},
  };
  for (const T& c : cases) EXPECT_EQ(tokens(lx::tokenize(c.tex)), c.toks) << c.tex;
}

// Macros are replaced on tokens, before the parser sees them, so results are compared as token
// lists.
TEST(MathTokens, MacroExpansion) {
  struct T { const char* tex; const char* toks; };
  // Definitions are gathered before uses are replaced, so a use may come before its definition and
  // the last of two definitions wins. An argument is a group or a single token, even a closing
  // brace. A call followed by a space, or with an unclosed argument, is left as written. In "#12"
  // only the first digit names the parameter, so the 2 stays as a number. Definitions with a
  // default value or [10] are left in place.
  std::vector<T> cases = {
      {"\\newcommand{\\R}{\\mathbb{R}}\\R", "\\mathbb { R }"},
      {"\\R\\newcommand{\\R}{x}", "x"},
      {"\\newcommand\\f[2]{#1+#2}\\f{a}b", "a + b"},
      {"\\newcommand\\f[2]{#1+#2}\\f a", "\\f SP a"},
      {"\\newcommand{\\f}[1][0]{#1}", "\\newcommand { \\f } [ N1 ] [ N0 ] { # N1 }"},
      {"\\newcommand\\f[1]{#12}\\f{a}", "a N2"},
      {"\\newcommand\\f[1]{#2}\\f{a}", "# N2"},
      {"\\newcommand\\f[0]{y}\\f", "y"},
      {"\\newcommand\\f{1}\\newcommand\\f{2}\\f", "N2"},
      {"\\renewcommand\\f{z}\\f", "z"},
      {"\\newcommand\\f[1]{(#1)}\\f}", "( } )"},
      {"\\newcommand\\f[1]{(#1)}\\f{a", "\\f { a"},
      {"\\newcommand\\f[10]{x}\\f", "\\newcommand \\f [ N10 ] { x } \\f"},
      {"\\newcommand\\a{\\b}\\newcommand\\b{c}\\a", "c"},
      {"\\newcommand{\\f}{\\newcommand{\\g}{x}}\\f\\g", "\\newcommand { \\g } { x } \\g"},
  };
  for (const T& c : cases) EXPECT_EQ(tokens(lx::expand_macros(lx::tokenize(c.tex))), c.toks) << c.tex;

  // A self-using macro stops after the budget of expansions.
  auto out = lx::expand_macros(lx::tokenize("\\newcommand{\\a}{\\a x}\\a"));
  // Each expansion turns \a into \a, a space and x, which is two tokens more. Starting from one
  // token, three expansions would give 7, and the full budget gives this size.
  ASSERT_EQ(out.size(), 1u + 2 * lx::kMaxExpansions);
  // The unexpanded macro is left at the front, because the body starts with it and it is the token
  // replaced each time.
  EXPECT_TRUE(out[0].is_command("a"));
  EXPECT_TRUE(out[1].is(lx::TokenKind::Space));
  EXPECT_TRUE(out.back().is_char('x'));
}

// Groups, scripts, primes and the commands that leave no atom of their own.
TEST(MathTree, AtomsScriptsPrimes) {
  // Braces vanish and an outer script goes to the last atom, so {a+b}^2 puts the 2 on b. EG stands
  // for an empty group as base and EB for a missing base. A second superscript nests to the right,
  // as in a^b^c, but is refused after a braced script such as a^{b^c}^d. A prime takes a free
  // superscript place: x_1' has one, while in x_1^2' it becomes an atom of its own. Labels are
  // recognised at the top level, and inside a group the same text stays ordinary symbols.
  run({
      {"{a+b}^2", "a + b^(N2)"},
      {"{a^2}^3", "a^(N2),g^(N3)"},
      {"{}^2", "EG^(N2)"},
      {"^2", "EB^(N2)"},
      {"x^^2", "x^(EB^(N2))"},
      {"x^{'}", "x^(G(P1))"},
      {"x^{'}'", "x^(G(P1)^(P1))"},
      {"x^23", "x^(N23)"},
      {"\\label{eq 1}", "Label[eq 1]"},
      {"{\\label{eq}}", "\\label e q"},
      {"\\tag{1}", ""},
      {"\\tag*{1}", ""},
      {"\\label{}", ""},
      {"\\label{a{b}}", "none"},
      {"{a \\choose b}", "Binom0(a; b)"},
      {"a \\choose b c", "Binom0(a; b c)"},
      {"{a \\brack b}", "Binom2(a; b)"},
      {"\\limits", "none"},
      {"\\sum\\limits_i", "\\sum!limits_(i)"},
      {"\\sum\\nolimits", "\\sum!nolimits"},
      {"a^b_c", "a_(c)^(b)"},
      {"a^b^c", "a^(b^(c))"},
      {"a_b^c^d", "a_(b)^(c^(d))"},
      {"a^{b^c}^d", "none"},
      {"x'", "x^(P1)"},
      {"x''", "x^(P2)"},
      {"x^2'", "x^(N2^(P1))"},
      {"x_1'", "x_(N1)^(P1)"},
      {"x_1^2'", "x_(N1)^(N2) P1"},
      {"''", "P2"},
      {"x^", "none"},
      {"x_", "none"},
      {"a$b", "none"},
      {"a\"b", "none"},
      {"a`b", "none"},
      {"a\\", "none"},
      {"}", "none"},
      {"{", "none"},
      {"a:=b", "a := b"},
      {"\\nonumber x", "x"},
      {"{\\nonumber}", "\\nonumber"},
      {"\\color{red} x", "x"},
      {"\\color", "none"},
      {"\\displaystyle x", "x"},
      {"\\DeclareMathOperator*{\\op}{op} x", "x"},
      {"\\DeclareMathOperator{\\op}", "none"},
      {"\\not 12", "Not[1] N2"},
      {"\\not 1", "Not[1]"},
      {"x \\begin{matrix} a \\end{matrix}^2", "x Matrix0(a)^(N2)"},
  });
  // Two formulas on either side of the nesting limit: 64 levels of braces parse and leave just x.
  std::string deep64, deep65;
  for (int i = 0; i < 64; ++i) deep64 += "{";
  deep64 += "x";
  for (int i = 0; i < 64; ++i) deep64 += "}";
  // Adds exactly one level to the deepest accepted formula, so a change of the limit in either
  // direction fails one of the two checks.
  deep65 = "{" + deep64 + "}";
  EXPECT_EQ(math_dump::opt_atoms(mp::parse(deep64)), "x");
  EXPECT_EQ(math_dump::opt_atoms(mp::parse(deep65)), "none");
}

// Commands with arguments: roots, fractions, sized delimiters, arrows, negation, stacks, accents
// and styles.
TEST(MathTree, Commands) {
  // An unbraced argument takes one digit although the lexer makes one number of them: \frac123 is
  // 1 over 2 followed by 3, while \frac1{23} keeps 23 whole. \sqrt without an argument is the root
  // sign, but \sqrt[3] without one is refused, and blanks inside the brackets stop them from being
  // read as an index. \not accepts a command only if it can be negated, so \in passes and \cap
  // does not.
  run({
      {"\\sqrt", "\xE2\x88\x9A"},
      {"\\sqrt{}", "Sqrt()"},
      {"\\sqrt[3]{}", "Sqrt[N3]()"},
      {"\\sqrt[3]", "none"},
      {"\\sqrt[ 3 ]{x}", "Sqrt([) N3 ] x"},
      {"\\sqrt2", "Sqrt(N2)"},
      {"{\\sqrt}", "\xE2\x88\x9A"},
      {"\\sqrt^2", "\xE2\x88\x9A^(N2)"},
      {"\\sqrt{\\frac}", "none"},
      {"\\sqrt[\\sqrt[3]{2}]{x}", "Sqrt[Sqrt[N3](N2)](x)"},
      {"\\sqrt[\\sqrt[3]]{x}", "Sqrt([) Sqrt[N3](]) x"},
      {"\\sqrt23", "Sqrt(N2) N3"},
      {"\\frac12", "Frac(N1; N2)"},
      {"\\frac123", "Frac(N1; N2) N3"},
      {"\\frac1{23}", "Frac(N1; N23)"},
      {"\\frac{a}2", "Frac(a; N2)"},
      {"\\frac a b", "Frac(a; b)"},
      {"\\tfrac a b", "TFrac(a; b)"},
      {"\\frac a", "none"},
      {"\\frac\\alpha\\beta", "Frac(\\alpha; \\beta)"},
      {"\\big(", "Big120(()"},
      {"\\Bigl\\langle", "Big180(\\langle)"},
      {"\\biggr]", "Big240(])"},
      {"\\Bigg|", "Big300(|)"},
      {"\\big x", "none"},
      {"\\bigm|", "\\bigm |"},
      {"\\big''", "Big120(P2)"},
      {"\\big:=", "Big120(:=)"},
      {"\\genfrac{}{}{0pt}{}{a}{b}", "none"},
      {"\\genfrac{[}{]}{0pt}{}{a}{b}", "Binom2(a; b)"},
      {"\\genfrac{\\{}{\\}}{0pt}{}{a}{b}", "Binom1(a; b)"},
      {"\\genfrac{(}{)}{0pt}0ab", "Binom0(a; b)"},
      {"\\genfrac(){0pt}0ab", "none"},
      {"\\xrightarrow{f}", "XArrow[arrow.r](f)"},
      {"\\xleftarrow[g]{f}", "XArrow[arrow.l](f; g)"},
      {"\\xleftarrow[g]", "none"},
      {"a \\bmod b", "a Mod0 b"},
      {"a \\bmod", "none"},
      {"{a \\bmod}", "none"},
      {"\\mod^2", "none"},
      {"a \\mod b", "a Mod2 b"},
      {"\\pmod{n}", "Mod1(n)"},
      {"\\pod n", "Mod3(n)"},
      {"\\not=", "Not[=]"},
      {"\\not\\in", "Not[in]"},
      {"\\not\\alpha", "Not[alpha]"},
      {"\\not\\cap", "none"},
      {"\\not\\sum", "none"},
      {"\\not{a+b}", "NotG(a + b)"},
      {"\\not", "none"},
      {"\\not}", "none"},
      {"\\overset{!}{=}", "OverStack(!; =)"},
      {"\\underset a b", "UnderStack(a; b)"},
      {"\\stackrel{!}{=}", "OverStack(!; =)"},
      {"\\overbrace{ab}^n", "OverBrace(a b)^(n)"},
      {"\\underbrace{ab}_n", "UnderBrace(a b)_(n)"},
      {"\\hat x", "Accent[hat](x)"},
      {"\\hat{xy}", "Accent[hat](x y)"},
      {"\\mathbf{x}", "Styled[mathbf](x)"},
      {"\\mathbb R", "Styled[mathbb](R)"},
      {"\\hat", "none"},
      {"\\binom{n}{k}", "Binom0(n; k)"},
      {"\\surd{x}", "Sqrt(x)"},
      {"\\surd", "none"},
      {"\\alpha", "\\alpha"},
  });
}

// Environments and \left...\right, whose contents follow stricter script rules than the top level:
// x^2^3 is refused in a matrix cell.
TEST(MathTree, Environments) {
  run({
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "Matrix1(a & b \\\\ c & d)"},
      {"\\begin{pmatrix} a \\end{bmatrix}", "none"},
      {"\\begin{foo} x \\end{foo}", "none"},
      {"\\begin{pmatrix*}[r] 1 & 2 \\end{pmatrix*}", "Matrix1([ r ] N1 & N2)"},
      {"\\begin{array}{l|c|r} 1 & 2 & 3 \\end{array}", "Array1[lcr](N1 & N2 & N3)"},
      {"\\begin{array}{@{}lr} 1 \\end{array}", "none"},  // the column layout is read raw: no groups
      {"\\begin{align} a &= b \\\\ c &= d \\\\ \\end{align}", "Array0[](a & = b \\\\ c & = d \\\\ )"},
      {"\\begin{equation} x = 1 \\end{equation}", "x = N1"},
      {"\\begin{equation} x & 1 \\end{equation}", "none"},
      {"\\begin{cases} 1 & x>0 \\\\ 0 & \\text{otherwise} \\end{cases}",
       "Array2[](N1 & x > N0 \\\\ N0 & Text[text]<\"otherwise\">)"},
      {"\\begin{gathered} a \\\\[2pt] b \\end{gathered}", "Array4[](a \\\\ b)"},
      {"\\begin{matrix} x^2^3 \\end{matrix}", "none"},
      {"\\begin{matrix} x'' \\end{matrix}", "Matrix0(x^(P2))"},
      {"\\begin{matrix} ' \\end{matrix}", "none"},
      {"\\begin{matrix} {} x \\end{matrix}", "Matrix0(x)"},
      {"\\begin{matrix} \\hline a \\label{l} \\tag{t} \\end{matrix}", "Matrix0(a Label[l])"},
      {"\\begin{alignat}{2} a \\end{alignat}", "Array0[](a)"},
      {"\\begin{matrix} a", "none"},
      {"\\begin{matrix} } \\end{matrix}", "none"},
      {"\\begin{ align* } a \\end{align*}", "Array0[](a)"},
      {"\\begin{matrix} \\begin{matrix} a \\end{matrix} \\end{matrix}", "Matrix0(Matrix0(a))"},
      {"\\left( x \\middle| y \\right)", "Delim[0,0](x Middle[3L] y)"},
      {"\\left. x \\right|", "Delim[.,3](x)"},
      {"\\left\\vert x \\right|", "none"},
      {"\\left( x", "none"},
      {"\\left( {} \\right)", "Delim[0,0](EG)"},
      {"\\left( ^2 \\right)", "none"},
      {"\\left( x^2_3' \\right)", "Delim[0,0](x_(N3)^(N2),^(P1))"},
      {"\\left\\langle x \\middle\\rvert y \\right\\rangle", "Delim[6,6](x Middle[3R] y)"},
      {"\\left\\lVert x \\right\\Vert", "Delim[4,5](x)"},
      {"\\left( x \\middle\\alpha \\right)", "none"},
      {"\\left( x }", "none"},
      {"\\substack{i<n \\\\ j<m}", "Array3[](i < n \\\\ j < m)"},
      {"\\substack{x_1}", "none"},
      {"\\substack{a & b}", "Array3[](a & b)"},
  });
}

// Calls the column reader directly, so it can be given layouts that the full array syntax refuses,
// such as @{}lr.
TEST(MathTree, ColumnAligns) {
  namespace env = brenk_writers::math::parse::environments;
  auto aligns = [](std::string_view spec) {
    std::string out;
    // Indexes the letters by enumerator value, which requires left, centre and right to be 0, 1
    // and 2 in that order.
    for (mp::ColumnAlign c : env::parse_column_aligns(spec)) out += "lcr"[static_cast<int>(c)];
    return out;
  };
  EXPECT_EQ(aligns("l|c|r"), "lcr");
  EXPECT_EQ(aligns("@{}lr"), "lr");
  // Paragraph columns count as left aligned. The braces are skipped with their content, otherwise
  // the c in 3cm would add a centred column.
  EXPECT_EQ(aligns("p{3cm}mb"), "lll");
  // The two closers take the depth to -2, so c counts. The brace before r raises it to -1, still
  // not above 0, so r counts as well, and so does l.
  EXPECT_EQ(aligns("}}c{r}l"), "crl");  // at depth 0 or below
}

// Text arguments: which characters and commands turn into text, which into separate pieces, and
// which make the whole formula fail.
TEST(MathTree, Text) {
  // \text folds blanks into one and \operatorname drops them. Dashes match the longest form first,
  // so four hyphens are an em dash and a hyphen. An accent with no composed letter may vanish, as
  // in \'x, or stay as a combining mark, as in \c o, but on a digit it is refused. Inner groups
  // stay separate pieces, and ^ and _ are plain characters here.
  run({
      {"\\text{a  b}", "Text[text]<\"a b\">"},
      {"\\operatorname{a b}", "Text[operatorname]<\"ab\">"},
      {"\\operatorname*{lim}", "Text[operatorname*]<\"lim\">"},
      {"\\text{``quoted''}", "Text[text]<\"\xE2\x80\x9Cquoted\xE2\x80\x9D\">"},
      {"\\text{1--2}", "Text[text]<\"1\xE2\x80\x93" "2\">"},
      {"\\text{a---b}", "Text[text]<\"a\xE2\x80\x94" "b\">"},
      {"\\text{----}", "Text[text]<\"\xE2\x80\x94-\">"},
      {"\\text{'}", "Text[text]<\"\xE2\x80\x99\">"},
      {"\\text{if $x>0$}", "Text[text]<\"if \" $x > N0$>"},
      {"\\text{a\\,b}", "Text[text]<\"a\" sp0 \"b\">"},
      {"\\text{\\'e \\\"o \\c{c}}", "Text[text]<\"\xC3\xA9 \xC3\xB6 \xC3\xA7\">"},
      {"\\text{\\'x}", "Text[text]<\"x\">"},
      {"\\text{\\'1}", "none"},
      {"\\text{\\c o}", "Text[text]<\"o\xCC\xA7\">"},
      {"\\text{\\^\\i}", "Text[text]<\"\xC3\xAE\">"},
      {"\\text{\\v j}", "Text[text]<\"\xC7\xB0\">"},
      {"\\text{\\ss}", "Text[text]<\"\xC3\x9F\">"},
      {"\\text{\\quad}", "Text[text]<\"\xE2\x80\x80\">"},
      {"\\text{\\qquad}", "none"},
      {"\\text{\\alpha}", "none"},
      {"\\text{\\textbf{x}}", "none"},
      {"\\operatorname{arg\\,max}", "Text[operatorname]<\"arg\xE2\x80\x86max\">"},
      {"\\operatorname{a$b}", "none"},
      {"\\operatorname{a{b}}", "none"},
      {"\\text{$}", "none"},
      {"\\text{a", "none"},
      {"\\text{a{b}c}", "Text[text]<\"a\" \"b\" \"c\">"},
      {"\\text{\\(x\\) and \\[y\\]}", "Text[text]<$x$ \" and \" $y$>"},
      {"\\text{\\#\\$\\%\\&\\_\\{\\}}", "Text[text]<\"#$%&_{}\">"},
      {"\\text{a~b\\ c}", "Text[text]<\"a\xC2\xA0" "b c\">"},
      {"\\text{\\ldots x^2_1}", "Text[text]<\"\xE2\x80\xA6 x^2_1\">"},
      {"\\text{\\textbackslash\\textasciitilde\\textasciicircum}", "Text[text]<\"\\~^\">"},
      {"\\text{$\\text{b}$}", "Text[text]<$Text[text]<\"b\">$>"},
      {"\\textbf", "none"},
  });
  // The group is read from the opening brace, which is the first token.
  std::size_t pos = 0;
  auto toks = brenk_writers::math::parse::lexer::tokenize("{a\\,b\\;c\\:d\\!e}");
  auto pieces = brenk_writers::math::parse::text::parse_verbatim_group(toks, pos, false, 0);
  ASSERT_TRUE(pieces);
  // Each spacing command becomes one character of its own width. \! is a hair space, since text
  // has no negative space.
  EXPECT_EQ(brenk_writers::math::parse::text::text_pieces_to_string(*pieces),
            "a\u2006" "b\u2005" "c\u00A0" "d\u200A" "e");
}

}  // namespace

}  // namespace test_math_parse
