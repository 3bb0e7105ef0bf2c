// Internals of the HTML reader that convert() does not reach: the token stream, the element
// tree's flags and queries, and inline conversion of node lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/options.hpp"
#include "readers/html/classify.hpp"
#include "pipeline/pipeline.hpp"
#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"
#include "readers/html/memory.hpp"
#include "readers/html/tokenize.hpp"
#include "readers/html/tree.hpp"
#include "ast/own_ranges.hpp"
#include "ast/tree_memory.hpp"

namespace test_html_reader {

namespace tk = brenk_readers::html::tokenize;
namespace tr = brenk_readers::html::tree;
namespace ast = brenk_ast::ast;

namespace {

tr::Nodes parse(std::string_view s) { return tr::build_tree(tk::tokenize(s)); }

const tr::Element& el(const tr::Nodes& nodes, std::size_t i) { return *nodes.at(i).element(); }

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

// Which start tags end the open element, for every pair of names that close one another and
// names of the same lengths that do not, against the rule written out as sets.
TEST(HtmlTree, StartTagsEndTheOpenElementByTheRuleOfTheirName) {
  const std::vector<std::string> names = {
      "a", "b", "i", "p", "li", "em", "dt", "dd", "tr", "td", "th", "ul", "ol", "dl", "hr", "h1",
      "h6", "nav", "div", "pre", "span", "menu", "main", "form", "thead", "tbody", "tfoot", "table",
      "aside", "small", "option", "figure", "header", "footer", "select", "section", "address",
      "article", "details", "fieldset", "figcaption", "blockquote"};
  auto one_of = [](const std::string& x, std::initializer_list<const char*> set) {
    return std::any_of(set.begin(), set.end(), [&](const char* y) { return x == y; });
  };
  auto model = [&](const std::string& tag, const std::string& top) {
    if (tag == "a") return top == "a";
    if (tag == "li") return top == "li";
    if (one_of(tag, {"dt", "dd"})) return one_of(top, {"dt", "dd"});
    if (tag == "tr") return one_of(top, {"tr", "td", "th"});
    if (one_of(tag, {"td", "th"})) return one_of(top, {"td", "th"});
    if (one_of(tag, {"thead", "tbody", "tfoot"}))
      return one_of(top, {"thead", "tbody", "tfoot", "tr", "td", "th"});
    if (tag == "option") return top == "option";
    return top == "p" &&
           one_of(tag, {"address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset",
                        "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
                        "header", "hr", "main", "menu", "nav", "ol", "p", "pre", "section", "table", "ul"});
  };
  for (const std::string& top : names)
    for (const std::string& tag : names) {
      if (tr::is_void(top)) continue;  // never open
      // Ended, the first element holds only its text; left open, the new one is made in it.
      tr::Nodes n = parse("<" + top + ">x<" + tag + ">y");
      ASSERT_FALSE(n.empty());
      const bool ended = el(n, 0).children.size() == 1;
      EXPECT_EQ(ended, model(tag, top)) << "<" << top << "> then <" << tag << ">";
      EXPECT_EQ(n.size(), ended ? (tr::is_void(tag) ? 3u : 2u) : 1u)
          << "<" << top << "> then <" << tag << ">";
    }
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
    outer.name = tk::TreeText::view("b");
    outer.children.push_back(tr::Node{std::move(deep)});
    deep = std::move(outer);
  }
}

namespace {

// The tree as lines in document order (kind, depth, name or text, attributes, flags), walked
// with an explicit stack.
std::string dump(const tr::Nodes& nodes) {
  std::string out;
  std::vector<std::pair<const tr::Nodes*, std::size_t>> work{{&nodes, 0}};
  while (!work.empty()) {
    auto& [list, i] = work.back();
    if (i == list->size()) {
      work.pop_back();
      continue;
    }
    const tr::Node& n = (*list)[i++];
    out += std::to_string(work.size()) + ' ';
    if (const tr::TextNode* t = n.text()) {
      out += "text " + std::string(t->text) + '\n';
    } else if (const tr::CommentNode* c = n.comment()) {
      out += "comment " + std::string(c->markup) + '\n';
    } else {
      const tr::Element& e = *n.element();
      out += "element " + std::string(e.name);
      for (const auto& [k, v] : e.attributes) out += ' ' + std::string(k) + '=' + std::string(v);
      out += e.void_ ? " void" : "";
      out += e.closed ? " closed" : "";
      out += e.stray ? " stray" : "";
      out += '\n';
      work.emplace_back(&e.children, 0);
    }
  }
  return out;
}

}  // namespace

TEST(HtmlTree, BuiltAsTokenizedEqualsBuiltFromTheTokenList) {
  const char* pieces[] = {"<p>",   "</p>",  "<li>",      "<ul>",        "</ul>",     "<td>",   "<tr>",
                          "<table", ">",    "</table>",  "text ",       "&amp;",     "&lt",    "<br>",
                          "<br/>", "<img src=x>", "<a href='u'>", "</a>", "<!-- c -->", "<!--",  "<script>",
                          "a<b",   "</script>", "<STYLE>", "</style>", "<![CDATA[x]]>", "<?pi?>", "</x>",
                          "<div class=\"a b\">", "</div>", "<dt>", "<dd>", "\n", "<b>", "</b>", "<", "</"};
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(next() % 40);
    for (int k = 0; k < n; ++k) text += pieces[next() % (sizeof pieces / sizeof *pieces)];
    ASSERT_EQ(dump(tr::build_tree(std::string_view(text))), dump(parse(text))) << text;
  }
  // Past the depth limit, and a thousand stray end tags.
  std::string deep;
  for (int i = 0; i < 700; ++i) deep += "<div><b>";
  deep += "x";
  for (int i = 0; i < 1000; ++i) deep += "</i>";
  EXPECT_EQ(dump(tr::build_tree(std::string_view(deep))), dump(parse(deep)));
}

TEST(HtmlClassify, NamesAreFoundExactly) {
  namespace cl = brenk_readers::html::classify;
  // Every name of the tables, with what it must give.
  const std::pair<const char*, int> blocks[] = {
      {"aside", cl::BlockKind::Division}, {"blockquote", cl::BlockKind::BlockQuote},
      {"div", cl::BlockKind::Division},   {"dl", cl::BlockKind::DefinitionList},
      {"figure", cl::BlockKind::Figure},  {"header", cl::BlockKind::Division},
      {"hr", cl::BlockKind::Rule},        {"menu", cl::BlockKind::BulletList},
      {"ol", cl::BlockKind::OrderedList}, {"p", cl::BlockKind::Paragraph},
      {"pre", cl::BlockKind::Preformatted}, {"section", cl::BlockKind::Division},
      {"table", cl::BlockKind::Table},    {"ul", cl::BlockKind::BulletList}};
  for (const auto& [name, kind] : blocks) {
    auto k = cl::block_kind(name);
    ASSERT_TRUE(k) << name;
    EXPECT_EQ(k->kind, kind) << name;
  }
  for (int level = 1; level <= 6; ++level) {
    auto k = cl::block_kind("h" + std::to_string(level));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->kind, cl::BlockKind::Heading);
    EXPECT_EQ(k->level, level);
  }
  EXPECT_TRUE(cl::block_kind("section")->sectioning);
  EXPECT_FALSE(cl::block_kind("div")->sectioning);
  const std::pair<const char*, cl::InlineKind> inlines[] = {
      {"a", cl::InlineKind::Anchor},      {"abbr", cl::InlineKind::TaggedSpan},
      {"b", cl::InlineKind::Strong},      {"bdo", cl::InlineKind::DirectionalSpan},
      {"br", cl::InlineKind::Break},      {"code", cl::InlineKind::Code},
      {"del", cl::InlineKind::Strikeout}, {"dfn", cl::InlineKind::TaggedSpan},
      {"em", cl::InlineKind::Emphasis},   {"i", cl::InlineKind::Emphasis},
      {"img", cl::InlineKind::Image},     {"input", cl::InlineKind::Input},
      {"ins", cl::InlineKind::Underline}, {"kbd", cl::InlineKind::TaggedSpan},
      {"mark", cl::InlineKind::TaggedSpan}, {"q", cl::InlineKind::Quote},
      {"s", cl::InlineKind::Strikeout},   {"samp", cl::InlineKind::Code},
      {"script", cl::InlineKind::Script}, {"small", cl::InlineKind::TaggedSpan},
      {"span", cl::InlineKind::Span},     {"strike", cl::InlineKind::Strikeout},
      {"strong", cl::InlineKind::Strong}, {"style", cl::InlineKind::Style},
      {"sub", cl::InlineKind::Subscript}, {"sup", cl::InlineKind::Superscript},
      {"tt", cl::InlineKind::Code},       {"u", cl::InlineKind::Underline},
      {"var", cl::InlineKind::Code}};
  for (const auto& [name, kind] : inlines) EXPECT_EQ(cl::inline_kind(name).kind, kind) << name;
  EXPECT_EQ(cl::inline_kind("samp").code_class, "sample");
  EXPECT_EQ(cl::inline_kind("var").code_class, "variable");
  for (const char* raw : {"address", "article", "audio", "button", "canvas", "caption", "center", "colgroup",
                          "details", "dir", "fieldset", "figcaption", "footer", "form", "hgroup", "iframe",
                          "map", "nav", "noscript", "object", "output", "progress", "summary", "svg", "video"})
    EXPECT_TRUE(cl::is_raw_block_tag(raw)) << raw;
  // Near misses: a prefix, a longer name, another case, a letter outside a-z, nothing at all.
  for (const char* other : {"", "h", "h0", "h7", "hx", "P", "Div", "divx", "spa", "spans", "sa", "sampx", "zz",
                            "\xc3\xa9", "1", "-", "video2", "vide", "ADDRESS", "{", "`"}) {
    EXPECT_FALSE(cl::block_kind(other)) << other;
    EXPECT_EQ(cl::inline_kind(other).kind, cl::InlineKind::Other) << other;
    EXPECT_FALSE(cl::is_raw_block_tag(other)) << other;
  }
}

TEST(HtmlTree, EndTagsFindTheirElementAmongManyNames) {
  // Hundreds of differently named elements open at once and thousands of end tags naming none of
  // them: names that share anything with an open one must still come out as stray elements, and
  // each real end tag closes exactly its element, wherever it is on the stack.
  const int open = 400, strays = 3000;
  std::string text;
  for (int i = 0; i < open; ++i) text += "<e" + std::to_string(i) + ">";
  for (int i = 0; i < strays; ++i) text += "</f" + std::to_string(i) + ">";
  text += "</e" + std::to_string(open / 2) + ">tail";
  for (int i = open / 2 - 1; i >= 0; --i) text += "</e" + std::to_string(i) + ">";
  std::string expected;
  for (int i = 0; i < open; ++i) {
    expected += std::to_string(i + 1) + " element e" + std::to_string(i);
    expected += i <= open / 2 ? " closed\n" : "\n";
    if (i == open - 1)
      for (int k = 0; k < strays; ++k)
        expected += std::to_string(open + 1) + " element f" + std::to_string(k) + " closed stray\n";
  }
  // The text after </e200> belongs to e199, after e200.
  std::string tail_line = std::to_string(open / 2 + 1) + " text tail\n";
  std::string got = dump(tr::build_tree(std::string_view(text)));
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  EXPECT_EQ(got.substr(expected.size()), tail_line);
  EXPECT_EQ(dump(parse(text)), got);
}

TEST(HtmlTree, NamesAreEqualOnlyByteForByte) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"", "", true},          {"span", "span", true},  {"span", "spam", false}, {"spa", "span", false},
      {"span", "spa", false},  {"a", "", false},        {"\xC3\xA9", "\xC3\xA9", true},
      {"\xC3\xA9", "\xC3\xA8", false}, {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(tr::same_text(c.a, c.b), c.same) << c.a << " / " << c.b;

  // An end tag closes only the element of its exact name; attributes are found by theirs.
  tr::Nodes nodes = parse("<div><span><spam>a</span>b</div><p clas=1 class2=2 class=3 CLASS=4>c</p>");
  const tr::Element& div = el(nodes, 0);
  ASSERT_EQ(div.children.size(), 2u);
  EXPECT_TRUE(el(div.children, 0).is("span"));
  EXPECT_TRUE(el(div.children, 0).closed);
  EXPECT_TRUE(el(el(div.children, 0).children, 0).is("spam"));
  EXPECT_FALSE(el(div.children, 0).is("spam"));
  EXPECT_EQ(div.children[1].text()->text, "b");
  const tr::Element& p = el(nodes, 1);
  ASSERT_NE(tr::find_attr(p, "class"), nullptr);
  EXPECT_EQ(*tr::find_attr(p, "class"), "3");
  EXPECT_EQ(tr::find_attr(p, "clas2"), nullptr);
  EXPECT_EQ(tr::find_attr(p, "cla"), nullptr);
}

TEST(HtmlTree, WideAndDeepTreesAreFreedWithoutRecursion) {
  // Deep branches beside leaves, text and comments at every level: the destructor takes child
  // lists apart level by level.
  tr::Element deep;
  for (int i = 0; i < 200000; ++i) {
    tr::Element outer;
    outer.name = tk::TreeText::view("b");
    outer.children.push_back(tr::Node{tr::TextNode{tk::TreeText::view("t")}});
    outer.children.push_back(tr::Node{std::move(deep)});
    if (i % 3 == 0) outer.children.push_back(tr::Node{tr::CommentNode{tk::TreeText::view("<!-- c -->")}});
    if (i % 5 == 0) outer.children.push_back(tr::Node{tr::Element{}});
    deep = std::move(outer);
  }
  EXPECT_EQ(tr::collect_text(deep).size(), 200000u);
}

TEST(HtmlConvert, InlinesFromNodesKeepsRawHtml) {
  auto n = parse(" <b>x</b> <foo>y</foo> ");
  ast::Inlines got = brenk_readers::html::convert::inlines_from_nodes(n);
  ast::Inlines want{ast::Strong{ast::Inlines{ast::Str{"x"}}}, ast::Space{}, ast::RawInline{"html", "<foo>"},
                    ast::Str{"y"}, ast::RawInline{"html", "</foo>"}};
  EXPECT_EQ(got, want);
}

// Spans that carry one class and nothing else share their attributes with the recent spans of
// that class; spans with more, or a class not seen lately, have their own.
TEST(HtmlConvert, SpansOfOneClassShareTheirAttributes) {
  std::string html = "<p>";
  for (int i = 0; i < 40; ++i) html += "<span class=\"a\">x</span><span class=\"b\">y</span>";
  html += "<span class=\"a\" id=\"i\">z</span><span class=\"a\" title=\"t\">z</span>";
  // More classes than are kept: each span of this run starts a part of its own.
  for (int i = 0; i < 12; ++i) html += "<span class=\"k" + std::to_string(i) + "\">k</span>";
  html += "<span class=\"a\">x</span></p>";
  ast::Document doc =
      brenk::read_document("html", brenk_core::Bytes(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()),
                           brenk_core::ReaderOptions{})
          .first;
  ASSERT_EQ(doc.blocks.size(), 1u);
  const ast::Inlines& spans = doc.blocks[0].as<ast::Para>().content;
  ASSERT_EQ(spans.size(), 95u);
  // The reader's own record of recent classes is gone with the read.
  EXPECT_EQ(spans[0].as<ast::Span>().attr.holders(), 40u);
  EXPECT_EQ(spans[1].as<ast::Span>().attr.holders(), 40u);
  EXPECT_EQ(&*spans[0].as<ast::Span>().attr, &*spans[78].as<ast::Span>().attr);
  EXPECT_EQ(spans[80].as<ast::Span>().attr.holders(), 1u);
  EXPECT_EQ(spans[80].as<ast::Span>().attr->id, "i");
  EXPECT_EQ(spans[81].as<ast::Span>().attr.holders(), 1u);
  for (std::size_t i = 82; i < 94; ++i) EXPECT_EQ(spans[i].as<ast::Span>().attr.holders(), 1u) << i;
  EXPECT_EQ(spans[94].as<ast::Span>().attr.holders(), 1u);
  EXPECT_EQ(spans[94].as<ast::Span>().attr->classes, std::vector<std::string>{"a"});
}

// Names are lower-cased, values decoded only where they hold a reference, and a value without a
// name is dropped, whether the attribute is made straight from the source or not.
TEST(HtmlTokenize, AttributesAsWrittenLoweredAndDecoded) {
  auto t = tk::tokenize("<SPAN Class=\"a&amp;b\" id=x data-\xC3\x89=\"1\" =\"v\" title='&lt;' rel=\"a b\" Lang>");
  ASSERT_EQ(t.size(), 1u);
  const auto& tag = std::get<tk::StartTag>(t[0]);
  EXPECT_EQ(tag.name, "span");
  std::vector<tk::Attribute> want;
  for (auto [k, v] : {std::pair<std::string_view, std::string_view>{"class", "a&b"}, {"id", "x"}, {"data-\xC3\xA9", "1"},
                      {"title", "<"}, {"rel", "a b"}, {"lang", ""}})
    want.emplace_back(tk::TreeText::view(k), tk::TreeText::view(v));
  EXPECT_EQ(std::vector<tk::Attribute>(tag.attributes.begin(), tag.attributes.end()), want);
  t = tk::tokenize("a &amp; b<p>c &lt; d</p>");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(std::get<tk::Text>(t[0]).text, "a & b");
  EXPECT_EQ(std::get<tk::Text>(t[2]).text, "c < d");
}

// A chapter's element lists, attribute lists and texts are made in the conversion's region and
// all given back with the tree.
TEST(HtmlTree, ListsAndTextsOfATreeAllGoBack) {
  if (!ZZ_OWN_RANGES) GTEST_SKIP() << "this build keeps the lists on the plain heap";
  namespace region = brenk_ast::ast::tree_memory;
  region::Session session;
  // A list that outlived its session gives the region up for the rest of the process (as one
  // tree-memory test does on purpose); then every list is on the heap and there is nothing to count.
  if (!session.holds_region()) GTEST_SKIP() << "an earlier test in this process gave the region up";
  const std::size_t before = region::pieces_out();
  {
    std::string html = "<body>";
    for (int i = 0; i < 200; ++i)
      html += "<p class=\"para" + std::to_string(i % 7) + "\"><span class=\"s\">a text long enough to leave the string " +
              std::to_string(i) + "</span></p>";
    tr::Nodes n = tr::build_tree(html);
    EXPECT_GT(region::pieces_out(), before + 400);
    std::string text;
    tr::gather_text(n, text);
    EXPECT_EQ(text.substr(0, 41), "a text long enough to leave the string 0a");
  }
  EXPECT_EQ(region::pieces_out(), before);
}

// With the arena open, a page's tree takes a few whole chunks of the region rather than a piece
// per list and text, reads as the same tree made without it, and every chunk goes back with the
// arena; a second arena on the thread, or another thread, gets pieces from where they came
// before.
TEST(HtmlArena, KeptTreeTakesAFewChunksAndReadsTheSame) {
  namespace region = brenk_ast::ast::tree_memory;
  namespace mem = brenk_readers::html::memory;
  std::string html = "<body><!-- a comment longer than a short string --><custom-element-with-a-long-name>";
  for (int i = 0; i < 300; ++i)
    html += "<p class=\"a class value longer than sixteen " + std::to_string(i % 7) +
            "\"><span title=\"&amp;\">a text long enough to leave the string " + std::to_string(i) + "</span></p>";
  std::string plain;
  tr::gather_text(tr::build_tree(html), plain);
  region::Session session;
  const std::size_t before = region::pieces_out();
  {
    mem::Arena arena;
    ASSERT_TRUE(arena.holds());
    EXPECT_EQ(mem::current(), &arena);
    mem::Arena second;
    EXPECT_FALSE(second.holds());
    mem::Arena* elsewhere = &arena;
    std::thread([&] { elsewhere = mem::current(); }).join();
    EXPECT_EQ(elsewhere, nullptr);
    tr::Nodes owner;
    tr::Facts facts;
    const tr::Nodes& kept = tr::build_kept_tree(html, arena, owner, facts);
    EXPECT_TRUE(owner.empty());
    EXPECT_FALSE(facts.has_input);
    EXPECT_LE(region::pieces_out(), before + 4);  // some 1,500 lists and texts
    std::string text;
    tr::gather_text(kept, text);
    EXPECT_EQ(text, plain);
    const tr::Element& body = el(kept, 0);
    ASSERT_TRUE(body.is("body"));
    EXPECT_EQ(std::string(body.children.at(0).comment()->markup), "<!-- a comment longer than a short string -->");
    const tr::Element& custom = el(body.children, 1);
    EXPECT_EQ(std::string(custom.name), "custom-element-with-a-long-name");
    const tr::Element& p = el(custom.children, 6);
    ASSERT_NE(tr::find_attr(p, "class"), nullptr);
    EXPECT_EQ(std::string(*tr::find_attr(p, "class")), "a class value longer than sixteen 6");
    EXPECT_EQ(tr::attr_value(el(p.children, 0), "title"), std::optional<std::string>("&"));
  }
  EXPECT_EQ(mem::current(), nullptr);
  EXPECT_EQ(region::pieces_out(), before);
  // Without a held arena the tree is built and dropped as before, through the owner.
  mem::Arena outer;
  mem::Arena inner;
  ASSERT_FALSE(inner.holds());
  tr::Nodes owner;
  std::string text;
  tr::Facts facts;
  tr::gather_text(tr::build_kept_tree("<p>x<INPUT type=checkbox></p>", inner, owner, facts), text);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(owner.size(), 1u);
  EXPECT_TRUE(facts.has_input);
}

// The last piece cut is cut again once given back, a large piece goes back at once, and a piece
// from elsewhere is left to its owner.
TEST(HtmlArena, PiecesGoBackWhereTheyCanAndOthersAreLeftAlone) {
  namespace mem = brenk_readers::html::memory;
  mem::Arena arena;
  ASSERT_TRUE(arena.holds());
  void* a = arena.allocate(24);
  void* b = arena.allocate(40);
  EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 32);
  EXPECT_TRUE(arena.release(b, 40));
  EXPECT_EQ(arena.allocate(8), b);
  EXPECT_TRUE(arena.release(a, 24));  // not the last: stays cut
  EXPECT_NE(arena.allocate(8), a);
  void* big = arena.allocate(std::size_t{1} << 20);
  static_cast<char*>(big)[(std::size_t{1} << 20) - 1] = 'x';
  EXPECT_TRUE(arena.release(big, std::size_t{1} << 20));
  for (int i = 0; i < 100000; ++i) static_cast<char*>(arena.allocate(100))[99] = 'y';  // many chunks
  int outside = 0;
  EXPECT_FALSE(arena.release(&outside, sizeof outside));
  std::vector<int, mem::Allocator<int>> grown;
  for (int i = 0; i < 200000; ++i) grown.push_back(i);  // the large copies come and go
  EXPECT_EQ(grown.back(), 199999);
}

// A text's words and spaces become Str, Space and SoftBreak alike for a text of a few runs and
// for one of more runs than are kept while counting them.
TEST(HtmlConvert, TextsOfManyRunsKeepEveryWordAndBreak) {
  for (int words : {1, 3, 127, 128, 129, 300}) {
    std::string html = "<p> \n";
    ast::Inlines want;
    for (int i = 0; i < words; ++i) {
      if (i > 0) {
        html += i % 3 == 0 ? " \n\t" : "  ";
        want.push_back(i % 3 == 0 ? ast::Inline{ast::SoftBreak{}} : ast::Inline{ast::Space{}});
      }
      html += "w" + std::to_string(i);
      want.push_back(ast::Str{"w" + std::to_string(i)});
    }
    html += "\n </p>";
    ast::Document doc =
        brenk::read_document("html", brenk_core::Bytes(reinterpret_cast<const std::uint8_t*>(html.data()), html.size()),
                             brenk_core::ReaderOptions{})
            .first;
    ASSERT_EQ(doc.blocks.size(), 1u) << words;
    EXPECT_EQ(doc.blocks[0].as<ast::Para>().content, want) << words;
  }
}

// Names, values and texts written as they read are views into the page; lower-cased names and
// decoded values hold their own bytes, which copies copy and moves take along.
TEST(HtmlTokenize, TextsAreViewsOfThePageOrHoldTheirOwnBytes) {
  const std::string page = "<P title=\"a&amp;b\" id=x class=Big>t &lt; u<!-- c -->v w</p>";
  auto within = [&](const tk::TreeText& t) {
    return t.data() >= page.data() && t.data() + t.size() <= page.data() + page.size();
  };
  auto t = tk::tokenize(page);
  ASSERT_EQ(t.size(), 5u);
  const auto& tag = std::get<tk::StartTag>(t[0]);
  EXPECT_EQ(tag.name, "p");
  EXPECT_FALSE(within(tag.name));
  ASSERT_EQ(tag.attributes.size(), 3u);
  EXPECT_EQ(tag.attributes[0].second, "a&b");
  EXPECT_FALSE(within(tag.attributes[0].second));
  EXPECT_EQ(tag.attributes[1].second, "x");
  EXPECT_TRUE(within(tag.attributes[1].first) && within(tag.attributes[1].second));
  EXPECT_EQ(tag.attributes[2].second, "Big");
  EXPECT_TRUE(within(tag.attributes[2].second));
  const tk::TreeText& decoded = std::get<tk::Text>(t[1]).text;
  EXPECT_EQ(decoded, "t < u");
  EXPECT_FALSE(within(decoded));
  EXPECT_EQ(std::get<tk::Comment>(t[2]).markup, "<!-- c -->");
  EXPECT_TRUE(within(std::get<tk::Text>(t[3]).text));

  tk::TreeText copy = decoded;
  EXPECT_EQ(copy, decoded);
  EXPECT_NE(copy.data(), decoded.data());
  tk::TreeText view_copy = tag.attributes[1].second;
  EXPECT_EQ(view_copy.data(), tag.attributes[1].second.data());
  tk::TreeText moved = std::move(copy);
  EXPECT_EQ(moved, "t < u");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  copy = moved;
  moved = tk::TreeText(std::string_view("other"));
  EXPECT_EQ(copy, "t < u");
  EXPECT_EQ(moved, "other");
  EXPECT_TRUE(tk::TreeText(std::string_view()).empty());
}

// A tree made from a token list keeps its comments and the names of stray end tags after the
// list is gone; a tree made as the page is read has them as they are written.
TEST(HtmlTree, CommentsAndStrayNamesOutliveTheirTokens) {
  const std::string page = "<p>a<!-- one --></SPAN>b</p><!-- two --></Q>";
  tr::Nodes from_list = tr::build_tree(tk::tokenize(page));
  tr::Nodes as_read = tr::build_tree(std::string_view(page));
  EXPECT_EQ(dump(from_list), dump(as_read));
  EXPECT_EQ(dump(as_read),
            "1 element p closed\n2 text a\n2 comment <!-- one -->\n2 element span closed stray\n2 text b\n"
            "1 comment <!-- two -->\n1 element q closed stray\n");
}

// The word ends a text is cut at, found eight bytes at a time, are those a byte by byte walk
// finds, with control characters and bytes outside ASCII among the words.
TEST(HtmlConvert, TextsAreCutIntoTheWordsAByteWalkFinds) {
  namespace helpers = brenk_readers::html::convert::helpers;
  const std::string alphabet = std::string("ab!~ \n\t\f\r\x01\x1f\x20\x21\x7f\x80\xc3\xa9", 17);
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r'; };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t size = next() % 48;
    const bool long_words = round % 2 == 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint32_t r = next();
      text += long_words && r % 5 != 0 ? alphabet[r % 4] : alphabet[(r >> 8) % alphabet.size()];
    }
    ast::Inlines want;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t j = i;
      bool newline = false;
      if (space(text[i])) {
        for (; j < text.size() && space(text[j]); ++j) newline = newline || text[j] == '\n';
        want.push_back(newline ? ast::Inline{ast::SoftBreak{}} : ast::Inline{ast::Space{}});
      } else {
        while (j < text.size() && !space(text[j])) ++j;
        want.push_back(ast::Str{text.substr(i, j - i)});
      }
      i = j;
    }
    ast::Inlines got;
    helpers::push_text(got, text);
    ASSERT_EQ(got, want) << round;
  }
}

// Trimming in place leaves a list without breaks at its ends as it is, and otherwise gives what
// trim_inlines gives.
TEST(HtmlConvert, TrimInPlaceAgreesWithTrimmingIntoANewList) {
  namespace helpers = brenk_readers::html::convert::helpers;
  const std::vector<std::string> texts = {"", " ", "\n", "a", " a", "a ", " a\nb \n", "a b", "\n\n a  b\t"};
  for (const std::string& text : texts)
    for (int wrap = 0; wrap < 2; ++wrap) {
      ast::Inlines list;
      helpers::push_text(list, text);
      // A node that is no break, inside or at an end.
      if (wrap) list.push_back(ast::LineBreak{});
      const std::size_t capacity = list.capacity();
      const ast::Inlines want = helpers::trim_inlines(list);
      const bool untouched =
          list.empty() || (!helpers::is_break(list.front()) && !helpers::is_break(list.back()));
      helpers::trim(list);
      EXPECT_EQ(list, want) << '"' << text << '"' << wrap;
      if (untouched) EXPECT_EQ(list.capacity(), capacity) << '"' << text << '"' << wrap;
    }
}

TEST(HtmlConvert, TextsJoinWhatTheListEndsWithAndKeepWordsOfAnyLength) {
  namespace helpers = brenk_readers::html::convert::helpers;
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r'; };
  // What a list may end with before a text comes.
  const std::vector<ast::Inlines> befores = {
      {}, {ast::Str{"ab"}}, {ast::Str{"ab"}, ast::Space{}}, {ast::Str{"ab"}, ast::SoftBreak{}}, {ast::LineBreak{}}};
  std::uint32_t seed = 777;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    // Words of 1 to 40 bytes (around the sizes a word is copied in), one to eight of them, with
    // runs of spaces and line feeds between and maybe around them.
    std::string text;
    const int words = 1 + static_cast<int>(next() % 8);
    for (int w = 0; w < words; ++w) {
      if (w || next() % 3 == 0) text += next() % 4 == 0 ? "\n " : " ";
      const std::size_t len = 1 + next() % 40;
      for (std::size_t k = 0; k < len; ++k) text += static_cast<char>(k % 7 == 6 ? '\xc3' : 'a' + (next() % 26));
    }
    if (next() % 3 == 0) text += "\t";
    const ast::Inlines& before = befores[round % befores.size()];
    ast::Inlines want = before;
    bool first = true;
    for (std::size_t i = 0; i < text.size(); first = false) {
      std::size_t j = i;
      if (space(text[i])) {
        bool newline = false;
        for (; j < text.size() && space(text[j]); ++j) newline = newline || text[j] == '\n';
        if (first && !want.empty() && want.back().is<ast::SoftBreak>()) {
        } else if (first && !want.empty() && want.back().is<ast::Space>()) {
          if (newline) want.back() = ast::SoftBreak{};
        } else {
          want.push_back(newline ? ast::Inline{ast::SoftBreak{}} : ast::Inline{ast::Space{}});
        }
      } else {
        while (j < text.size() && !space(text[j])) ++j;
        if (first && !want.empty() && want.back().is<ast::Str>()) want.back().as<ast::Str>().text += text.substr(i, j - i);
        else want.push_back(ast::Str{text.substr(i, j - i)});
      }
      i = j;
    }
    ast::Inlines got = before;
    helpers::push_text(got, text);
    ASSERT_EQ(got, want) << round << " [" << text << "]";
  }
}

TEST(HtmlClassify, NamesOneByteAwayFromATableNameAreNotIt) {
  namespace cl = brenk_readers::html::classify;
  const std::vector<std::string> names = {
      "aside", "blockquote", "div", "dl", "figure", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "menu",
      "ol", "p", "pre", "section", "table", "ul", "a", "abbr", "b", "bdo", "br", "code", "del", "dfn", "em", "i",
      "img", "input", "ins", "kbd", "mark", "q", "s", "samp", "script", "small", "span", "strike", "strong",
      "style", "sub", "sup", "tt", "u", "var", "address", "article", "audio", "button", "canvas", "caption",
      "center", "colgroup", "details", "dir", "fieldset", "figcaption", "footer", "form", "hgroup", "iframe",
      "map", "nav", "noscript", "object", "output", "progress", "summary", "svg", "video"};
  auto known = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  auto found = [](const std::string& n) {
    return cl::block_kind(n).has_value() || cl::inline_kind(n).kind != cl::InlineKind::Other || cl::is_raw_block_tag(n);
  };
  for (const std::string& name : names) {
    EXPECT_TRUE(found(name)) << name;
    for (std::size_t at = 0; at < name.size(); ++at)
      for (char c : {'a', 'e', 'h', 'o', 'r', 's', 'z', '1', '6', 'A', '\0'}) {
        std::string near = name;
        near[at] = c;
        EXPECT_EQ(found(near), known(near)) << near;
      }
    EXPECT_FALSE(found(name + "x")) << name;
    EXPECT_FALSE(found(name.substr(0, name.size() - 1) + std::string(1, '\0'))) << name;
  }
}

// What a page's attributes say about identifiers and roles, against a model of the names.
TEST(HtmlTree, FactsTellWhetherAnyAttributeGivesAnIdOrARole) {
  namespace mem = brenk_readers::html::memory;
  auto facts_of = [](const std::string& html) {
    mem::Arena arena;
    tr::Nodes owner;
    tr::Facts facts;
    tr::build_kept_tree(html, arena, owner, facts);
    return facts;
  };
  struct Row {
    const char* html;
    bool id, id_or_role, endnotes = false;
  };
  const Row rows[] = {
      {"<p class=a>x</p>", false, false},
      {"<p id=a>x</p>", true, true},
      {"<P ID='a'>x</P>", true, true},
      {"<a name=n>x</a>", false, true},
      {"<div epub:type=toc></div>", false, true},
      {"<div EPUB:TYPE=toc></div>", false, true},
      {"<div data-epub:type=toc></div>", false, true},
      {"<br id=b><p>x", true, true},
      {"<img src=a name=b/>", false, true},
      {"<script id=s>var a;</script>", true, true},
      {"<p ids=a i=b nam=c names=d epub:typ=e data-epub:types=f xml:id=g data-id=h>x</p>", false, false},
      {"<p class=a>x</p><p title=t id=z>y</p>", true, true},
      {"", false, false},
      {"<section role=doc-endnotes><ol><li>x</ol></section>", false, false, true},
      {"<p id=a>x</p><section ROLE='doc-endnotes'></section>", true, true, true},
      {"<section role='doc&#45;endnotes'></section>", false, false, true},
      {"<section role=doc-endnote></section><div role='doc-endnotes x'></div>", false, false, false},
      {"<section role=DOC-ENDNOTES></section><p rolf=doc-endnotes>", false, false, false},
  };
  for (const Row& r : rows) {
    tr::Facts f = facts_of(r.html);
    EXPECT_EQ(f.has_id, r.id) << r.html;
    EXPECT_EQ(f.has_id_or_role, r.id_or_role) << r.html;
    EXPECT_EQ(f.has_endnotes, r.endnotes) << r.html;
  }
  const std::vector<std::string> names = {"id", "ID", "Id", "name", "NAME", "epub:type", "Epub:Type",
                                          "data-epub:type", "class", "ids", "i", "nam", "epub:typ",
                                          "data-epub:typ", "title", "xml:id", "data-id", "href"};
  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 2000; ++round) {
    std::string html;
    bool id = false, id_or_role = false;
    const int tags = static_cast<int>(next() % 5);
    for (int t = 0; t < tags; ++t) {
      html += t % 2 ? "<span" : "<p";
      const int attrs = static_cast<int>(next() % 3);
      for (int a = 0; a < attrs; ++a) {
        const std::string& n = names[(next() >> 8) % names.size()];
        std::string lower;
        for (char c : n) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        id |= lower == "id";
        id_or_role |= lower == "id" || lower == "name" || lower == "epub:type" || lower == "data-epub:type";
        html += " " + n + "=v";
      }
      html += ">w";
    }
    tr::Facts f = facts_of(html);
    EXPECT_EQ(f.has_id, id) << html;
    EXPECT_EQ(f.has_id_or_role, id_or_role) << html;
  }
}

}  // namespace test_html_reader
