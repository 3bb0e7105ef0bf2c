// Lines handed to a writer's callback, and a registry asked the same names again and again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "highlight/highlighter.hpp"
#include "highlight/registry.hpp"

namespace test_highlight_lines {

namespace {

using brenk_highlight::highlighter::Highlighter;
using brenk_highlight::token::TokenView;
namespace registry = brenk_highlight::registry;

// The lines of `code`: split at each line feed, with no line after a last line feed.
std::vector<std::string> split(std::string_view code) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t nl = code.find('\n', start);
    if (nl == std::string_view::npos) nl = code.size();
    lines.emplace_back(code.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Each line's tokens joined back into its text.
struct Collect {
  std::vector<std::string> lines;
  void operator()(std::span<const TokenView> tokens) {
    std::string text;
    for (const TokenView& t : tokens) text.append(t.text);
    lines.push_back(std::move(text));
  }
};

std::vector<std::string> codes() {
  std::vector<std::string> out = {"", "x", "x\n", "\n", "\n\n\n", "a\r\nb", "fn main() {}\n\tlet x = 1;\n"};
  // Line feeds at every offset around the sixteen-byte blocks the lines are found in.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string s(at, 'a');
    s += "\nlet y = \"s\";\n";
    s += std::string(at % 17, 'b');
    out.push_back(s);
  }
  std::string many;
  for (int i = 0; i < 200; ++i) many += std::string(static_cast<std::size_t>(i % 37), 'c') + "\n";
  out.push_back(many);
  out.push_back(std::string("bad \xFF utf-8\nline two\n"));
  return out;
}

TEST(HighlightLines, EveryKindOfCallbackGetsTheLines) {
  Highlighter h;
  for (const std::string& code : codes()) {
    const std::vector<std::string> want = split(code);
    Collect object;
    ASSERT_TRUE(h.highlight_lines("rust", code, object));
    EXPECT_EQ(object.lines, want) << code;

    std::vector<std::string> by_lambda;
    ASSERT_TRUE(h.highlight_lines("rust", code, [&](std::span<const TokenView> tokens) {
      std::string text;
      for (const TokenView& t : tokens) text.append(t.text);
      by_lambda.push_back(std::move(text));
    }));
    EXPECT_EQ(by_lambda, want) << code;

    Collect inner;
    const auto named = [&inner](std::span<const TokenView> tokens) { inner(tokens); };
    ASSERT_TRUE(h.highlight_lines("rust", code, named));
    EXPECT_EQ(inner.lines, want) << code;

    Collect through;
    std::function<void(std::span<const TokenView>)> wrapped = [&through](std::span<const TokenView> t) { through(t); };
    ASSERT_TRUE(h.highlight_lines("rust", code, wrapped));
    EXPECT_EQ(through.lines, want) << code;

    // The same lines as the token vectors give.
    auto lines = h.highlight("rust", code);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), want.size());
  }
  int calls = 0;
  EXPECT_FALSE(h.highlight_lines("no such language", "x\ny", [&](std::span<const TokenView>) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST(HighlightLines, RepeatedNamesGiveTheSameAnswers) {
  const std::vector<std::string> names = {"rust", "rust", "RUST", "zsh", "rust", "", "csharp", "csharp", "cs",
                                          "fortran", "x.jl", "x.jl", "no-such", "zsh", "Zsh", "main.f90"};
  registry::Registry asked;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& name : names) {
      registry::Registry fresh;
      auto want = fresh.resolve(name);
      auto got = asked.resolve(name);
      EXPECT_EQ(got == nullptr, want == nullptr) << name;
      if (got && want) EXPECT_EQ(got->name, want->name) << name;
      EXPECT_EQ(asked.is_known(name), want != nullptr) << name;
    }
    // Forgetting the names keeps the answers.
    asked.forget_names(round);
  }
}

}  // namespace

}  // namespace test_highlight_lines
