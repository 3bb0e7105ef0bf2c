// Every built-in definition loads into a grammar with contexts and highlights a sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "growth.hpp"
#include "highlight/highlighter.hpp"
#include "highlight/registry.hpp"

namespace test_highlight_definitions {

namespace {

using brenk_highlight::highlighter::Highlighter;
using brenk_highlight::highlighter::SourceLine;
using brenk_highlight::token::TokenKind;
namespace registry = brenk_highlight::registry;

// One small sample per built-in definition, keyed by short name.
const std::map<std::string, std::string>& samples() {
  // Built on the first call and unchanged afterwards, so the threads of a later test can read it
  // together without a lock. The keys are the registry's short names, and EverySampleHighlights
  // compares the number of entries with the number of built-in definitions, so a new definition
  // needs a sample here. Each sample ends with a line feed, as expect_well_formed requires.
  static const std::map<std::string, std::string> kSamples = {
      {"alert", "TODO: fix this\nFIXME later\n"},
      {"changelog", "2024-01-01  Jane Doe  <jane@example.org>\n\n\t* src/main.c: Fix a crash.\n"},
      {"coffee", "square = (x) -> x * x\nlist = [1, 2, 3] # numbers\nclass A extends B\n"},
      {"comments", "# a comment\n"},
      {"commonlisp", "(defun square (x) (* x x)) ; comment\n(format t \"~a\" 1.5)\n"},
      {"dart", "void main() {\n  final x = 42; // answer\n  print('hi $x');\n}\n"},
      {"default", "just text\n"},
      {"dockerfile", "FROM debian:stable\nRUN apt-get update && echo \"done\"\n# comment\n"},
      {"doxygen", "/** \\brief Adds two numbers.\n * @param a first\n */\n"},
      {"elm", "module Main exposing (main)\nmain = text \"hello\" -- comment\n"},
      {"email", "From: Jane <jane@example.org>\nSubject: Hello\n\n> quoted\nbody\n"},
      {"fortranfixed", "      PROGRAM HELLO\nC     COMMENT\n      PRINT *, 'HI', 1.5\n      END\n"},
      {"fortranfree", "program hello\n  integer :: i = 1 ! comment\n  print *, \"hi\"\nend program\n"},
      {"gleam", "pub fn main() {\n  let x = 1 // comment\n  io.println(\"hi\")\n}\n"},
      {"gpr", "project Hello is\n   for Source_Dirs use (\"src\"); -- comment\nend Hello;\n"},
      {"graphql", "query Hero($id: ID!) {\n  hero(id: $id) { name } # comment\n}\n"},
      {"haxe", "class Main {\n  static function main() { trace(\"hi\"); } // c\n}\n"},
      {"javascriptreact", "const App = () => <div className=\"a\">{x}</div>;\n// comment\n"},
      {"julia", "function f(x::Int)\n    return x^2 + 1.5e3 # comment\nend\n"},
      {"llvm", "define i32 @main() {\n  ret i32 0 ; comment\n}\n"},
      {"m4", "define(`NAME', `value')dnl comment\nNAME\n"},
      {"markdown", "# Title\n\nSome *emphasis* and `code` and [link](http://x.org).\n\n- item\n"},
      {"mips", "main: li $t0, 5 # comment\n  addi $t0, $t0, 1\n  jr $ra\n"},
      {"modelines", "kate: indent-width 4;\n"},
      {"modula2", "MODULE Hello;\nBEGIN\n  WriteString(\"hi\") (* comment *)\nEND Hello.\n"},
      {"mustache", "<p>{{name}}</p>\n{{#items}}<li>{{.}}</li>{{/items}}\n"},
      {"nim", "proc add(x, y: int): int =\n  result = x + y # comment\necho \"hi\"\n"},
      {"nix", "{ pkgs ? import <nixpkgs> {} }:\nlet x = 1; in \"hi ${x}\" # comment\n"},
      {"odin", "package main\nmain :: proc() {\n  x := 1 // comment\n}\n"},
      {"orgmode", "* Heading\nSome *bold* text.\n#+BEGIN_SRC\ncode\n#+END_SRC\n"},
      {"powershell", "$x = Get-Item \"file\" # comment\nif ($x) { Write-Host 42 }\n"},
      {"purescript", "module Main where\nmain = log \"hi\" -- comment\n"},
      {"qml", "import QtQuick 2.0\nRectangle { width: 100; color: \"red\" } // c\n"},
      {"racket", "#lang racket\n(define (f x) (+ x 1)) ; comment\n"},
      {"raku", "my $x = 42; # comment\nsay \"hi $x\";\nsub f($a) { return $a * 2 }\n"},
      {"rust", "fn main() {\n    let x: u32 = 0x1F; // comment\n    println!(\"{}\", x);\n}\n"},
      {"sass", "$color: red\n.a\n  color: $color // comment\n"},
      {"scheme", "(define (square x) (* x x)) ; comment\n(display \"hi\")\n"},
      {"sml", "fun fact 0 = 1\n  | fact n = n * fact (n - 1) (* comment *)\n"},
      {"spdxcomments", "SPDX-License-Identifier: MIT\n"},
      {"stan", "data {\n  int<lower=0> N; // comment\n}\nmodel { y ~ normal(0, 1); }\n"},
      {"swift", "func greet(name: String) -> String {\n  return \"Hi \\(name)\" // c\n}\n"},
      {"tcl", "proc hello {name} {\n  puts \"hi $name\" ;# comment\n}\n"},
      {"terraform", "resource \"aws_instance\" \"web\" {\n  ami = \"ami-1\" # comment\n  count = 2\n}\n"},
      {"typescript", "interface A { b?: string }\nfunction f(x: number): void { return; } // c\n"},
      {"typst", "= Heading\n#let x = 1\nSome *strong* text $x^2$ // comment\n"},
      {"zig", "const std = @import(\"std\");\npub fn main() void { // comment\n  return;\n}\n"},
      {"zsh", "for i in $(seq 1 3); do\n  echo \"n=$i\" # comment\ndone\n"},
  };
  return kSamples;
}

// Puts a line's token texts end to end, which gives back the source line without its line feed as
// long as the highlighter lost or changed no byte.
std::string joined(const SourceLine& line) {
  std::string s;
  for (const auto& t : line) s += t.text;
  return s;
}

// Checks the rules a highlight result keeps: a token is not empty, holds no line feed and differs
// in kind from the one before it, and all tokens together spell the input. A line feed is added
// after each line, so `code` must end with one: the lines "a" and "b" are rebuilt as "a\nb\n".
// Callers whose text has no last line feed pass it with one added.
void expect_well_formed(const std::vector<SourceLine>& lines, const std::string& code) {
  std::string rebuilt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t k = 0; k < lines[i].size(); ++k) {
      EXPECT_FALSE(lines[i][k].text.empty());
      EXPECT_EQ(lines[i][k].text.find('\n'), std::string::npos);
      // Neighbours of the same kind must arrive merged: "a" and "b", both Normal, have to be one
      // Normal token "ab". The first token has no neighbour to compare with.
      if (k > 0) EXPECT_NE(lines[i][k - 1].kind, lines[i][k].kind);
    }
    rebuilt += joined(lines[i]);
    rebuilt += '\n';
  }
  EXPECT_EQ(rebuilt, code);
}

// Loads each definition by its row number and compares the parsed grammar with the row, so that
// the names, globs, priorities and hidden flags in the table cannot drift away from the
// definitions themselves.
TEST(HighlightDefinitions, EveryBuiltinLoadsWithContexts) {
  registry::Registry reg;
  ASSERT_EQ(registry::builtin_definitions().size(), registry::kBuiltinCount);
  ASSERT_EQ(registry::builtin_definition_count(), registry::kBuiltinCount);
  for (std::size_t i = 0; i < registry::kBuiltinCount; ++i) {
    const auto& row = registry::builtin_definitions()[i];
    auto g = reg.load(i);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, row.full_name) << "row " << i;
    EXPECT_FALSE(g->contexts.empty()) << row.full_name;
    EXPECT_FALSE(g->item_data.empty()) << row.full_name;
    EXPECT_EQ(g->priority, row.priority) << row.full_name;
    EXPECT_EQ(g->hidden, row.hidden) << row.full_name;
    // The row keeps its globs in one string, so the grammar's list is joined with semicolons
    // first: "*.a" and "*.b" become "*.a;*.b". The order has to agree too.
    std::string globs;
    for (const auto& e : g->extensions) globs += (globs.empty() ? "" : ";") + e;
    EXPECT_EQ(globs, row.globs) << row.full_name;
    std::size_t rules = 0;
    for (const auto& c : g->contexts) rules += c.rules.size();
    // The "default" definition is let off: it may have contexts without a single rule.
    if (row.short_name != "default") {
      EXPECT_GT(rules, 0u) << row.full_name;
    }
  }
  // One read for each row: loading by number must not count a further definition as read.
  EXPECT_EQ(reg.definitions_read(), registry::kBuiltinCount);
}

// Equal sizes together with a successful find for every row mean that a missing sample is reported
// by name and a leftover one by the count.
TEST(HighlightDefinitions, EverySampleHighlights) {
  Highlighter h;
  ASSERT_EQ(samples().size(), registry::kBuiltinCount);
  for (const auto& row : registry::builtin_definitions()) {
    auto it = samples().find(std::string(row.short_name));
    ASSERT_NE(it, samples().end()) << row.short_name;
    auto lines = h.highlight(row.short_name, it->second);
    ASSERT_TRUE(lines.has_value()) << row.short_name;
    expect_well_formed(*lines, it->second);
    // One token of a kind other than Normal is enough. This shows that rules of the definition
    // took effect, not that each kind is the right one.
    bool coloured = false;
    for (const auto& l : *lines)
      for (const auto& t : l) coloured |= t.kind != TokenKind::Normal;
    // PureScript only includes a definition that is not built in.
    if (row.short_name != "default" && row.short_name != "purescript") {
      EXPECT_TRUE(coloured) << row.short_name;
    }
  }
}

// Registries share what was read of a built-in definition, each working on its own copy: the
// tokens of every sample are the same whether the definition is read first, read again, or
// used by many highlighters at once on other threads.
TEST(HighlightDefinitions, SharedDefinitionsGiveEveryHighlighterTheSameTokens) {
  // The reference result: every sample highlighted on this thread alone, with a new highlighter
  // each time. The threads' results are compared with it below.
  std::map<std::string, std::vector<SourceLine>> alone;
  for (const auto& [name, code] : samples()) {
    Highlighter h;
    alone[name] = *h.highlight(name, code);
  }
  {
    // A first highlighter's use fills its copy's caches; a second one starts from the read form.
    registry::Registry a, b;
    // Two registries asked for the same name must hand out different grammar objects, because each
    // one's grammar is filled in while it is used.
    auto ga = a.resolve("rust"), gb = b.resolve("rust");
    ASSERT_TRUE(ga && gb);
    EXPECT_NE(ga.get(), gb.get());
    Highlighter h;
    h.highlight("rust", samples().at("rust"));
    Highlighter fresh;
    EXPECT_EQ(*fresh.highlight("rust", samples().at("rust")), alone.at("rust"));
  }
  constexpr int kThreads = 8;
  // Sized before any thread starts and not resized while they run. Thread t writes only to got[t],
  // so the threads need no lock between them.
  std::vector<std::map<std::string, std::vector<SourceLine>>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and must outlive the threads, which the joins below ensure.
    threads.emplace_back([&, t] {
      // Each thread walks the definitions from another starting point, so that several read
      // the same one at the same moment.
      std::vector<std::pair<std::string, std::string>> order(samples().begin(), samples().end());
      // Thread t begins 7 * t entries further on, wrapped at the number of samples. With 48
      // samples thread 1 starts at entry 7 and thread 7 at 49 % 48 = 1.
      std::rotate(order.begin(), order.begin() + (t * 7) % static_cast<int>(order.size()), order.end());
      for (const auto& [name, code] : order) {
        Highlighter h;
        got[t][name] = *h.highlight(name, code);
      }
    });
  }
  // All threads are joined before any result is read; reading `got` earlier would race with their
  // writes.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (const auto& [name, lines] : alone) EXPECT_EQ(got[t].at(name), lines) << name << " on thread " << t;
}

TEST(HighlightDefinitions, RustTokens) {
  Highlighter h;
  auto lines = h.highlight("rust", "fn main() { let x = 1; } // done");
  ASSERT_TRUE(lines);
  // The text has no line feed at its end and still counts as one whole line.
  ASSERT_EQ(lines->size(), 1u);
  const SourceLine& l = (*lines)[0];
  // At least a first token, a last token and something between them, so front() and back() below
  // are different tokens.
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l.front().kind, TokenKind::Keyword);
  EXPECT_EQ(l.front().text, "fn");
  EXPECT_EQ(l.back().kind, TokenKind::Comment);
  EXPECT_EQ(l.back().text, "// done");
}

// Lines of characters that open constructs, across heavy definitions; 16,000 bytes is just
// under the length beyond which lines pass through unhighlighted. Each ends within the work
// its conversion is allowed, and gives the same tokens when highlighted again.
TEST(HighlightDefinitions, HostileLinesEndWithinTheirAllowance) {
  const char* units[] = {"(", "\"a", "a ", "{[", "[a](", "`", "/*", "'", "$(", "<<"};
  const char* langs[] = {"markdown", "rust", "zsh", "julia", "typescript", "raku", "scheme", "typst"};
  for (const char* lang : langs) {
    for (const char* unit : units) {
      // The units are 1, 2 or 4 bytes long, so each of these lines comes out at exactly 16,000
      // bytes.
      std::string code;
      while (code.size() < 16'000) code += unit;
      Highlighter h;
      auto lines = h.highlight(lang, code);
      ASSERT_TRUE(lines);
      EXPECT_LE(h.steps_spent(), h.steps_granted()) << lang << " " << unit;
      // The line was built without a line feed, but the rebuilt text has one after every line,
      // hence the one added here.
      expect_well_formed(*lines, code + "\n");
      Highlighter again;
      // A second highlighter must agree token for token, including any place where the work
      // allowance cut the highlighting short.
      EXPECT_EQ(again.highlight(lang, code), lines) << lang << " " << unit;
    }
  }
}

// The hostile lines that cost the most cost in proportion to their number.
TEST(HighlightDefinitions, HostileLinesStayLinear) {
  const std::pair<const char*, const char*> cases[] = {{"markdown", "{["}, {"markdown", "[a]("},
                                                       {"raku", "\"a"}, {"zsh", "$("}};
  for (const auto& [lang, unit] : cases) {
    std::string line;
    while (line.size() < 4'000) line += unit;
    EXPECT_TRUE(growth::scales(
        [&](std::size_t n) {
          std::string code;
          for (std::size_t i = 0; i < n; ++i) code += line + "\n";
          Highlighter h;
          auto lines = h.highlight(lang, code);
          // A fatal assertion returns from this lambda only and needs it to return void. The
          // failure is still recorded for the whole test.
          ASSERT_TRUE(lines);
          ASSERT_EQ(lines->size(), n);
        },
        4))
        << lang << " " << unit;
  }
}

TEST(HighlightDefinitions, HugeLinePassesThrough) {
  // Round brackets matter here: they give a million copies of '(', where braces would list two
  // characters.
  std::string code(1'000'000, '(');
  Highlighter h;
  auto lines = h.highlight("rust", code);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 1u);
  ASSERT_EQ((*lines)[0].size(), 1u);
  // The whole line comes back as a single token with no byte missing, whatever the length.
  EXPECT_EQ((*lines)[0][0].text.size(), code.size());
}

// Each line costs work that grows with its square; the conversion's step budget ends it, at the
// same place every time.
TEST(HighlightDefinitions, ManyHostileLinesStayBounded) {
  std::string code;
  std::string line;
  while (line.size() < 8000) line += "{[";
  for (int i = 0; i < 64; ++i) code += line + "\n";
  Highlighter h;
  auto lines = h.highlight("markdown", code);
  ASSERT_TRUE(lines);
  // Lines reached after the budget has run out are still returned. The rebuilt text below shows
  // that they keep their characters and only lose highlighting.
  EXPECT_EQ(lines->size(), 64u);
  expect_well_formed(*lines, code);
  EXPECT_LE(h.steps_spent(), h.steps_granted());
  Highlighter again;
  EXPECT_EQ(again.highlight("markdown", code), lines);
}

// Ordinary code needs a few steps per byte: far from its allowance, so every line is highlighted.
TEST(HighlightDefinitions, ManyShortLines) {
  std::string code;
  for (int i = 0; i < 20000; ++i) code += "let x = \"s\"; // c\n";
  Highlighter h;
  auto lines = h.highlight("rust", code);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->size(), 20000u);
  // The last line still ends in a comment token, so highlighting did not stop somewhere before it.
  EXPECT_EQ((*lines)[19999].back().kind, TokenKind::Comment);
  // Each line is 18 bytes, so the code has 360,000 bytes and the limit is 5,760,000 steps. The
  // bound follows the size of the text, not the allowance granted.
  EXPECT_LT(h.steps_spent(), 16 * code.size());
}

}  // namespace

}  // namespace test_highlight_definitions
