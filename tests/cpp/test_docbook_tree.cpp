// The DocBook parser and element tree: entities declared in the internal subset and their
// budgets, character references, the 512-element limit, tabs, and the searches that must stay
// linear; MathML over the DocBook tree.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "readers/docbook/tree.hpp"
#include "readers/mathml/mathml.hpp"

namespace db = brenk_readers::docbook;

namespace {

const db::Element& first(const db::Element& e) { return *e.elements().at(0); }

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

template <class F>
double seconds(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST(DocbookTree, DeclaredEntitiesExpand) {
  auto root = db::parse_document(
      "<!DOCTYPE article [ <!ENTITY company 'Widget'> <!ENTITY fullname '&company; Pro'> ]>"
      "<article><para>&fullname;</para></article>", 4);
  EXPECT_EQ(first(root).text(), "Widget Pro");
  auto twice = db::parse_document("<!DOCTYPE a [ <!ENTITY x 'one'> <!ENTITY x 'two'> <!ENTITY nbsp 'n'> ]><a>&x;&nbsp;</a>", 4);
  EXPECT_EQ(first(twice).text(), "one\xC2\xA0");
  auto markup = db::parse_document("<!DOCTYPE book [ <!ENTITY hi '<emphasis>hello</emphasis>'> ]><para>&hi;</para>", 4);
  EXPECT_EQ(first(first(markup)).local(), "emphasis");
}

TEST(DocbookTree, SelfReferenceStopsAtTheBudget) {
  std::string text = "<!DOCTYPE a [ <!ENTITY a '&a;&a;'> ]><a>&a;</a>";
  std::string out;
  double t = seconds([&] { out = first(db::parse_document(text, 4)).text(); });
  EXPECT_EQ(out, "&a;");
  EXPECT_LT(t, 5.0);
  // billion laughs
  std::string lol = "<!DOCTYPE l [ <!ENTITY l0 'lol'>";
  for (int i = 1; i < 10; ++i)
    lol += " <!ENTITY l" + std::to_string(i) + " '" + repeat("&l" + std::to_string(i - 1) + ";", 10) + "'>";
  lol += " ]><a>&l9;</a>";
  t = seconds([&] { out = first(db::parse_document(lol, 4)).text(); });
  EXPECT_LT(t, 5.0);
  EXPECT_LE(out.size(), db::kEntityBudget + 16);
}

TEST(DocbookTree, CharacterReferences) {
  EXPECT_EQ(db::decode_entities("&unknown; &#65;&#x41;&#+65;"), "&unknown; AAA");
  EXPECT_EQ(db::decode_entities("&#0;&#xD800;&#x110000;"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(db::decode_entities("&#xZZ;&amp;amp;"), "&#xZZ;&amp;");
  EXPECT_EQ(db::decode_entities("a & b"), "a & b");
}

TEST(DocbookTree, Parsing) {
  auto root = db::parse_document("<para>a</wrong>b</para>", 4);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(*root.children[1].text(), "b");
  auto open = db::parse_document("<a><b>text</a>", 4);
  EXPECT_EQ(first(first(open)).text(), "text");
  auto ns = db::parse_document("<db:para xml:id='p1'/>", 4);
  EXPECT_EQ(first(ns).local(), "para");
  EXPECT_EQ(first(ns).attr("id").value_or(""), "p1");
  auto attrs = db::parse_document("<e x=1 y='2'>", 4);
  const auto& e = first(attrs);
  ASSERT_EQ(e.attrs.size(), 3u);
  EXPECT_EQ(e.attrs[1].first, "1");
  EXPECT_EQ(e.attrs[2].second, "2");
  auto cdata = db::parse_document("<p><![CDATA[a &amp; <b>]]><![CDATA[]]></p>", 4);
  ASSERT_EQ(first(cdata).children.size(), 2u);
  EXPECT_EQ(*first(cdata).children[0].text(), "a &amp; <b>");
  auto comment = db::parse_document("<p>a<!-- never closed <q>b</q></p>", 4);
  EXPECT_EQ(first(comment).text(), "a");
  auto tabs = db::parse_document("<p>\tx\nab\tc</p>", 4);
  EXPECT_EQ(first(tabs).text(), " x\nab  c");  // columns count from the start of the line
  auto bom = db::parse_document("\xEF\xBB\xBF<p>x</p>", 4);
  EXPECT_EQ(bom.children.size(), 1u);
}

TEST(DocbookTree, NestingLimit) {
  auto root = db::parse_document(repeat("<section>", 600) + repeat("</section>", 600) + "<tail/>", 4);
  const db::Element* e = &root;
  std::size_t depth = 0;
  while (!e->elements().empty()) {
    e = e->elements().front();
    ++depth;
  }
  EXPECT_EQ(depth, 512u);  // 511 nest, the 512th level has no children
  EXPECT_EQ(root.elements().size(), 2u);
}

TEST(DocbookTree, ScansStayLinear) {
  struct Hostile {
    const char* name;
    std::string text;
  };
  const Hostile cases[] = {
      {"references without ';'", "<!DOCTYPE a [ <!ENTITY x 'y'> ]><a>" + repeat("&x", 200000) + "</a>"},
      {"decoding without ';'", "<a>" + repeat("&amp", 300000) + "</a>"},
      {"unterminated values", "<!DOCTYPE a [ " + repeat("<!ENTITY x '", 100000) + " ]><a/>"},
      {"entity names without end", "<!DOCTYPE a [ " + repeat("<!ENTITY", 200000) + " ]><a/>"},
      {"deep nesting", repeat("<a>", 200000)},
      {"quadratic blowup", "<!DOCTYPE a [ <!ENTITY x '" + std::string(100000, 'x') + "'> ]><a>" +
                               repeat("&x;", 100000) + "</a>"},
  };
  for (const Hostile& h : cases) {
    double t = seconds([&] { db::parse_document(h.text, 4); });
    EXPECT_LT(t, 5.0) << h.name;
  }
}

TEST(DocbookTree, MathmlOverTheTree) {
  auto root = db::parse_document(
      "<mml:math><mml:msup><mml:mi>x</mml:mi><mml:mn>2</mml:mn></mml:msup>"
      "<mml:mi mml:mathvariant='bold'>y</mml:mi></mml:math>", 4);
  EXPECT_EQ(brenk_readers::mathml::to_tex(first(root)), "x^{2}\\mathbf{y}");
}

#include "readers/docbook/runs.hpp"

namespace ast = brenk_ast::ast;

TEST(DocbookTree, InlineRuns) {
  ast::Inlines run;
  db::push_text("  a \n b  ", run);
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
  EXPECT_EQ(std::get<ast::Emph>(merged[2].v).content.size(), 2u);
  ast::Blocks blocks;
  ast::Inlines spaces{ast::Space{}, ast::SoftBreak{}};
  db::flush(db::FlushKind::Para, spaces, blocks);
  EXPECT_TRUE(blocks.empty());
  db::flush(db::FlushKind::Plain, run, blocks);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Plain>(blocks[0].v));
  EXPECT_TRUE(run.empty());
}
