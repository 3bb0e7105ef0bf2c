// Identifiers as XML names, URIs as XML consumers take them, and raw HTML re-serialised for
// each XML dialect: the edges a conversion reaches only through whole documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writers/common/xml_name.hpp"
#include "writers/html/raw_xml.hpp"

namespace test_xml_names {

namespace {

namespace xn = brenk_writers::common::xml_name;
namespace rx = brenk_writers::html::raw_xml;

TEST(XmlName, NamesStayAndOthersBecomeOne) {
  struct Case {
    const char* id;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"intro", "intro"},
      {"_x", "_x"},
      {"caf\xC3\xA9-1.2", "caf\xC3\xA9-1.2"},      // letters beyond ASCII, digits, '-' and '.' stay
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},  // ideographs are name characters
      {"1-introduction", "id_1-introduction"},  // a digit may not start a name
      {"sec:one", "sec_one"},                   // no colons (namespaces)
      {"Time Validity Errors", "Time_Validity_Errors"},
      {"-x", "id_-x"},
      {"a/b(c)", "a_b_c_"},
      {"\xE2\x80\x94", "id__"},                 // an em dash is no name character at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xn::to_name(c.id), c.name) << c.id;
    EXPECT_TRUE(std::string(c.name).empty() || xn::is_name(c.name)) << c.name;
    EXPECT_EQ(xn::to_name(c.name), c.name) << "mapping twice changes nothing: " << c.name;
  }
}

TEST(XmlName, UrisKeepWhatTheyMayHold) {
  struct Case {
    const char* uri;
    bool non_ascii;
    const char* encoded;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b=c&d=%20#frag", false, "https://example.com/a?b=c&d=%20#frag"},
      {"https://example.com/a?q=\"x\"", false, "https://example.com/a?q=%22x%22"},
      {"https://matrix.to/#/#room:example.org", false, "https://matrix.to/#/%23room:example.org"},
      {"a b<c>", false, "a%20b%3Cc%3E"},
      {"100%", false, "100%25"},
      {"%zz%4", false, "%25zz%254"},
      {"http://[::1]:80/[x]", false, "http://[::1]:80/%5Bx%5D"},  // brackets only around an address
      {"//[::1]/a", false, "//[::1]/a"},
      {"\xC3\xA4.html", false, "\xC3\xA4.html"},
      {"\xC3\xA4.html", true, "%C3%A4.html"},
      {"a\\b{c}|d^e`f", false, "a%5Cb%7Bc%7D%7Cd%5Ee%60f"},
  };
  for (const auto& c : cases) EXPECT_EQ(xn::encode_uri(c.uri, c.non_ascii), c.encoded) << c.uri;
}

std::string block(const char* html, rx::Dialect d) {
  rx::Options o;
  o.dialect = d;
  return rx::block(html, o);
}

TEST(RawXml, BlocksByDialect) {
  using D = rx::Dialect;
  struct Case {
    const char* html;
    D dialect;
    const char* xml;
  };
  const std::vector<Case> cases = {
      {"<br>", D::Xhtml10, "<br />"},
      {"<P ALIGN=Center>x</P>", D::Xhtml10, "<p align=\"center\">x</p>"},
      {"<p align=center>x</p>", D::Xhtml5, "<p>x</p>"},               // obsolete in EPUB 3
      {"<u>x</u>", D::Xhtml11, "<span class=\"underline\">x</span>"},  // XHTML 1.1 has no u
      {"<img src=a.png>", D::Xhtml10, "<img src=\"a.png\" alt=\"\" />"},
      {"<a name=x></a>", D::Xhtml11, "<a id=\"x\"></a>"},
      {"<a id=\"1 2\"></a>", D::Xhtml10, "<a id=\"id_1_2\"></a>"},
      {"<a id=\"1 2\"></a>", D::Xhtml5, "<a id=\"1_2\"></a>"},
      {"<div><p>a</div>", D::Xhtml10, "<div>a</div>"},                // an open p goes, its text stays
      {"<b>x", D::Xhtml10, "x"},
      {"</b>x", D::Xhtml10, "x"},
      {"<string>x", D::Xhtml10, "&lt;string&gt;x"},                    // no HTML: the author's text
      {"<my-el>x</my-el>", D::Xhtml5, "x"},
      {"<script>alert(1)</script>x", D::Xhtml5, "x"},
      {"<!-- a -- b -->x<!-- c -->", D::Xhtml10, "x<!-- c -->"},
      {"<ul><li>a</li>text</ul>", D::Xhtml10, "atext"},                // text may not stand in a list
      {"<table><tr><td>a</td></tr></table>", D::Xhtml5, "<table><tr><td>a</td></tr></table>"},
      {"<table><tbody></tbody></table>", D::Xhtml10, ""},              // XHTML 1 wants rows
      {"<details><summary>s</summary>b</details>", D::Xhtml5, "<details><summary>s</summary>b</details>"},
      {"<details><summary>s</summary>b</details>", D::Xhtml10,
       "<div class=\"details\"><div class=\"summary\">s</div>b</div>"},
      {"<blockquote>text</blockquote>", D::Xhtml11, "text"},           // XHTML 1.1 quotes hold blocks
      {"<blockquote><p>t</p></blockquote>", D::Xhtml11, "<blockquote><p>t</p></blockquote>"},
      {"<math><mi>x</mi><annotation>x</annotation></math>", D::Xhtml11, "x"},
      {"<svg viewBox=\"0 0 1 1\" onload=\"f()\"><use xlink:href=\"#a\"/></svg>", D::Xhtml5,
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 1 1\">"
       "<use xlink:href=\"#a\" /></svg>"},
      {"<td>x</td>", D::Xhtml10, "x"},
      {"<div/>", D::Xhtml10, "<div></div>"},                          // self-closed: an empty element
      {"<blockquote/>", D::Xhtml11, ""},                               // XHTML 1.1 wants a block inside
      {"<details>x</details>", D::Xhtml5, "x"},                        // no summary first
      {"<br lang=\"de\">", D::Xhtml11, "<br />"},                      // core attributes only
      {"a &nbsp;&amp; &lt;b&gt;", D::Xhtml10, "a \xC2\xA0&amp; &lt;b&gt;"},
      {"<p>x</p>", D::Text, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(block(c.html, c.dialect), c.xml) << c.html;
}

TEST(RawXml, InlinePiecesPairAcrossOtherInlines) {
  rx::Options o;
  o.dialect = rx::Dialect::Xhtml10;
  // <a href="#1x">, text, </a>, <b>, text (never closed)
  std::vector<rx::Piece> pieces = {{"<a href=\"#1x\">", false}, {"</a>", true}, {"<b>", false}};
  rx::InlineRun run = rx::inlines(pieces, o);
  ASSERT_EQ(run.texts.size(), 3u);
  EXPECT_EQ(run.texts[0], "<a href=\"#id_1x\">");
  EXPECT_EQ(run.texts[1], "</a>");
  EXPECT_EQ(run.texts[2], "");
  EXPECT_EQ(run.link_open_after, (std::vector<char>{1, 0, 0}));
  // A link may not open inside a link.
  o.in_link = true;
  run = rx::inlines(pieces, o);
  EXPECT_EQ(run.texts[0], "");
  EXPECT_EQ(run.texts[1], "");
  // Content inside markup dropped with its content is hidden.
  pieces = {{"<script>", false}, {"</script>", true}};
  run = rx::inlines(pieces, o);
  EXPECT_EQ(run.hidden_after, (std::vector<char>{1, 0}));
}

TEST(RawXml, DeepNestingKeepsItsContent) {
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div>";
  html += "x";
  for (int i = 0; i < 100000; ++i) html += "</div>";
  std::string out = block(html.c_str(), rx::Dialect::Xhtml10);
  EXPECT_NE(out.find('x'), std::string::npos);
  EXPECT_LT(out.size(), 2000u);  // the tags past the nesting bound are gone
}

TEST(RawXml, Attributes) {
  using D = rx::Dialect;
  EXPECT_EQ(rx::attribute("td", "width", "50%", D::Xhtml10), (std::pair<std::string, std::string>{"width", "50%"}));
  EXPECT_FALSE(rx::attribute("td", "width", "50%", D::Xhtml11));
  EXPECT_FALSE(rx::attribute("span", "data-x", "1", D::Xhtml10));
  EXPECT_EQ(rx::attribute("span", "lang", "de", D::Xhtml11), (std::pair<std::string, std::string>{"xml:lang", "de"}));
  EXPECT_EQ(rx::attribute("td", "valign", "TOP", D::Xhtml10), (std::pair<std::string, std::string>{"valign", "top"}));
  EXPECT_FALSE(rx::attribute("td", "valign", "nowhere", D::Xhtml10));
  EXPECT_EQ(rx::attribute("div", "onclick", "f()", D::Xhtml11), (std::pair<std::string, std::string>{"onclick", "f()"}));
  EXPECT_FALSE(rx::attribute("div", "onfoo", "f()", D::Xhtml11));
  EXPECT_TRUE(rx::is_line_break("<BR />"));
  EXPECT_TRUE(rx::is_line_break("<br>"));
  EXPECT_FALSE(rx::is_line_break("<br x>"));
}

}  // namespace

}  // namespace test_xml_names
