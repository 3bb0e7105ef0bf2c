// Words and spaces of inline text as Str and Space nodes, and the emphasis pass's kept stacks:
// checked against a plain byte-by-byte splitter and against parses without kept room.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "inline_env.hpp"
#include "readers/commonmark/inline.hpp"
#include "readers/commonmark/inline_parser.hpp"

namespace test_markdown_words {

namespace {

namespace ast = brenk_ast::ast;
namespace cm = brenk_readers::commonmark;
namespace in = brenk_readers::commonmark::inlines;
using brenk_core::Extension;
using brenk_core::Extensions;

// "S:<text>" for a Str, "_" for a Space.
std::vector<std::string> shown(const ast::Inlines& xs) {
  std::vector<std::string> out;
  for (const auto& x : xs) {
    if (const auto* s = x.get_if<ast::Str>()) out.push_back("S:" + std::string(s->text.view()));
    else if (x.is<ast::Space>()) out.push_back("_");
    else out.push_back("?");
  }
  return out;
}

// One Str for every run of bytes other than ' ', one Space for every run of ' '.
std::vector<std::string> split_plainly(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    if (text[i] == ' ') {
      while (j < text.size() && text[j] == ' ') ++j;
      out.push_back("_");
    } else {
      while (j < text.size() && text[j] != ' ') ++j;
      out.push_back("S:" + std::string(text.substr(i, j - i)));
    }
    i = j;
  }
  return out;
}

std::vector<std::string> split_into(std::string_view text, std::size_t before, std::size_t room) {
  ast::Inlines list;
  for (std::size_t k = 0; k < before; ++k) list.emplace_back(ast::Str{"x"});
  list.reserve(before + room);
  in::append_text_inlines(list, text);
  auto all = shown(list);
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

struct WordCase {
  const char* name;
  std::string text;
};

TEST(MarkdownWords, WordsAroundTheBlockEdges) {
  const std::string w15(15, 'a'), w16(16, 'b'), w17(17, 'c'), w22(22, 'd'), w23(23, 'e'), w40(40, 'f');
  const std::vector<WordCase> cases = {
      {"empty", ""},
      {"one byte", "a"},
      {"one space", " "},
      {"spaces only", "     "},
      {"leading and trailing spaces", "  ab cd  "},
      {"runs of spaces", "a  b   c    d"},
      {"fifteen then space", w15 + " x"},
      {"sixteen then space", w16 + " x"},
      {"seventeen then space", w17 + " x"},
      {"twenty-two inline", w22 + " " + w22},
      {"twenty-three on the heap", w23 + " " + w23},
      {"forty", "x " + w40 + " y"},
      {"long word at the end", "x " + w40},
      {"word ending exactly at sixteen", "abc " + std::string(12, 'z')},
      {"short text", "ab c"},
      {"text of sixteen", "abcdefg hijklmno"},
      {"text of seventeen", "abcdefg hijklmnop"},
      {"tabs stay in words", "a\tb c\t d"},
      {"UTF-8 in words", "caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 x"},
      {"line of words", "Paragraph we that which has to buffer and more words follow here"},
  };
  for (const auto& c : cases) {
    for (std::size_t before : {std::size_t{0}, std::size_t{3}}) {
      for (std::size_t room : {std::size_t{0}, std::size_t{1}, c.text.size() + 1}) {
        EXPECT_EQ(split_into(c.text, before, room), split_plainly(c.text))
            << c.name << " before=" << before << " room=" << room;
      }
    }
  }
}

TEST(MarkdownWords, RandomTextsMatchThePlainSplit) {
  std::mt19937 rng(7321);
  const char alphabet[] = {'a', 'b', ' ', ' ', ' ', 'x', '\t', '.', '\xC3', '\xA9'};
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = rng() % 90;
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
      // Long stretches without spaces now and then, so words cross the sixteen-byte blocks.
      if (rng() % 10 == 0) text.append(rng() % 30, 'w');
      text += alphabet[rng() % sizeof alphabet];
    }
    // A text that is part of a larger buffer: bytes after its end are never read as its own.
    const std::string buffer = text + std::string(20, 'q');
    const std::string_view view(buffer.data(), text.size());
    EXPECT_EQ(split_into(view, round % 3, round % 5 == 0 ? 0 : view.size()), split_plainly(view))
        << "round " << round << ": [" << text << "]";
  }
}

using Env = inline_env::InlineTestEnv;

TEST(MarkdownWords, KeptEmphasisStacksChangeNoParse) {
  // Parses of one scratch hand their emptied stacks on: texts with many delimiters, then few,
  // then many again read as they read alone.
  std::vector<std::string> texts = {
      "*a* **b** _c_ __d__ ***e*** *f **g** h*",
      "plain words only",
      "x *y",
      "",
      "[link *a*](u) *b* `c*` d*",
  };
  std::string many;
  for (int k = 0; k < 3000; ++k) many += k % 3 ? "*w* " : "**v _u_** ";
  texts.push_back(many);
  texts.push_back("*a **b* c**");
  texts.push_back(many + "*");
  texts.push_back("~~s~~ ^p^ ~b~ *e*");
  Extensions ext;
  ext.set(Extension::strikeout);
  ext.set(Extension::superscript);
  ext.set(Extension::subscript);
  for (bool markdown : {false, true}) {
    cm::InlineScratch scratch;
    Env shared(ext, markdown, &scratch);
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& t : texts) {
        Env alone(ext, markdown, nullptr);
        EXPECT_EQ(cm::parse_inlines(t, shared.env), cm::parse_inlines(t, alone.env))
            << "markdown=" << markdown << " pass=" << pass << ": " << t.substr(0, 60);
      }
    }
  }
}

}  // namespace

}  // namespace test_markdown_words
