// The DocBook parser and element tree: entities declared in the internal subset and their
// budgets, character references, the 512-element limit, tabs, and the searches that must stay
// linear; MathML over the DocBook tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "growth.hpp"
#include "readers/docbook/runs.hpp"
#include "readers/docbook/tree.hpp"
#include "readers/mathml/mathml.hpp"

namespace test_docbook_tree {

namespace db = brenk_readers::docbook;

namespace {

// Both overloads give a reference into the tree, so the tree has to outlive it. decoded() may use
// a temporary tree only because the text is taken before the full expression ends. A missing child
// makes at(0) throw, which fails the test instead of reading past the end.
const db::Element& first(const db::Element& e) { return *e.elements().at(0); }
const db::Element& first(const brenk_readers::xml::Tree& t) { return first(t.root()); }

// What a text's character references decode to, read as an element's content.
std::string decoded(const std::string& text) { return first(db::parse_document("<a>" + text + "</a>", 4)).text(); }

// The full size is reserved up front, so the inputs of several hundred thousand copies below are
// built without regrowing the string.
std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(DocbookTree, DeclaredEntitiesExpand) {
  // The value of fullname holds a reference itself, so expansion has to go on inside replaced
  // text: &fullname; gives "&company; Pro", then "Widget Pro". The 4 is the tab stop.
  auto root = db::parse_document(
      "<!DOCTYPE article [ <!ENTITY company 'Widget'> <!ENTITY fullname '&company; Pro'> ]>"
      "<article><para>&fullname;</para></article>", 4);
  EXPECT_EQ(first(root).text(), "Widget Pro");
  // The first declaration of a name wins, so x stays "one". Declaring nbsp does not replace the
  // predefined name, which still gives U+00A0, the bytes C2 A0.
  auto twice = db::parse_document("<!DOCTYPE a [ <!ENTITY x 'one'> <!ENTITY x 'two'> <!ENTITY nbsp 'n'> ]><a>&x;&nbsp;</a>", 4);
  EXPECT_EQ(first(twice).text(), "one\xC2\xA0");
  // Expansion comes before the markup is read, so tags inside an entity value become elements and
  // not literal text.
  auto markup = db::parse_document("<!DOCTYPE book [ <!ENTITY hi '<emphasis>hello</emphasis>'> ]><para>&hi;</para>", 4);
  EXPECT_EQ(first(first(markup)).local(), "emphasis");
}

TEST(DocbookTree, SelfReferenceStopsAtTheBudget) {
  std::string text = "<!DOCTYPE a [ <!ENTITY a '&a;&a;'> ]><a>&a;</a>";
  // Each round would double the references without end. The result is the reference as it was
  // written, not a half-expanded run of copies.
  EXPECT_EQ(first(db::parse_document(text, 4)).text(), "&a;");
  // billion laughs
  std::string lol = "<!DOCTYPE l [ <!ENTITY l0 'lol'>";
  // Each level holds ten references to the one before, so l9 stands for 10^9 copies of "lol",
  // about 3 GB if it were expanded in full.
  for (int i = 1; i < 10; ++i)
    lol += " <!ENTITY l" + std::to_string(i) + " '" + repeat("&l" + std::to_string(i - 1) + ";", 10) + "'>";
  lol += " ]><a>&l9;</a>";
  // The expansion stops where the budget of bytes is spent, so the work is bounded by it.
  EXPECT_LE(first(db::parse_document(lol, 4)).text().size(), db::kEntityBudget + 16);
}

TEST(DocbookTree, CharacterReferences) {
  // An unknown name stays as written, while decimal, hexadecimal and plus-signed numbers all
  // decode to "A".
  EXPECT_EQ(decoded("&unknown; &#65;&#x41;&#+65;"), "&unknown; AAA");
  // Zero, a surrogate and a value above 0x10FFFF are not usable characters; each becomes U+FFFD,
  // the bytes EF BF BD.
  EXPECT_EQ(decoded("&#0;&#xD800;&#x110000;"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // A reference without valid digits is left alone. Decoding makes a single pass: "&amp;amp;"
  // turns into "&amp;" and is not decoded again to "&".
  EXPECT_EQ(decoded("&#xZZ;&amp;amp;"), "&#xZZ;&amp;");
  EXPECT_EQ(decoded("a & b"), "a & b");
  // Two names are a byte longer than their reference; the text around them stays whole.
  EXPECT_EQ(decoded("a&nGt;b&nLt;&lt;c"), "a\xE2\x89\xAB\xE2\x83\x92" "b\xE2\x89\xAA\xE2\x83\x92<c");
  // The growth adds up within one value: two references of 5 bytes each become 12 bytes, so a
  // buffer of the source's length would be too short.
  EXPECT_EQ(first(db::parse_document("<a x='&nGt;&nGt;'/>", 4)).attr("x").value_or(""),
            "\xE2\x89\xAB\xE2\x83\x92\xE2\x89\xAB\xE2\x83\x92");
}

TEST(DocbookTree, Parsing) {
  auto tree = db::parse_document("<para>a</wrong>b</para>", 4);
  const db::Element& root = tree.root();
  // An end tag closes the innermost open element whatever its name. Here "</wrong>" ends para, "b"
  // lands beside it in the root, and the late "</para>" adds nothing.
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(*root.children[1].text_node(), "b");
  // By the same rule "</a>" closes b, and a stays open until the input ends.
  auto open = db::parse_document("<a><b>text</a>", 4);
  EXPECT_EQ(first(first(open)).text(), "text");
  // Names are compared without their prefix, for elements as well as attributes, so xml:id is
  // found as "id".
  auto ns = db::parse_document("<db:para xml:id='p1'/>", 4);
  EXPECT_EQ(first(ns).local(), "para");
  EXPECT_EQ(first(ns).attr("id").value_or(""), "p1");
  auto attrs = db::parse_document("<e x=1 y='2'>", 4);
  const auto& e = first(attrs);
  // An unquoted value is not taken as a value: "1" becomes an attribute name of its own, which
  // makes three attributes with x and y.
  ASSERT_EQ(e.attributes().size(), 3u);
  EXPECT_EQ(e.attributes()[1].first, "1");
  EXPECT_EQ(e.attributes()[2].second, "2");
  auto cdata = db::parse_document("<p><![CDATA[a &amp; <b>]]><![CDATA[]]></p>", 4);
  // CDATA is kept raw, with no decoding and no tags. The empty section still counts as a child,
  // hence two.
  ASSERT_EQ(first(cdata).children.size(), 2u);
  EXPECT_EQ(*first(cdata).children[0].text_node(), "a &amp; <b>");
  // A comment that never closes swallows the rest of the input, including the q element.
  auto comment = db::parse_document("<p>a<!-- never closed <q>b</q></p>", 4);
  EXPECT_EQ(first(comment).text(), "a");
  // The tag counts towards the column: after "<p>" the first tab stands at column 3 and needs one
  // space to reach 4. After "ab" the second stands at column 2 and needs two.
  auto tabs = db::parse_document("<p>\tx\nab\tc</p>", 4);
  EXPECT_EQ(first(tabs).text(), " x\nab  c");  // columns count from the start of the line
  // A '>' in the internal subset does not end the declaration.
  auto subset = db::parse_document("<!DOCTYPE a [ <!ENTITY x 'a > b'> ]><a>&x;</a>", 4);
  EXPECT_EQ(first(subset).text(), "a > b");
  // The open quote hides the "]>" behind it, so the declaration runs to the end of the input and
  // leaves the root empty.
  EXPECT_EQ(db::parse_document("<!DOCTYPE a [ <!ENTITY x 'open ]>", 4).root().children.size(), 0u);
  // The byte order mark has to be skipped, or it would show up as a text child before p.
  auto bom = db::parse_document("\xEF\xBB\xBF<p>x</p>", 4);
  EXPECT_EQ(bom.root().children.size(), 1u);
}

TEST(DocbookTree, NestingLimit) {
  auto tree = db::parse_document(repeat("<section>", 600) + repeat("</section>", 600) + "<tail/>", 4);
  const db::Element& root = tree.root();
  const db::Element* e = &root;
  std::size_t depth = 0;
  // The walk follows the first child element at each level; siblings do not count towards the
  // depth.
  while (!e->elements().empty()) {
    e = e->elements().front();
    ++depth;
  }
  EXPECT_EQ(depth, 512u);  // 511 nest, the 512th level has no children
  // The tail element lands in the root beside the outermost section, so the end tags of the
  // sections past the limit have not upset the nesting.
  EXPECT_EQ(root.elements().size(), 2u);
}

TEST(DocbookTree, ScansStayLinear) {
  struct Hostile {
    const char* name;
    std::function<std::string(std::size_t)> make;
    std::size_t n;  // the largest size; the growth is judged from n / 16 to n / 4 (and to n)
  };
  // Most of these inputs open something whose end never comes. Searching the whole rest of the
  // text again from each opening would make the work grow with the square of n.
  const Hostile cases[] = {
      {"references without ';'",
       [](std::size_t n) { return "<!DOCTYPE a [ <!ENTITY x 'y'> ]><a>" + repeat("&x", n) + "</a>"; }, 200000},
      {"decoding without ';'", [](std::size_t n) { return "<a>" + repeat("&amp", n) + "</a>"; }, 300000},
      {"unterminated values", [](std::size_t n) { return "<!DOCTYPE a [ " + repeat("<!ENTITY x '", n) + " ]><a/>"; },
       100000},
      {"entity names without end",
       [](std::size_t n) { return "<!DOCTYPE a [ " + repeat("<!ENTITY", n) + " ]><a/>"; }, 200000},
      {"deep nesting", [](std::size_t n) { return repeat("<a>", n); }, 200000},
      {"quadratic blowup",
       [](std::size_t n) {
         // A value of n bytes referenced n times asks for n * n bytes, 10^10 at the largest size,
         // from an input of about 4n. Growth stays linear only if the entity budget cuts the
         // expansion off.
         return "<!DOCTYPE a [ <!ENTITY x '" + std::string(n, 'x') + "'> ]><a>" + repeat("&x;", n) + "</a>";
       },
       100000},
  };
  for (const Hostile& h : cases) {
    EXPECT_TRUE(growth::scales(h.make, [](const std::string& text) { db::parse_document(text, 4); }, h.n / 16)) << h.name;
  }
}

TEST(DocbookTree, MathmlOverTheTree) {
  // The mml prefix is ignored on the attribute too, otherwise mathvariant would be missed and y
  // would not come out bold.
  auto root = db::parse_document(
      "<mml:math><mml:msup><mml:mi>x</mml:mi><mml:mn>2</mml:mn></mml:msup>"
      "<mml:mi mml:mathvariant='bold'>y</mml:mi></mml:math>", 4);
  EXPECT_EQ(brenk_readers::mathml::to_tex(first(root)), "x^{2}\\mathbf{y}");
}

namespace ast = brenk_ast::ast;

TEST(DocbookTree, InlineRuns) {
  ast::Inlines run;
  db::push_text("  a \n b  ", run);
  // A run of white space becomes one inline: SoftBreak if it holds a line feed, Space if not. The
  // text gives Space, "a", SoftBreak, "b", Space.
  ASSERT_EQ(run.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<ast::Space>(run[0].v));
  EXPECT_TRUE(std::holds_alternative<ast::SoftBreak>(run[2].v));
  EXPECT_TRUE(std::holds_alternative<ast::Space>(run[4].v));
  ast::Inlines done = db::trim(db::normalize(run));
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(std::get<ast::Str>(done[0].v).text, "a");
  EXPECT_TRUE(std::holds_alternative<ast::SoftBreak>(done[1].v));
  // Space then SoftBreak become one SoftBreak; neighbouring Str and Emph merge.
  ast::Inlines mixed{ast::Str{"a"}, ast::Str{"b"}, ast::Space{}, ast::SoftBreak{}, ast::Space{},
                     ast::Emph{{ast::Str{"x"}}}, ast::Emph{{ast::Str{"y"}}}};
  ast::Inlines merged = db::normalize(mixed);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(std::get<ast::Str>(merged[0].v).text, "ab");
  EXPECT_TRUE(std::holds_alternative<ast::SoftBreak>(merged[1].v));
  // Merging two Emph joins their content but does not normalize it again, so "x" and "y" remain
  // two Str.
  EXPECT_EQ(std::get<ast::Emph>(merged[2].v).content.size(), 2u);
  ast::Blocks blocks;
  ast::Inlines spaces{ast::Space{}, ast::SoftBreak{}};
  // Inlines that are nothing but white space make no block.
  db::flush(db::FlushKind::Para, spaces, blocks);
  EXPECT_TRUE(blocks.empty());
  db::flush(db::FlushKind::Plain, run, blocks);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Plain>(blocks[0].v));
  // flush empties the run it is given, so the caller can go on collecting into the same variable.
  EXPECT_TRUE(run.empty());
}

}  // namespace test_docbook_tree
