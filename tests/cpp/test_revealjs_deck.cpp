// The reveal.js deck renderer: slide forms, vertical stacks, deck-wide notes.
#include <gtest/gtest.h>

#include <string>

#include "writers/revealjs/revealjs.hpp"

namespace test_revealjs_deck {

namespace revealjs_deck_test {

namespace ast = brenk_ast::ast;

ast::Inlines text(std::string_view t) { return ast::Inlines{ast::Str{std::string(t)}}; }
// With the default empty id the slide's section is written without an id attribute, as the
// expected strings for such headings show.
ast::Block header(std::int64_t level, std::string_view t, std::string id = {}) {
  ast::Attr attr;
  attr.id = std::move(id);
  return ast::Header{level, attr, text(t)};
}
ast::Block para(std::string_view t) { return ast::Para{text(t)}; }

// Gives the slides alone, with no template around them, so the tests can compare the whole output,
// line breaks included.
std::string render(ast::Blocks blocks, brenk_core::WriterOptions options = {}) {
  ast::Document doc;
  doc.blocks = std::move(blocks);
  return brenk_writers::revealjs::RevealjsWriter().render_document(doc, options);
}

// Even a document without blocks gives one slide, and a lone rule adds no second one. With no
// heading to set a slide level, the class says level6.
TEST(RevealjsDeck, EmptyDocument) {
  EXPECT_EQ(render({}), "<section class=\"slide level6\">\n\n</section>");
  EXPECT_EQ(render({ast::HorizontalRule{}}), "<section class=\"slide level6\">\n\n</section>");
}

TEST(RevealjsDeck, UntitledSlides) {
  EXPECT_EQ(render({para("a"), para("b")}),
            "<section class=\"slide level6\">\n\n<p>a</p>\n<p>b</p>\n</section>");
  // Two rules in a row make a single break: no empty slide appears between a and b.
  EXPECT_EQ(render({para("a"), ast::HorizontalRule{}, ast::HorizontalRule{}, para("b")}),
            "<section class=\"slide level6\">\n\n<p>a</p>\n</section>\n"
            "<section class=\"slide level6\">\n\n<p>b</p>\n</section>");
}

// Level 1 headings here are followed only by other headings and level 2 headings by text, so
// slides are cut at level 2. Each level 1 heading becomes a title slide, wrapped in an outer
// section together with the level 2 slides up to the next level 1 heading.
TEST(RevealjsDeck, VerticalStacks) {
  std::string expected =
      "<section>\n"
      "<section id=\"a\" class=\"title-slide slide level1\">\n<h1>A</h1>\n\n</section>\n"
      "<section id=\"s\" class=\"slide level2\">\n<h2>S</h2>\n<p>x</p>\n</section>\n"
      "<section class=\"slide level2\">\n<h2>T</h2>\n<p>y</p>\n</section></section>\n"
      "<section>\n"
      "<section class=\"title-slide slide level1\">\n<h1>B</h1>\n\n</section>\n"
      "<section class=\"slide level2\">\n<h2>U</h2>\n<p>z</p>\n</section></section>";
  EXPECT_EQ(render({header(1, "A", "a"), header(2, "S", "s"), para("x"), header(2, "T"),
                    para("y"), header(1, "B"), header(2, "U"), para("z")}),
            expected);
}

TEST(RevealjsDeck, EmptyTitledSlideAndTwoSections) {
  // A heading directly followed by another of the slide level still gets a slide of its own, with
  // nothing under its title.
  EXPECT_EQ(render({header(2, "a"), header(2, "b"), para("p")}),
            "<section class=\"slide level2\">\n<h2>a</h2>\n</section>\n"
            "<section class=\"slide level2\">\n<h2>b</h2>\n<p>p</p>\n</section>");
  // Two top-level sections in a row: the first has no vertical stack; popping its level
  // leaves an empty line.
  EXPECT_EQ(render({header(1, "A"), header(1, "B"), header(2, "c"), para("p")}),
            "<section class=\"title-slide slide level1\">\n<h1>A</h1>\n\n</section>\n\n"
            "<section>\n<section class=\"title-slide slide level1\">\n<h1>B</h1>\n\n</section>\n"
            "<section class=\"slide level2\">\n<h2>c</h2>\n<p>p</p>\n</section></section>");
}

// Numbers run on over slide breaks, and the note texts are gathered in one section after the last
// slide. The links have the form #/fn1 because reveal.js reads the part after "#/" as the place to
// go to.
TEST(RevealjsDeck, NotesNumberedAcrossTheDeck) {
  ast::Inlines with_note{ast::Str{"x"}, ast::Note{ast::Blocks{para("one")}}};
  ast::Inlines with_note2{ast::Str{"z"}, ast::Note{ast::Blocks{para("two")}}};
  std::string out = render({ast::Para{with_note}, ast::HorizontalRule{}, para("y"),
                            ast::HorizontalRule{}, ast::Para{with_note2}});
  auto fn1 = out.find("href=\"#/fn1\"");
  auto fn2 = out.find("href=\"#/fn2\"");
  auto section = out.find("<section id=\"footnotes\"");
  // These must stop the test on failure, because the offsets are used below: npos + 1 wraps to 0,
  // and the last search would then start from the beginning.
  ASSERT_NE(fn1, std::string::npos) << out;
  ASSERT_NE(fn2, std::string::npos) << out;
  ASSERT_NE(section, std::string::npos) << out;
  EXPECT_LT(fn1, fn2);
  EXPECT_LT(fn2, section);
  EXPECT_NE(out.find("<li id=\"fn1\">"), std::string::npos) << out;
  EXPECT_NE(out.find("<li id=\"fn2\">"), std::string::npos) << out;
  EXPECT_EQ(out.find("<section id=\"footnotes\"", section + 1), std::string::npos);
}

// The id goes on the section alone, so it stays unique in the page, while classes and style are
// repeated on the h2. The level 3 heading lies below the slide level and stays inside the slide as
// a plain h3.
TEST(RevealjsDeck, HeadingAttributesAndDeeperHeadings) {
  ast::Attr attr;
  attr.id = "i";
  attr.classes = {"k"};
  attr.attrs = {{"style", "color: red"}};
  EXPECT_EQ(render({ast::Header{2, attr, text("T")}, para("p"), header(3, "c"), para("q")}),
            "<section id=\"i\" class=\"slide level2 k\" style=\"color: red\">\n"
            "<h2 class=\"k\" style=\"color: red\">T</h2>\n<p>p</p>\n<h3>c</h3>\n<p>q</p>\n</section>");
}

TEST(RevealjsDeck, DefaultTemplate) {
  auto t = brenk_writers::revealjs::RevealjsWriter().default_template();
  ASSERT_TRUE(t.has_value());
  // The exact size is pinned, so an edit to the template that changes its length needs this number
  // changed too.
  EXPECT_EQ(t->size(), 1961u);  // with the highlighting and math slots
  EXPECT_NE(t->find("Reveal.initialize();"), std::string_view::npos);
}

// A renderer that uses a stack frame or more for each level could run out of stack on 5000 nested
// quotes and crash the process. Reaching the check at the end is thus most of the test.
TEST(RevealjsDeck, DeepNestingDoesNotOverflow) {
  ast::Blocks inner{para("deep")};
  for (int i = 0; i < 5000; ++i) {
    ast::Blocks outer;
    outer.emplace_back(ast::BlockQuote{std::move(inner)});
    // Moving in both directions wraps the tree without copying it; a deep copy in each round would
    // make the work grow with the square of the depth.
    inner = std::move(outer);
  }
  std::string out = render(std::move(inner));
  EXPECT_NE(out.find("deep"), std::string::npos);
}

}  // namespace revealjs_deck_test

}  // namespace test_revealjs_deck
