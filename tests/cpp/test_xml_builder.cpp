// The XML element builder: compact and indented forms, documents, and the escapes.
#include <gtest/gtest.h>

#include <string>

#include "core/container/xml.hpp"
#include "growth.hpp"

namespace test_xml_builder {

namespace xml = brenk_core::container::xml;
using xml::Element;

namespace {

// Checks the builder from whole documents down to single characters by comparing exact output.
// compact() writes a tree in the default form with no white space added, and pretty() indents it
// by two spaces per level from a given depth. chain() makes trees so deep that recursion per level
// could exhaust the stack, and growth::scales watches how the cost of handling them grows.
std::string compact(const Element& e) {
  std::string out;
  e.render_into(out);
  return out;
}

std::string pretty(const Element& e, std::size_t depth = 0) {
  std::string out;
  e.render_pretty(out, depth);
  return out;
}

}  // namespace

TEST(XmlBuilder, CompactForms) {
  struct Case {
    const char* what;
    Element element;
    const char* expected;
  };
  // A br with an empty text has a child and so gets two tags, unlike the bare br. An apostrophe in
  // a value stays as it is, because values are written between double quotes.
  Case cases[] = {
      {"empty element", Element("br"), "<br />"},
      {"one empty text", Element("br").text(""), "<br></br>"},
      {"escaped attribute", Element("a").attr("href", "x?a=1&b=2"), "<a href=\"x?a=1&amp;b=2\" />"},
      {"quote, line feed, tab, carriage return in a value", Element("a").attr("t", "\"x\"\n\t\r'"),
       "<a t=\"&quot;x&quot;&#10;&#9;&#13;'\" />"},
      {"repeated attribute kept in order", Element("w:p").attr("a", "1").attr("b", "2").attr("a", "3"),
       "<w:p a=\"1\" b=\"2\" a=\"3\" />"},
      {"mixed children, no white space added",
       Element("p").text("a<b").child(Element("b").text("x")).text(" & ").child(Element("i")),
       "<p>a&lt;b<b>x</b> &amp; <i /></p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact(c.element), c.expected) << c.what;

  Element raw("r");
  raw.push_raw("<m:oMath>&raw;</m:oMath>");
  raw.push(Element("x"));
  EXPECT_EQ(compact(raw), "<r><m:oMath>&raw;</m:oMath><x /></r>");
}

TEST(XmlBuilder, NamedElementsChangeInPlace) {
  Element e("p");
  e.attr("k", "v").text("t");
  // The result is discarded, so child has to change e itself or c would be missing from the
  // output.
  e.child(Element("c"));
  EXPECT_EQ(compact(e), "<p k=\"v\">t<c /></p>");
}

TEST(XmlBuilder, PrettyForms) {
  EXPECT_EQ(pretty(Element("p").text("a").text("b")), "<p>ab</p>");
  // One element among the children puts each child, the text y included, on its own line. With
  // texts alone, as above, they stay joined, since a break would add to the text.
  EXPECT_EQ(pretty(Element("body").child(Element("p").text("x")).text("y")),
            "<body>\n  <p>x</p>\n  y\n</body>");
  EXPECT_EQ(pretty(Element("e"), 2), "    <e />");

  Element nested("a");
  nested.push(Element("b").child(Element("c").attr("k", "<")).text("t"));
  nested.push_raw("<raw/>");
  // Starting at depth 1, a stands at two spaces, b at four and c at six; the raw piece is placed
  // like a child element.
  EXPECT_EQ(pretty(nested, 1),
            "  <a>\n"
            "    <b>\n"
            "      <c k=\"&lt;\" />\n"
            "      t\n"
            "    </b>\n"
            "    <raw/>\n"
            "  </a>");
}

TEST(XmlBuilder, Documents) {
  const Element root = Element("root").child(Element("leaf").text("v"));
  EXPECT_EQ(root.render_document(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><leaf>v</leaf></root>");
  EXPECT_EQ(root.render_document_pretty(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <leaf>v</leaf>\n</root>\n");
  EXPECT_EQ(xml::kDeclaration.size(), 39u);  // 38 characters and a line feed
}

TEST(XmlBuilder, LastChildElementName) {
  Element e("p");
  EXPECT_EQ(e.last_child_element_name(), std::nullopt);
  e.text("only text");
  EXPECT_EQ(e.last_child_element_name(), std::nullopt);
  e.push(Element("a"));
  e.push(Element("b"));
  e.text("tail");
  e.push_raw("<raw/>");
  EXPECT_EQ(e.last_child_element_name(), "b");
}

TEST(XmlEscape, Text) {
  EXPECT_EQ(xml::escape_text("a < b & c > d"), "a &lt; b &amp; c &gt; d");
  EXPECT_EQ(xml::escape_text("\"quotes\" 'stay'"), "\"quotes\" 'stay'");
  EXPECT_EQ(xml::escape_text("t\tl\nc\r."), "t\tl\nc\r.");
  // Form feed, U+0001, U+FFFE and U+FFFF are not XML characters and are dropped.
  EXPECT_EQ(xml::escape_text("a\fb\x01" "c\xEF\xBF\xBE" "d\xEF\xBF\xBF" "e"), "abcde");
  // Neighbours of the dropped ones stay: U+FFFD, U+FFBF, U+E000, U+10000, DEL and C1 controls.
  const std::string kept = "\xEF\xBF\xBD\xEF\xBE\xBF\xEE\x80\x80\xF0\x90\x80\x80\x7F\xC2\x85";
  EXPECT_EQ(xml::escape_text(kept), kept);
  EXPECT_EQ(xml::escape_text("\xEF\xBF"), "\xEF\xBF");  // a cut sequence is copied, not read past
}

TEST(XmlEscape, Attribute) {
  EXPECT_EQ(xml::escape_attribute("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;'d'");
  // A parser turns raw white space in an attribute value into spaces, so these three survive only
  // as references.
  EXPECT_EQ(xml::escape_attribute("\t\n\r"), "&#9;&#10;&#13;");
  EXPECT_EQ(xml::escape_attribute("x\x0B" "y\xEF\xBF\xBF"), "xy");
  std::string out = "keep:";
  xml::escape_attribute_into(out, "&");
  EXPECT_EQ(out, "keep:&amp;");
}

TEST(XmlEscape, IsXmlChar) {
  // The two lists meet at each edge: 0x1F and 0x20, 0xD7FF and 0xD800, 0xDFFF and 0xE000, 0xFFFD
  // and 0xFFFE, 0xFFFF and 0x10000.
  const char32_t yes[] = {0x9, 0xA, 0xD, 0x20, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x10FFFF};
  const char32_t no[] = {0x0, 0x8, 0xB, 0xC, 0x1F, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF};
  for (char32_t c : yes) EXPECT_TRUE(xml::is_xml_char(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : no) EXPECT_FALSE(xml::is_xml_char(c)) << std::hex << static_cast<unsigned>(c);
}

// A chain of `depth` elements under the root, the innermost holding "x" or empty.
Element chain(std::size_t depth, bool leaf_text = true) {
  Element root("d");
  Element* at = &root;
  for (std::size_t i = 0; i < depth; ++i) {
    at->push(Element("d"));
    // A push can relocate only the children of the element pushed into, and the pointer then steps
    // down to the new child, so it stays valid. A depth of 2 gives three nested elements, the root
    // included.
    at = &std::get<Element>(at->children.back().value);
  }
  if (leaf_text) at->text("x");
  return root;
}

TEST(XmlBuilder, AMillionLevelsAreDroppedWithoutRecursion) {
  constexpr std::size_t kDepth = 1000000;
  Element root = chain(kDepth);
  // Siblings beside the deep branch go with it.
  root.push(Element("e").text("t"));
  root.push_raw("<r/>");
  Element moved = std::move(root);
  EXPECT_EQ(moved.children.size(), 3u);
  EXPECT_EQ(moved.last_child_element_name(), "e");
}

TEST(XmlBuilder, DeepTreesRenderCopyAndDropWithoutRecursion) {
  constexpr std::size_t kDepth = 100000;
  Element root = chain(kDepth);
  std::string flat;
  root.render_into(flat);
  // Each of the kDepth + 1 elements writes 3 characters to open and 4 to close, and x adds one:
  // 700008 in all. The first kDepth start tags take 300000, so the 12 characters after them hold
  // the innermost element and one more end tag.
  EXPECT_EQ(flat.size(), (kDepth + 1) * 7 + 1);
  EXPECT_EQ(flat.substr(kDepth * 3, 12), "<d>x</d></d>");
  {
    const Element copy = root;  // dropped at the end of the block
    std::string again;
    copy.render_into(again);
    EXPECT_EQ(again, flat);
  }
  {
    Element moved = std::move(root);
  }
  EXPECT_TRUE(growth::scales([](std::size_t depth) {
    Element tree = chain(depth);
    std::string out;
    tree.render_into(out);
    const Element copy = tree;
  }, kDepth / 16));
  // The indented form grows with the square of the depth, so a shallower tree does for it.
  auto empty_chain = [](std::size_t depth) { return chain(depth, false); };
  Element shallow = empty_chain(2000);
  const std::string indented = pretty(shallow);
  EXPECT_TRUE(indented.ends_with("\n  </d>\n</d>"));
  // The innermost of the 2001 elements is at level 2000, so 4000 spaces precede it. With two
  // indented tags for each level above, the indentation comes to 8000000 spaces.
  EXPECT_NE(indented.find("\n" + std::string(4000, ' ') + "<d />\n"), std::string::npos);
  EXPECT_TRUE(growth::scales(empty_chain, [](const Element& tree) { pretty(tree); }, 2000 / 16, growth::kSizeFactor,
                             growth::kSquareTimeFactor));
}

}  // namespace test_xml_builder
