// Typst reader internals that convert() cannot reach: the passes over very deep trees, and the
// symbol table lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/typst/emoji.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/symbols.hpp"

namespace test_typst_reader {

namespace ast = brenk_ast::ast;
namespace typst = brenk_readers::typst;

namespace {

// Strong(Strong(...(Str "中", SoftBreak, Str "文", @missing)...)) built without recursion.
ast::Blocks deep_tree(std::size_t depth) {
  ast::Inlines inner;
  inner.push_back(ast::Str{"\xe4\xb8\xad"});
  inner.push_back(ast::SoftBreak{});
  inner.push_back(ast::Str{"\xe6\x96\x87"});
  inner.push_back(ast::Space{});
  inner.push_back(ast::Space{});
  ast::Inlines content;
  content.push_back(ast::Str{"[missing]"});
  inner.push_back(typst::reference("missing", std::move(content)));
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Strong{std::move(inner)});
    inner = std::move(outer);
  }
  ast::Blocks blocks;
  blocks.push_back(ast::Para{std::move(inner)});
  return blocks;
}

}  // namespace

TEST(TypstPasses, MillionLevelsDeepOnTheCallersThread) {
  constexpr std::size_t kDepth = 1000000;
  ast::Blocks blocks = deep_tree(kDepth);
  typst::run_passes(blocks, {}, true);
  const ast::Inlines* list = &blocks[0].as<ast::Para>().content;
  for (std::size_t i = 0; i < kDepth; ++i) list = &(*list)[0].as<ast::Strong>().content;
  // The break between the two ideographs goes last, after the text runs were merged.
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0].as<ast::Str>().text, "\xe4\xb8\xad");
  EXPECT_EQ((*list)[1].as<ast::Str>().text, "\xe6\x96\x87");
  EXPECT_TRUE((*list)[2].is<ast::Space>());
  EXPECT_EQ((*list)[3].as<ast::Cite>().citations().at(0).id, "missing");
}

// The text read as characters, eight ASCII bytes at a time where it can: a carriage return, a
// multibyte character or a byte-order mark at every offset of a block, and at the end.
TEST(TypstNormalize, EveryOffsetOfABlock) {
  struct Case {
    std::string piece;
    std::u32string as;
  };
  const std::vector<Case> pieces = {
      {"\r", U"\n"},         {"\r\n", U"\n"},        {"\r\r\n", U"\n\n"},   {"\xc3\xa9", U"\u00e9"},
      {"\xe2\x80\x94", U"\u2014"}, {"\xf0\x9f\x98\x80", U"\U0001F600"}, {"\x7f", U"\x7f"},
      {"\x0d\x8d", U"\n\ufffd"}, {"\n", U"\n"},
  };
  for (const auto& [piece, as] : pieces) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}}) {
        SCOPED_TRACE(testing::Message() << piece.size() << " " << before << " " << after);
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
        const std::u32string want = std::u32string(before, U'a') + as + std::u32string(after, U'b');
        EXPECT_TRUE(typst::normalize(text) == want);
        EXPECT_TRUE(typst::normalize("\xef\xbb\xbf" + text) == want);
      }
    }
  }
  EXPECT_TRUE(typst::normalize("") == U"");
  EXPECT_TRUE(typst::normalize("\xef\xbb\xbf") == U"");
  EXPECT_TRUE(typst::normalize("abcdefgh\r") == U"abcdefgh\n");
}

TEST(TypstSymbols, Lookups) {
  const auto* s = typst::symbol("arrow.r.double");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->glyph, "\xe2\x87\x92");
  EXPECT_EQ(s->tex, "\\Rightarrow");
  EXPECT_TRUE(s->op);
  EXPECT_EQ(typst::symbol("arrow.r.dub"), nullptr);
  EXPECT_EQ(typst::symbol_for_glyph("\xe2\x86\x92"), std::optional<std::string_view>("\\rightarrow"));
  EXPECT_EQ(typst::symbol_for_glyph("\xe2\x88\x9e"), std::nullopt);
  EXPECT_EQ(typst::symbol_for_glyph("\xe2\x8a\xa5"), std::optional<std::string_view>("\\perp"));
  EXPECT_EQ(typst::symbol("thick")->tex, "\\;");
}

// Every name and operator glyph of the table gives its first row, as reading the table in order
// does, names that share a glyph included.
TEST(TypstSymbols, EveryRowFoundAsInOrder) {
  for (const auto& row : typst::kSymbols) {
    const typst::Symbol* first = nullptr;
    for (const auto& s : typst::kSymbols)
      if (s.name == row.name) {
        first = &s;
        break;
      }
    EXPECT_EQ(typst::symbol(row.name), first) << row.name;
    std::optional<std::string_view> tex;
    for (const auto& s : typst::kSymbols)
      if (s.op && s.glyph == row.glyph) {
        tex = s.tex;
        break;
      }
    EXPECT_EQ(typst::symbol_for_glyph(row.glyph), tex) << row.name;
  }
  EXPECT_EQ(typst::symbol(""), nullptr);
  EXPECT_EQ(typst::symbol("alpha."), nullptr);
  EXPECT_EQ(typst::symbol_for_glyph(""), std::nullopt);
}

TEST(TypstEmoji, Glyphs) {
  namespace emoji = brenk_readers::typst::emoji;
  EXPECT_EQ(emoji::glyph("zzz"), std::optional<std::string_view>("\xf0\x9f\x92\xa4"));
  EXPECT_EQ(emoji::glyph("airplane"), std::optional<std::string_view>("\xe2\x9c\x88"));
  EXPECT_EQ(emoji::glyph("alien"), std::optional<std::string_view>("\xf0\x9f\x91\xbd"));
  EXPECT_EQ(emoji::glyph("zebra"), std::optional<std::string_view>("\xf0\x9f\xa6\x93"));
  ASSERT_TRUE(emoji::glyph("airplane.small"));
  EXPECT_NE(*emoji::glyph("airplane.small"), *emoji::glyph("airplane"));
  EXPECT_EQ(emoji::glyph("Airplane"), std::nullopt);
  EXPECT_EQ(emoji::glyph(""), std::nullopt);
}

}  // namespace test_typst_reader
