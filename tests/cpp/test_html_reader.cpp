// Internals of the HTML reader that convert() does not reach: the token stream, the element
// tree's flags and queries, and inline conversion of node lists.
#include <gtest/gtest.h>

#include <string>

#include "readers/html/convert/converter.hpp"
#include "readers/html/tokenize.hpp"
#include "readers/html/tree.hpp"

namespace tk = brenk_readers::html::tokenize;
namespace tr = brenk_readers::html::tree;
namespace ast = brenk_ast::ast;

namespace {

std::vector<tr::Node> parse(std::string_view s) { return tr::build_tree(tk::tokenize(s)); }

const tr::Element& el(const std::vector<tr::Node>& nodes, std::size_t i) { return *nodes.at(i).element(); }

}  // namespace

TEST(HtmlTokenize, TextRunsAndComments) {
  auto t = tk::tokenize("</ b>");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(std::get<tk::Text>(t[0]).text, "<");
  EXPECT_EQ(std::get<tk::Text>(t[1]).text, "/ b>");
  t = tk::tokenize("<!-->x");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(std::get<tk::Comment>(t[0]).markup, "<!-->x");
  t = tk::tokenize("<!---->");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(std::get<tk::Comment>(t[0]).markup, "<!---->");
}

TEST(HtmlTokenize, StartTags) {
  auto t = tk::tokenize("<P CLASS=Big><br/><br /><a/b><div");
  ASSERT_EQ(t.size(), 5u);
  auto& p = std::get<tk::StartTag>(t[0]);
  EXPECT_EQ(p.name, "p");
  ASSERT_EQ(p.attributes.size(), 1u);
  EXPECT_EQ(p.attributes[0], tk::Attribute("class", "Big"));
  EXPECT_FALSE(p.self_closing);
  EXPECT_TRUE(std::get<tk::StartTag>(t[1]).self_closing);
  EXPECT_TRUE(std::get<tk::StartTag>(t[2]).self_closing);
  EXPECT_FALSE(std::get<tk::StartTag>(t[3]).self_closing);
  EXPECT_EQ(std::get<tk::StartTag>(t[3]).attributes.at(0).first, "b");
  EXPECT_EQ(std::get<tk::StartTag>(t[4]).name, "div");
  t = tk::tokenize("</br/>");
  EXPECT_EQ(std::get<tk::EndTag>(t.at(0)).name, "br/");
  EXPECT_EQ(tk::collect_lower("\xC3\x89T\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
}

TEST(HtmlTokenize, References) {
  EXPECT_EQ(tk::decode_entities("x&lang=en", false), "x&lang=en");
  EXPECT_EQ(tk::decode_entities("x&lang;", false), "x\u27E8");
  EXPECT_EQ(tk::decode_entities("&amp=", false), "&=");
  EXPECT_EQ(tk::decode_entities("&amp=", true), "&amp=");
  EXPECT_EQ(tk::decode_entities("&amp x", true), "& x");
  EXPECT_EQ(tk::decode_entities("&", false), "&");
}

TEST(HtmlTree, FlagsAndImpliedEnds) {
  auto n = parse("<ul><li>a<li>b</ul>");
  ASSERT_EQ(n.size(), 1u);
  EXPECT_TRUE(el(n, 0).closed);
  ASSERT_EQ(el(n, 0).children.size(), 2u);
  EXPECT_FALSE(el(el(n, 0).children, 0).closed);
  n = parse("<table><tr><td>a<td>b<tr><td>c</table>");
  ASSERT_EQ(el(n, 0).children.size(), 2u);
  EXPECT_EQ(el(el(n, 0).children, 0).children.size(), 2u);
  n = parse("</p><br><br/>");
  ASSERT_EQ(n.size(), 3u);
  EXPECT_TRUE(el(n, 0).stray && el(n, 0).closed);
  EXPECT_TRUE(el(n, 1).void_);
  EXPECT_FALSE(el(n, 2).void_);
  EXPECT_TRUE(el(n, 2).closed);
  EXPECT_EQ(tr::serialize_element(el(parse("<div><b>x</b></div>"), 0)), "<div>x</div>");
  EXPECT_EQ(tr::serialize_element(el(parse("<script type='x'>a<b</script>"), 0)),
            "<script type=\"x\">a<b</script>");
  EXPECT_EQ(tr::style_property("color: red; FONT-VARIANT : small-caps", "font-variant"), "small-caps");
  EXPECT_FALSE(tr::style_property("font-variant", "font-variant"));
}

TEST(HtmlTree, DeepTreesAreBuiltAndFreedWithoutRecursion) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "<span>";
  text += "x";
  auto n = parse(text);
  std::string all;
  tr::gather_text(n, all);
  EXPECT_EQ(all, "x");
  tr::Element root;
  root.children = std::move(n);
  tr::Element deep;
  for (int i = 0; i < 200000; ++i) {
    tr::Element outer;
    outer.name = "b";
    outer.children.push_back(tr::Node{std::move(deep)});
    deep = std::move(outer);
  }
}

TEST(HtmlConvert, InlinesFromNodesKeepsRawHtml) {
  auto n = parse(" <b>x</b> <foo>y</foo> ");
  ast::Inlines got = brenk_readers::html::convert::inlines_from_nodes(n);
  ast::Inlines want{ast::Strong{ast::Inlines{ast::Str{"x"}}}, ast::Space{}, ast::RawInline{"html", "<foo>"},
                    ast::Str{"y"}, ast::RawInline{"html", "</foo>"}};
  EXPECT_EQ(got, want);
}
