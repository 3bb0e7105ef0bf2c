// The writers' XML builder in the formula writers' forms (the package parts' form is tested with
// the containers): the forms it writes, the queries the formula writers ask, dropping deep trees.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/container/xml.hpp"

namespace test_writer_xml {

namespace xo = brenk_core::container::xml;
using Element = xo::StaticElement;
using Node = xo::StaticNode;

namespace {

// Builds small trees, writes them through a form and compares the exact bytes. render() collects
// them in a fresh string and uses this pair form when a test names none. Here a childless element
// still gets both a start and an end tag, and no element name is set for preserving blanks. The
// last test has little to compare: it checks mainly by reaching its end.
constexpr xo::Form kPairs{.self_close_empty = false};

std::string render(const Element& e, const xo::Form& form = kPairs) {
  std::string out;
  e.render_into(out, form);
  return out;
}

}  // namespace

TEST(WriterXml, Forms) {
  const xo::Form pairs = kPairs;
  const xo::Form parts{};
  // As the rows below show, the mark needs an element named m:t whose only child is a text that
  // starts or ends with white space. So " a" is marked, while "a b", an empty text and the pair "
  // a" and "b " are not.
  const xo::Form omml{.self_close_empty = true, .preserve_blanks_in = "m:t"};
  struct Case {
    const char* what;
    Element element;
    const xo::Form* form;
    const char* expected;
  };
  // A line feed becomes a reference in an attribute but stays raw in text, as a tab does. An empty
  // text still counts as a child, so m:t holding one gets two tags even where childless elements
  // are written whole.
  Case cases[] = {
      {"empty element as a pair", Element("mrow"), &pairs, "<mrow></mrow>"},
      {"empty descendants as pairs", Element("math").child(Element("mrow").child(Element("mi"))).child(Element("mspace")),
       &pairs, "<math><mrow><mi></mi></mrow><mspace></mspace></math>"},
      {"escapes in text and attributes", Element("mo").attr("form", "a\"<&\n").text("<&>\t"), &pairs,
       "<mo form=\"a&quot;&lt;&amp;&#10;\">&lt;&amp;&gt;\t</mo>"},
      {"attributes in the order added", Element("mi").attr("b", "1").attr("a", "2").attr("b", "3"), &pairs,
       "<mi b=\"1\" a=\"2\" b=\"3\"></mi>"},
      {"empty element whole", Element("m:r").child(Element("m:rPr")), &omml, "<m:r><m:rPr /></m:r>"},
      {"empty element with attributes whole", Element("m:jc").attr("m:val", "center"), &omml,
       "<m:jc m:val=\"center\" />"},
      {"leading blank preserved", Element("m:r").child(Element("m:t").text(" a")), &omml,
       "<m:r><m:t xml:space=\"preserve\"> a</m:t></m:r>"},
      {"trailing line feed preserved, after the attributes", Element("m:t").attr("k", "v").text("a\n"), &omml,
       "<m:t k=\"v\" xml:space=\"preserve\">a\n</m:t>"},
      {"inner blank: no mark", Element("m:t").text("a b"), &omml, "<m:t>a b</m:t>"},
      {"empty text: no mark", Element("m:t").text(""), &omml, "<m:t></m:t>"},
      {"two text children: no mark", Element("m:t").text(" a").text("b "), &omml, "<m:t> ab </m:t>"},
      {"another element's blanks: no mark", Element("w:t").text(" a "), &omml, "<w:t> a </w:t>"},
      {"the pair form marks nothing", Element("m:t").text(" a"), &pairs, "<m:t> a</m:t>"},
      {"the parts' form: empty elements whole, no mark", Element("m:t").text(" a").child(Element("b")), &parts,
       "<m:t> a<b /></m:t>"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.element, *c.form), c.expected) << c.what;
}

TEST(WriterXml, BuildingAndQueries) {
  Element e("mi");
  e.attr("mathvariant", "normal");
  EXPECT_TRUE(e.is("mi"));
  EXPECT_FALSE(e.is("mo"));
  EXPECT_TRUE(e.has_attr("mathvariant"));
  // Names are compared whole: math is only the start of mathvariant and must not match.
  EXPECT_FALSE(e.has_attr("math"));
  Node text(std::string("x"));
  ASSERT_NE(text.text(), nullptr);
  EXPECT_EQ(text.element(), nullptr);
  std::vector<Element> list;
  list.emplace_back("a");
  list.emplace_back("b");
  Element wrapped = Element("m:e").children_from(std::move(list));
  EXPECT_EQ(render(wrapped), "<m:e><a></a><b></b></m:e>");
  EXPECT_EQ(render(std::move(e).child(std::move(text))), "<mi mathvariant=\"normal\">x</mi>");
}

// Owned and viewed names are one builder: the same tree writes the same bytes either way, in
// every form, and a copy writes what its original does.
TEST(WriterXml, OwnedAndViewedNamesWriteTheSame) {
  // Only the type of tag counts, picking the owning or the viewing element; its value is ignored.
  // The names are string literals, so a viewed name is still valid once the lambda has returned.
  auto build = [](auto tag) {
    using E = decltype(tag);
    E root("w:r");
    root.attr("w:a", "1\t\"<");
    root.child(E("w:t").text(" x "));
    root.child(E("m:e").child(E("m:sub")).text("a&b"));
    root.push(E("w:br"));
    root.push_raw("<raw/>");
    return root;
  };
  const xo::Element owned = build(xo::Element("x"));
  const Element viewed = build(Element("x"));
  const xo::Form omml{.self_close_empty = true, .preserve_blanks_in = "w:t"};
  for (const xo::Form* form : {&kPairs, &omml}) {
    std::string a, b;
    owned.render_into(a, *form);
    viewed.render_into(b, *form);
    EXPECT_EQ(a, b);
  }
  std::string a, b;
  owned.render_into(a);
  viewed.render_into(b);
  // The spelled-out result is needed beside the comparisons, as two builders with the same mistake
  // would still agree with each other.
  EXPECT_EQ(a, "<w:r w:a=\"1&#9;&quot;&lt;\"><w:t> x </w:t><m:e><m:sub />a&amp;b</m:e><w:br /><raw/></w:r>");
  EXPECT_EQ(a, b);
  EXPECT_EQ(owned.render_document_pretty(), viewed.render_document_pretty());
  const Element copy = viewed;
  EXPECT_EQ(copy.render_document_pretty(), viewed.render_document_pretty());
  EXPECT_EQ(copy.last_child_element_name(), std::optional<std::string_view>("w:br"));
}

TEST(WriterXml, DeepTreesDropWithoutRecursion) {
  // A chain of scripts nests one element per script; dropping it must not recurse.
  constexpr int kDepth = 1000000;
  Element root("mrow");
  // Each round moves the tree so far into a new msub and assigns that back, so root is already
  // moved from when it is overwritten and no deep tree is dropped inside the loop.
  for (int i = 0; i < kDepth; ++i) root = Element("msub").child(std::move(root)).child(Element("mi").text("x"));
  // The drop comes when moved leaves scope. A destructor that called itself once per level would
  // run out of stack there, which shows as a crash, not as a failed expectation.
  Element moved = std::move(root);
  EXPECT_EQ(moved.children.size(), 2u);
}

}  // namespace test_writer_xml
