// Path helpers and token matching of the EPUB reader.
#include <gtest/gtest.h>

#include "readers/epub/paths.hpp"
#include "readers/epub/transform.hpp"

namespace test_epub_reader {

namespace epub = brenk_readers::epub;

TEST(EpubPaths, JoinNorm) {
  // ".." removes "text" and "." adds nothing, which leaves OEBPS/images/a.png.
  EXPECT_EQ(epub::join_norm("OEBPS/text", "../images/./a.png"), "OEBPS/images/a.png");
  EXPECT_EQ(epub::join_norm("", "/a//b/"), "a/b");
  // One ".." uses up "a"; the two left over are dropped at the top instead of being kept or
  // failing.
  EXPECT_EQ(epub::join_norm("a", "../../../x"), "x");
  EXPECT_EQ(epub::join_norm("", ""), "");
}

TEST(EpubPaths, PercentDecode) {
  EXPECT_EQ(epub::percent_decode("chapter%201.xhtml"), "chapter 1.xhtml");
  EXPECT_EQ(epub::percent_decode("100%"), "100%");
  // An escape without two hex digits stays as it was written.
  EXPECT_EQ(epub::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(epub::percent_decode("%C3%a9"), "\xC3\xA9");
  // The decoded bytes must be UTF-8: 0xFF cannot be, so U+FFFD takes its place. The three overlong
  // bytes below give one U+FFFD between them.
  EXPECT_EQ(epub::percent_decode("%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(epub::percent_decode("%E0%80%BC"), "\xEF\xBF\xBD");  // overlong "<"
}

TEST(EpubPaths, HasScheme) {
  EXPECT_TRUE(epub::has_scheme("http://x"));
  EXPECT_TRUE(epub::has_scheme("a+b-c.d:"));
  EXPECT_FALSE(epub::has_scheme("a"));
  EXPECT_FALSE(epub::has_scheme(":x"));
  // A scheme starts with a letter, and a slash before the colon, as in the next case, rules it
  // out.
  EXPECT_FALSE(epub::has_scheme("1a:x"));
  EXPECT_FALSE(epub::has_scheme("a/b:c"));
}

TEST(EpubTransform, RolesAndNormalize) {
  // The tokens are parted by U+2003 as well as by plain spaces. The literal is split after \x83
  // because the 'c' of "chapter" would otherwise be read as a further hex digit.
  epub::Pairs pairs{{"epub:type", "  bodymatter\xE2\x80\x83" "chapter "}, {"epub:type", "toc"}};
  EXPECT_TRUE(epub::has_any_role(pairs, {"chapter"}));
  EXPECT_FALSE(epub::has_any_role(pairs, {"toc"}));
  brenk_ast::ast::Attr a{"n1", {"k"}, pairs};
  // The id gets the file name and '_' in front, and the tokens of the first epub:type become
  // classes after "k". The second epub:type stays behind as an attribute.
  epub::normalize("ch.xhtml", a);
  EXPECT_EQ(a.id, "ch.xhtml_n1");
  EXPECT_EQ(a.classes, (std::vector<std::string>{"k", "bodymatter", "chapter"}));
  ASSERT_EQ(a.attrs.size(), 1u);
  EXPECT_EQ(a.attrs[0].second, "toc");
}

TEST(EpubTransform, NavOpenTag) {
  EXPECT_TRUE(epub::is_nav_open_tag("<nav>"));
  // The name must be followed by a delimiter, so a tab will do while the bare "<nav" and "<navx>"
  // will not.
  EXPECT_TRUE(epub::is_nav_open_tag("<nav\tx"));
  EXPECT_FALSE(epub::is_nav_open_tag("<nav"));
  EXPECT_FALSE(epub::is_nav_open_tag("<NAV>"));
  EXPECT_FALSE(epub::is_nav_open_tag("<navx>"));
}

}  // namespace test_epub_reader
