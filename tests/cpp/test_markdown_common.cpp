// The output functions shared by the Markdown writers: destinations, code spans, autolinks,
// breakable raw HTML, the entity-name test and the small block functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writers/markdown/helpers.hpp"
#include "writers/markdown_common/markdown_common.hpp"

namespace test_markdown_common {

namespace {

namespace mc = brenk_writers::markdown_common;
namespace helpers = brenk_writers::markdown::helpers;
using brenk_ast::ast::Attr;
using brenk_ast::ast::Inlines;
using brenk_ast::ast::Str;
using brenk_ast::ast::Target;
using Piece = brenk_writers::common::fill::Piece;

// A space or a closing parenthesis in the url forces the angle form, as in <a b>, and there angle
// brackets of the url itself turn into entities. An empty url must still print <>. An ampersand is
// escaped where it would be read back as an entity, so a&amp;b changes and a&b stays. In titles a
// double quote and a newline become references and a backslash is doubled, since the title is
// written between double quotes on one line.
TEST(MarkdownCommon, Destinations) {
  struct Case { std::string url, title, want; };
  const std::vector<Case> cases = {
      {"http://x.org/a_b", "", "http://x.org/a_b"},
      {"a b", "", "<a b>"},
      {"a)b", "", "<a)b>"},
      {"<x>", "", "<&lt;x&gt;>"},
      {"", "", "<>"},
      {"a\\b", "", "a\\\\b"},
      {"a&amp;b", "", "a&amp;amp;b"},
      {"a&b", "", "a&b"},
      {"u", "say \"hi\" \\", "u \"say &quot;hi&quot; \\\\\""},
      {"u", "a\nb", "u \"a&#10;b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(mc::destination(Target{c.url, c.title}), c.want) << c.url;
}

// The fence must differ in length from the backtick runs inside: a`b gets two. CommonMark strips
// one space from both ends when both have one and the content isn't all spaces, so " a " is padded
// once more, while " a" and "  " are left as they are. A newline reads back as a space and is
// written as one.
TEST(MarkdownCommon, CodeSpans) {
  EXPECT_EQ(mc::code_span(""), "``");
  EXPECT_EQ(mc::code_span("a"), "`a`");
  // Padding keeps the two content backticks from joining the fence of three into one long run.
  EXPECT_EQ(mc::code_span("``"), "``` `` ```");
  EXPECT_EQ(mc::code_span("a`b"), "`` a`b ``");
  EXPECT_EQ(mc::code_span(" a "), "`  a  `");
  EXPECT_EQ(mc::code_span("  "), "`  `");
  EXPECT_EQ(mc::code_span(" a"), "` a`");
  EXPECT_EQ(mc::code_span("a\nb"), "`a b`");
}

// Trailing blank lines are dropped and an inner blank line gets no indentation. A quoted empty
// line after text is a bare marker, but wholly empty input keeps the space after it.
TEST(MarkdownCommon, IndentAndQuote) {
  EXPECT_EQ(mc::indent_code("a\n\nb\n\n"), "    a\n\n    b");
  EXPECT_EQ(mc::indent_code("\n\n"), "");
  EXPECT_EQ(mc::quote_block("a\n"), "> a\n>");
  EXPECT_EQ(mc::quote_block(""), "> ");
}

// A boundary needs a non-word character or the edge of the text (nullopt) on one side; superscript
// two and a Cyrillic letter count as word characters. The entity test looks at the start of the
// text, so what follows the semicolon doesn't matter, but the semicolon, a leading letter and a
// known name do.
TEST(MarkdownCommon, WordBoundaryAndEntities) {
  EXPECT_FALSE(mc::is_word_boundary(U'a', U'\u00e9'));
  EXPECT_TRUE(mc::is_word_boundary(U'a', U'-'));
  EXPECT_TRUE(mc::is_word_boundary(std::nullopt, U'a'));
  EXPECT_FALSE(mc::is_word_boundary(U'\u00b2', U'\u0430'));
  EXPECT_TRUE(mc::begins_named_entity("&amp;"));
  EXPECT_TRUE(mc::begins_named_entity("&AMP;x"));
  EXPECT_TRUE(mc::begins_named_entity("&zwnj;"));
  EXPECT_FALSE(mc::begins_named_entity("&amp"));
  EXPECT_FALSE(mc::begins_named_entity("&#35;"));
  EXPECT_FALSE(mc::begins_named_entity("&1a;"));
  EXPECT_FALSE(mc::begins_named_entity("&nosuch;"));
  EXPECT_FALSE(mc::begins_named_entity("&;"));
  EXPECT_TRUE(mc::begins_numeric_reference("&#35;"));
  EXPECT_TRUE(mc::begins_numeric_reference("&#X1f;"));
  EXPECT_FALSE(mc::begins_numeric_reference("&#x;"));
}

// The short form is given when the label spells the target exactly, with mailto: left out of the
// comparison. A different letter case, an unknown scheme or a space in the address gives nullopt,
// because reading the short form back wouldn't yield the same link.
TEST(MarkdownCommon, Autolinks) {
  Inlines label;
  label.emplace_back(Str{"http://x.org"});
  EXPECT_EQ(mc::autolink(label, "http://x.org"), std::optional<std::string>("<http://x.org>"));
  EXPECT_EQ(mc::autolink(label, "nosuchscheme://x"), std::nullopt);
  Inlines mail;
  mail.emplace_back(Str{"a@b.org"});
  EXPECT_EQ(mc::autolink(mail, "mailto:a@b.org"), std::optional<std::string>("<a@b.org>"));
  EXPECT_EQ(mc::autolink(mail, "mailto:A@b.org"), std::nullopt);
  Inlines odd;
  odd.emplace_back(Str{"a b@c"});
  EXPECT_EQ(mc::autolink(odd, "mailto:a b@c"), std::nullopt);
  EXPECT_TRUE(mc::is_autolink_class(Attr{"", {"uri"}, {}}));
  EXPECT_FALSE(mc::is_autolink_class(Attr{"", {"URI"}, {}}));
  EXPECT_FALSE(mc::is_autolink_class(Attr{"i", {"uri"}, {}}));
}

// Breaks fall at spaces outside quotes, so the space in "x y" stays inside its piece. Two spaces
// in a row give two Space pieces, and empty input still gives one piece.
TEST(MarkdownCommon, BreakableHtml) {
  std::vector<Piece> pieces;
  mc::push_html(pieces, "<a href=\"x y\" class=\"c\">", true);
  // ASSERT stops the test here, as the indexing below would otherwise run past the end.
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[0].content, "<a");
  EXPECT_EQ(pieces[1].kind, Piece::Kind::Space);
  EXPECT_EQ(pieces[2].content, "href=\"x y\"");
  EXPECT_EQ(pieces[4].content, "class=\"c\">");
  pieces.clear();
  mc::push_html(pieces, "a  b", true);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[1].kind, Piece::Kind::Space);
  EXPECT_EQ(pieces[2].kind, Piece::Kind::Space);
  pieces.clear();
  mc::push_html(pieces, "", false);
  EXPECT_EQ(pieces.size(), 1u);
}

// A fence is at least three long and one longer than a content line that could close it. Closing
// lines may be indented by up to three spaces: four backticks after three spaces demand five,
// while a run after four spaces or between words demands nothing.
TEST(MarkdownBlockFunctions, Fences) {
  EXPECT_EQ(helpers::fence_run_len("a", '`'), 3u);
  EXPECT_EQ(helpers::fence_run_len("```", '`'), 4u);
  EXPECT_EQ(helpers::fence_run_len("x\n   ````", '`'), 5u);
  EXPECT_EQ(helpers::fence_run_len("    `````", '`'), 3u);  // indented code, no closer
  EXPECT_EQ(helpers::fence_run_len("a ````` b", '`'), 3u);
  EXPECT_EQ(helpers::colon_fence_len("::::"), 5u);
}

// A lone class is written as a bare word, even when it has braces of its own; an id next to it
// forces the braced form. The flag of div_opener forces braces for a lone class too.
TEST(MarkdownBlockFunctions, CodeInfoAndDivOpener) {
  EXPECT_EQ(helpers::extended_code_info(Attr{}), std::nullopt);
  EXPECT_EQ(helpers::extended_code_info(Attr{"", {"py"}, {}}), std::optional<std::string>(" py"));
  EXPECT_EQ(helpers::extended_code_info(Attr{"", {"{x}"}, {}}), std::optional<std::string>(" {x}"));
  EXPECT_EQ(helpers::extended_code_info(Attr{"i", {"py"}, {}}), std::optional<std::string>(" {#i .py}"));
  EXPECT_EQ(helpers::div_opener(Attr{"", {"w"}, {}}, false), " w");
  EXPECT_EQ(helpers::div_opener(Attr{"", {"w"}, {}}, true), " {.w}");
}

}  // namespace

}  // namespace test_markdown_common
