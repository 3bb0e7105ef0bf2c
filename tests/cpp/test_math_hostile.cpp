// Hostile formulas: each fails or finishes in time that grows linearly with its size, without deep
// recursion; the fixed ones are bounded by the caps on macro expansion.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "growth.hpp"
#include "math_dump.hpp"
#include "writers/math/math.hpp"
#include "writers/math/parse/lexer.hpp"
#include "writers/math/parse/parse.hpp"

namespace test_math_hostile {

namespace {

namespace mp = brenk_writers::math::parse;
namespace lx = brenk_writers::math::parse::lexer;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Hostile {
  const char* name;
  std::function<std::string(std::size_t)> make;
  std::size_t n;       // the size of the case (the growth is judged from n / 16 to n / 4, and to n);
                       // 0: a fixed input, bounded by the macro caps
  const char* expect;  // "none", "some", or "any"
};

std::vector<Hostile> cases() {
  return {
      {"macro body of 5000 parameter uses, nested three deep",
       [](std::size_t n) { return "\\newcommand{\\f}[1]{" + repeat("#1", n) + "}\\f{\\f{\\f{x}}}"; }, 5000, "any"},
      {"macro that doubles itself", [](std::size_t) { return std::string("\\newcommand\\a{\\a\\a}\\a"); }, 0, "any"},
      {"chain of doubling macros",
       [](std::size_t) {
         std::string s;
         for (char c = 'a'; c < 'z'; ++c) {
           s += std::string("\\newcommand\\m") + c + "{\\m" + static_cast<char>(c + 1) + "\\m" +
                static_cast<char>(c + 1) + "}";
         }
         return s + "\\mz\\newcommand\\mz{x}\\ma";
       },
       0, "any"},
      {"macro with a growing argument",
       [](std::size_t) { return std::string("\\newcommand\\f[1]{\\f{#1#1}}\\f{x}"); }, 0, "any"},
      {"10^6 opening braces", [](std::size_t n) { return repeat("{", n); }, 1000000, "none"},
      {"10^6 nested braces", [](std::size_t n) { return repeat("{", n) + "x" + repeat("}", n); }, 1000000, "none"},
      {"10^6 closing braces", [](std::size_t n) { return repeat("}", n); }, 1000000, "none"},
      {"2*10^5 empty groups", [](std::size_t n) { return repeat("{}", n); }, 200000, "some"},
      {"text groups nested 10^5 deep", [](std::size_t n) { return "\\text{" + repeat("{", n) + "a" + repeat("}", n + 1); }, 100000, "none"},
      {"text and dollar nested 10^5 deep", [](std::size_t n) { return repeat("\\text{$", n) + "x" + repeat("$}", n); }, 100000, "none"},
      {"text and \\( nested 10^5 deep", [](std::size_t n) { return repeat("\\text{\\(", n) + "x" + repeat("\\)}", n); }, 100000, "none"},
      {"text and script nesting 10^5 deep", [](std::size_t n) { return repeat("\\text{$x^{", n) + "x" + repeat("}$}", n); }, 100000, "none"},
      {"10^5 stacked superscripts", [](std::size_t n) { return "x" + repeat("^a", n); }, 100000, "none"},
      {"10^5 alternating scripts", [](std::size_t n) { return "x" + repeat("_1^2", n); }, 50000, "some"},
      {"10^5 primes", [](std::size_t n) { return "x" + repeat("'", n); }, 100000, "some"},
      {"10^5 scripts on scripts", [](std::size_t n) { return repeat("x^{", n) + repeat("}", n); }, 100000, "none"},
      {"10^5 \\lVert pairs in a row", [](std::size_t n) { return repeat("\\lVert x \\rVert ", n); }, 100000, "some"},
      {"10^5 nested \\lVert pairs", [](std::size_t n) { return repeat("\\lVert ", n) + "x" + repeat(" \\rVert", n); }, 100000, "none"},
      {"10^5 unmatched \\lVert", [](std::size_t n) { return repeat("\\lVert ", n); }, 100000, "some"},
      {"10^5 \\left groups", [](std::size_t n) { return repeat("\\left(", n) + "x" + repeat("\\right)", n); }, 100000, "none"},
      {"10^5 environments", [](std::size_t n) { return repeat("\\begin{matrix}", n); }, 100000, "none"},
      {"10^5 \\frac", [](std::size_t n) { return repeat("\\frac", n) + "12"; }, 100000, "none"},
      {"10^5 \\not", [](std::size_t n) { return repeat("\\not", n) + "x"; }, 100000, "none"},
      {"10^5 \\sqrt brackets", [](std::size_t n) { return repeat("\\sqrt[", n) + "x"; }, 100000, "any"},
      {"10^5 \\sqrt brackets closed at the end", [](std::size_t n) { return repeat("\\sqrt[", n) + "x" + repeat("]", n); }, 100000, "any"},
      {"10^5 \\sqrt brackets around letters", [](std::size_t n) { return repeat("\\sqrt[a\\sqrt[b]", n) + "}"; }, 50000, "none"},
      {"10^5 \\xrightarrow brackets", [](std::size_t n) { return repeat("\\xrightarrow[", n) + "x" + repeat("]", n); }, 100000, "any"},
      {"10^5 unclosed \\sqrt groups", [](std::size_t n) { return repeat("\\sqrt{", n) + "x"; }, 100000, "none"},
      {"10^5 row separators with brackets", [](std::size_t n) { return "\\begin{matrix}" + repeat("\\\\[", n) + "\\end{matrix}"; }, 100000, "some"},
      {"10^5 unbalanced macro arguments", [](std::size_t n) { return "\\newcommand\\f[1]{x}" + repeat("\\f{", n); }, 100000, "none"},
      {"10^5 unbalanced macro definitions", [](std::size_t n) { return repeat("\\newcommand\\f{", n); }, 100000, "none"},
      {"10^5 \\mathbf", [](std::size_t n) { return repeat("\\mathbf", n) + "x"; }, 100000, "none"},
      {"10^5 infix \\choose", [](std::size_t n) { return repeat("a\\choose ", n) + "b"; }, 100000, "none"},
      {"10^5 \\substack", [](std::size_t n) { return repeat("\\substack{", n); }, 100000, "none"},
      {"a formula of 3*10^5 symbols", [](std::size_t n) { return repeat("a+\\alpha=", n); }, 100000, "some"},
      {"10^5 dollar signs in text", [](std::size_t n) { return "\\text{" + repeat("$x$", n) + "}"; }, 100000, "some"},
  };
}

TEST(MathHostile, StayLinear) {
  for (const Hostile& h : cases()) {
    std::string tex = h.make(h.n);
    if (std::string(h.expect) == "none") {
      EXPECT_FALSE(brenk_writers::math::to_inlines(tex)) << h.name;
      EXPECT_FALSE(mp::parse(tex)) << h.name;
    } else if (std::string(h.expect) == "some") {
      EXPECT_TRUE(mp::parse(tex)) << h.name;
    } else {
      brenk_writers::math::to_inlines(tex);
    }
    if (h.n == 0) continue;
    EXPECT_TRUE(growth::scales(h.make, [](const std::string& formula) { brenk_writers::math::to_inlines(formula); },
                               h.n / 16))
        << h.name;
  }
}

// The token list of one formula stays within its caps however the macros multiply.
TEST(MathHostile, MacroCaps) {
  // Tokens are views into their source, which must outlive them.
  const std::string bomb_src = "\\newcommand{\\f}[1]{" + repeat("#1", 5000) + "}\\f{\\f{\\f{x}}}";
  auto bomb = lx::expand_macros(lx::tokenize(bomb_src));
  EXPECT_LE(bomb.size(), lx::kMaxListTokens);
  auto doubling = lx::expand_macros(lx::tokenize("\\newcommand\\a{\\a\\a}\\a"));
  EXPECT_LE(doubling.size(), lx::kMaxListTokens);
  for (const auto& t : doubling) ASSERT_TRUE(t.is_command("a"));
  // A use that does not fit stays unexpanded.
  const std::string one_src = "\\newcommand{\\f}[1]{" + repeat("#1", 5000) + "}\\f{" + repeat("x", 300) + "}";
  auto one = lx::expand_macros(lx::tokenize(one_src));
  ASSERT_EQ(one.size(), 1u + 1 + 300 + 1);
  EXPECT_TRUE(one[0].is_command("f"));
  // The other fixed cases of StayLinear: every macro multiplies, the list stays within its cap.
  for (const Hostile& h : cases()) {
    if (h.n != 0) continue;
    const std::string src = h.make(0);
    EXPECT_LE(lx::expand_macros(lx::tokenize(src)).size(), lx::kMaxListTokens) << h.name;
  }
}

// Text groups and embedded formulas count toward the nesting limit.
TEST(MathHostile, TextDepth) {
  auto nested = [](int n) { return "\\text{" + repeat("{", n) + "a" + repeat("}", n) + "}"; };
  EXPECT_TRUE(mp::parse(nested(63)));
  EXPECT_FALSE(mp::parse(nested(65)));
  // A formula in the text is one level deeper, its text groups deeper again.
  auto embedded = [](int n) { return "\\text{$\\text{" + repeat("{", n) + "a" + repeat("}", n) + "}$}"; };
  EXPECT_EQ(math_dump::opt_atoms(mp::parse(embedded(0))), "Text[text]<$Text[text]<\"a\">$>");
  EXPECT_TRUE(mp::parse(embedded(62)));
  EXPECT_FALSE(mp::parse(embedded(64)));
  auto mixed = "\\text{$x^{\\text{\\(y_{\\text{\\[z\\]}}\\)}}$}";
  EXPECT_EQ(math_dump::opt_atoms(mp::parse(mixed)), "Text[text]<$x^(Text[text]<$y_(Text[text]<$z$>)$>)$>");
}

// Pairs of double bars nest up to the nesting limit.
TEST(MathHostile, DoubleBarDepth) {
  auto nested = [](int n) { return repeat("\\lVert ", n) + "x" + repeat(" \\rVert", n); };
  EXPECT_TRUE(mp::parse(nested(64)));
  EXPECT_FALSE(mp::parse(nested(65)));
  auto row = mp::parse(repeat("\\lVert x \\rVert ", 1000));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->size(), 1000u);
}

// The deepest tree the parser admits: nested groups, each holding a full chain of scripts.
TEST(MathHostile, DeepestScriptTree) {
  std::string tex;
  for (int level = 0; level < 31; ++level) tex += "a" + repeat("^a", 62) + "^{";
  tex += "x" + repeat("}", 31);
  // Both parse within the parser's budget of atom reads, which is linear in the tokens.
  ASSERT_TRUE(mp::parse(tex));
  ASSERT_TRUE(brenk_writers::math::to_inlines(tex));
}

}  // namespace

}  // namespace test_math_hostile
