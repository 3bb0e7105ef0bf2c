// Hostile formulas: each fails or finishes well under a second, without deep recursion.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "math_dump.hpp"
#include "writers/math/math.hpp"
#include "writers/math/parse/lexer.hpp"
#include "writers/math/parse/parse.hpp"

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
  std::function<std::string()> make;
  const char* expect;  // "none", "some", or "any"
};

std::vector<Hostile> cases() {
  return {
      {"macro body of 5000 parameter uses, nested three deep",
       [] { return "\\newcommand{\\f}[1]{" + repeat("#1", 5000) + "}\\f{\\f{\\f{x}}}"; }, "any"},
      {"macro that doubles itself", [] { return std::string("\\newcommand\\a{\\a\\a}\\a"); }, "any"},
      {"chain of doubling macros",
       [] {
         std::string s;
         for (char c = 'a'; c < 'z'; ++c) {
           s += std::string("\\newcommand\\m") + c + "{\\m" + static_cast<char>(c + 1) + "\\m" +
                static_cast<char>(c + 1) + "}";
         }
         return s + "\\mz\\newcommand\\mz{x}\\ma";
       },
       "any"},
      {"macro with a growing argument",
       [] { return std::string("\\newcommand\\f[1]{\\f{#1#1}}\\f{x}"); }, "any"},
      {"10^6 opening braces", [] { return repeat("{", 1000000); }, "none"},
      {"10^6 nested braces", [] { return repeat("{", 1000000) + "x" + repeat("}", 1000000); }, "none"},
      {"10^6 closing braces", [] { return repeat("}", 1000000); }, "none"},
      {"2*10^5 empty groups", [] { return repeat("{}", 200000); }, "some"},
      {"text groups nested 10^5 deep", [] { return "\\text{" + repeat("{", 100000) + "a" + repeat("}", 100001); }, "none"},
      {"text and dollar nested 10^5 deep", [] { return repeat("\\text{$", 100000) + "x" + repeat("$}", 100000); }, "none"},
      {"text and \\( nested 10^5 deep", [] { return repeat("\\text{\\(", 100000) + "x" + repeat("\\)}", 100000); }, "none"},
      {"text and script nesting 10^5 deep", [] { return repeat("\\text{$x^{", 100000) + "x" + repeat("}$}", 100000); }, "none"},
      {"10^5 stacked superscripts", [] { return "x" + repeat("^a", 100000); }, "none"},
      {"10^5 alternating scripts", [] { return "x" + repeat("_1^2", 50000); }, "some"},
      {"10^5 primes", [] { return "x" + repeat("'", 100000); }, "some"},
      {"10^5 scripts on scripts", [] { return repeat("x^{", 100000) + repeat("}", 100000); }, "none"},
      {"10^5 \\lVert pairs in a row", [] { return repeat("\\lVert x \\rVert ", 100000); }, "some"},
      {"10^5 nested \\lVert pairs", [] { return repeat("\\lVert ", 100000) + "x" + repeat(" \\rVert", 100000); }, "none"},
      {"10^5 unmatched \\lVert", [] { return repeat("\\lVert ", 100000); }, "some"},
      {"10^5 \\left groups", [] { return repeat("\\left(", 100000) + "x" + repeat("\\right)", 100000); }, "none"},
      {"10^5 environments", [] { return repeat("\\begin{matrix}", 100000); }, "none"},
      {"10^5 \\frac", [] { return repeat("\\frac", 100000) + "12"; }, "none"},
      {"10^5 \\not", [] { return repeat("\\not", 100000) + "x"; }, "none"},
      {"10^5 \\sqrt brackets", [] { return repeat("\\sqrt[", 100000) + "x"; }, "any"},
      {"10^5 \\sqrt brackets closed at the end", [] { return repeat("\\sqrt[", 100000) + "x" + repeat("]", 100000); }, "any"},
      {"10^5 \\sqrt brackets around letters", [] { return repeat("\\sqrt[a\\sqrt[b]", 50000) + "}"; }, "none"},
      {"10^5 \\xrightarrow brackets", [] { return repeat("\\xrightarrow[", 100000) + "x" + repeat("]", 100000); }, "any"},
      {"10^5 unclosed \\sqrt groups", [] { return repeat("\\sqrt{", 100000) + "x"; }, "none"},
      {"10^5 row separators with brackets", [] { return "\\begin{matrix}" + repeat("\\\\[", 100000) + "\\end{matrix}"; }, "some"},
      {"10^5 unbalanced macro arguments", [] { return "\\newcommand\\f[1]{x}" + repeat("\\f{", 100000); }, "none"},
      {"10^5 unbalanced macro definitions", [] { return repeat("\\newcommand\\f{", 100000); }, "none"},
      {"10^5 \\mathbf", [] { return repeat("\\mathbf", 100000) + "x"; }, "none"},
      {"10^5 infix \\choose", [] { return repeat("a\\choose ", 100000) + "b"; }, "none"},
      {"10^5 \\substack", [] { return repeat("\\substack{", 100000); }, "none"},
      {"a formula of 3*10^5 symbols", [] { return repeat("a+\\alpha=", 100000); }, "some"},
      {"10^5 dollar signs in text", [] { return "\\text{" + repeat("$x$", 100000) + "}"; }, "some"},
  };
}

TEST(MathHostile, FinishQuickly) {
  for (const Hostile& h : cases()) {
    std::string tex = h.make();
    auto start = std::chrono::steady_clock::now();
    auto inl = brenk_writers::math::to_inlines(tex);
    inl.reset();
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, 1000.0) << h.name;
    if (std::getenv("MATH_HOSTILE_TIMES")) std::printf("%8.1f ms  %s\n", ms, h.name);
    if (std::string(h.expect) == "none") {
      EXPECT_FALSE(brenk_writers::math::to_inlines(tex)) << h.name;
      EXPECT_FALSE(mp::parse(tex)) << h.name;
    } else if (std::string(h.expect) == "some") {
      EXPECT_TRUE(mp::parse(tex)) << h.name;
    }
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
  auto start = std::chrono::steady_clock::now();
  auto tree = mp::parse(tex);
  ASSERT_TRUE(tree);
  auto inl = brenk_writers::math::to_inlines(tex);
  ASSERT_TRUE(inl);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, 1000.0);
}

}  // namespace
