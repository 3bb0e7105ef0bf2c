// The tolerant XML tree: the malformed cases, the nesting limits its callers pass, hostile
// inputs in linear time, and a comparison with Python's xml.etree over the XML files installed
// on the machine.
#include <gtest/gtest.h>

#include <deque>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "growth.hpp"
#include "readers/xml/xml.hpp"
#include "xml_dump.hpp"
#include "base/text/entities.hpp"

namespace test_xml_tree {

namespace xml = brenk_readers::xml;
using brenk_base::entities::decode_xml;

namespace {

const xml::Element& el(const xml::Element& e, std::size_t i) { return *e.children[i].element(); }
std::string tx(const xml::Element& e, std::size_t i) { return std::string(*e.children[i].text_node()); }

// The root of a parse, its tree kept for the rest of the test run.
const xml::Element& parsed(std::string text, std::size_t limit) {
  static std::deque<xml::Tree> trees;
  trees.push_back(xml::parse_tolerant(std::move(text), limit));
  return trees.back().root();
}

std::size_t depth(const xml::Element& e) {
  std::size_t d = 0;
  const xml::Element* cur = &e;
  while (!cur->children.empty()) {
    const xml::Element* next = nullptr;
    for (const auto& c : cur->children)
      if ((next = c.element())) break;
    if (!next) break;
    cur = next;
    ++d;
  }
  return d;
}

}  // namespace

TEST(XmlTree, EndTagsCloseTheInnermost) {
  const xml::Element* root = &parsed("<a><b>x</a>y</b>", 3072);
  ASSERT_EQ(root->children.size(), 1u);
  const auto& a = el(*root, 0);
  EXPECT_EQ(a.name, "a");
  ASSERT_EQ(a.children.size(), 2u);
  EXPECT_EQ(el(a, 0).name, "b");
  EXPECT_EQ(tx(el(a, 0), 0), "x");
  EXPECT_EQ(tx(a, 1), "y");
}

TEST(XmlTree, LocalNames) {
  const xml::Element* root = &parsed("<w:body><w:p w:rsidR='00AB'>t</w:p></w:body>", 3072);
  const xml::Element* p = el(*root, 0).child("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "w:p");
  EXPECT_EQ(p->attr("rsidR"), "00AB");
  EXPECT_EQ(p->attr_qualified("w:rsidR", "rsidR"), "00AB");
  EXPECT_EQ(root->descendant("p"), p);
  EXPECT_EQ(p->text(), "t");
  EXPECT_EQ(xml::local_name("a:b:c"), "c");
}

TEST(XmlTree, LocalNamesComparedFromTheEnd) {
  // has_local_name(q, l) is local_name(q) == l, for names with and without prefixes, names that
  // end like the local name without a colon before it, and local names that hold a colon.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"w:p", "p"},    {"p", "p"},       {"wp", "p"},      {"w:pp", "p"},   {"a:b:p", "p"},
      {"a:b:p", "b:p"}, {"w:p", "w:p"},  {":p", "p"},      {"p:", "p"},     {"", ""},
      {":", ""},       {"a", ""},        {"", "p"},        {"w:rPr", "pPr"}, {"text:s", "s"},
      {"text:span", "s"}, {"x:y", "x:y"}, {"a::p", "p"},   {"a::p", ":p"},
  };
  for (const auto& [qualified, local] : cases)
    EXPECT_EQ(xml::has_local_name(qualified, local), xml::local_name(qualified) == local)
        << qualified << " / " << local;
  const xml::Element& r = el(parsed("<r><wx/><a:x/><x:x t='1'/></r>", 3072), 0);
  ASSERT_NE(r.child("x"), nullptr);
  EXPECT_EQ(r.child("x")->name, "a:x");
  EXPECT_EQ(r.child("a:x"), nullptr);
  EXPECT_EQ(el(r, 2).attr("t"), "1");
  EXPECT_EQ(el(r, 2).attr("x:t"), std::nullopt);
}

TEST(XmlTree, LookupsByLocalNameOfEveryLength) {
  // Names of 1 to 20 bytes, with and without a prefix; each is looked up by its own local name,
  // by the same name with one byte changed (first, middle, last) and with a ':' put in at each
  // place: child, descendant and attr find exactly what local_name(name) == local finds.
  std::vector<std::string> locals;
  for (std::size_t n = 1; n <= 20; ++n) {
    std::string name;
    for (std::size_t i = 0; i < n; ++i) name += static_cast<char>('a' + (i * 7 + n) % 26);
    locals.push_back(name);
  }
  for (const std::string& local : locals) {
    for (const std::string prefix : {"", "p:", "text:"}) {
      const std::string q = prefix + local;
      const std::string text = "<r><x/><" + q + " " + q + "='v' o='w'><i/></" + q + "></r>";
      const xml::Tree tree = xml::parse(text, 3072);
      const xml::Element& r = el(tree.root(), 0);
      std::vector<std::string> probes{local, "z" + local, local + "z"};
      for (std::size_t at : {std::size_t{0}, local.size() / 2, local.size() - 1}) {
        std::string changed = local;
        changed[at] = changed[at] == 'Q' ? 'R' : 'Q';
        probes.push_back(changed);
      }
      for (std::size_t at = 0; at <= local.size(); ++at) probes.push_back(local.substr(0, at) + ":" + local.substr(at));
      if (!prefix.empty()) probes.push_back(q);
      for (const std::string& probe : probes) {
        const bool hit = xml::local_name(q) == probe;
        EXPECT_EQ(r.child(probe) != nullptr, hit) << q << " / " << probe;
        EXPECT_EQ(r.descendant(probe) != nullptr, hit) << q << " / " << probe;
        EXPECT_EQ(el(r, 1).attr(probe) == std::optional<std::string_view>("v"), hit) << q << " / " << probe;
      }
    }
  }
}

TEST(XmlTree, UnreadTagText) {
  // An unread list shows its tag's text; once read, it does not. A word is ruled out only when
  // the text holds neither it nor a reference that could spell it.
  const xml::Element& r = el(parsed("<r><f a=\"Arial\" b='Sym'/><f a=\"&#83;ymbol\"/><f a=\"Symbol\"/></r>", 3072), 0);
  const xml::Element& plain = el(r, 0);
  EXPECT_EQ(plain.unread_tag(), std::optional<std::string_view>(" a=\"Arial\" b='Sym'/>"));
  EXPECT_FALSE(plain.may_mention("Symbol"));
  EXPECT_TRUE(plain.may_mention("Sym"));
  EXPECT_TRUE(el(r, 1).may_mention("Symbol"));
  EXPECT_EQ(el(r, 1).attr("a"), "Symbol");
  EXPECT_EQ(el(r, 1).unread_tag(), std::nullopt);
  EXPECT_TRUE(el(r, 1).may_mention("Wingdings"));  // read: no longer ruled out by its text
  EXPECT_TRUE(el(r, 2).may_mention("Symbol"));
  EXPECT_EQ(plain.attr("a"), "Arial");
  EXPECT_EQ(plain.unread_tag(), std::nullopt);
}

TEST(XmlTree, Attributes) {
  const xml::Element* root = &parsed("<a b=c>", 3072);
  const auto& a = el(*root, 0);
  ASSERT_EQ(a.attributes().size(), 2u);
  EXPECT_EQ(a.attributes()[0], xml::Attribute("b", ""));
  EXPECT_EQ(a.attributes()[1], xml::Attribute("c", ""));
  root = &parsed("<a x='1' / y=\"2&amp;\">text", 3072);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_TRUE(el(*root, 0).children.empty());
  EXPECT_EQ(el(*root, 0).attr("y"), "2&");
  EXPECT_EQ(tx(*root, 1), "text");
  root = &parsed("<a =x b>", 3072);
  ASSERT_EQ(el(*root, 0).attributes().size(), 2u);  // "=x" reads the name "x" after the dropped one
}

// Names are scanned sixteen bytes at a time where the text has them: every length around that
// width, ended by each byte that ends a name (and by the end of the text), reads the same name.
TEST(XmlTree, NamesOfEveryLengthEndWhereTheyEnd) {
  for (std::size_t len = 1; len <= 40; ++len) {
    std::string name(len, 'n');
    name[len / 2] = ':';
    for (std::string end : {" ", "\t", "\n", "\r", "/", ">"}) {
      // The attribute's name ends at '=' too (and at white space before it).
      std::string text = "<" + name + end + (end == "/" || end == ">" ? "" : " ") + name + "=\"v\" " + name + ">x</r>";
      const xml::Element& root = parsed(text, 3072);
      ASSERT_FALSE(root.children.empty()) << text;
      const xml::Element& e = el(root, 0);
      EXPECT_EQ(e.name, name) << text;
      if (end != "/" && end != ">") {
        ASSERT_EQ(e.attributes().size(), 2u) << text;
        EXPECT_EQ(e.attributes()[0], xml::Attribute(name, "v")) << text;
        EXPECT_EQ(e.attributes()[1], xml::Attribute(name, "")) << text;
        EXPECT_EQ(e.attr(name.substr(len / 2 + 1)), "v") << text;
      }
    }
    // A name running to the end of the text.
    const xml::Element& cut = parsed("<" + name, 3072);
    ASSERT_EQ(cut.children.size(), 1u);
    EXPECT_EQ(el(cut, 0).name, name);
    const xml::Element& cut_attr = parsed("<a " + name, 3072);
    ASSERT_EQ(el(cut_attr, 0).attributes().size(), 1u);
    EXPECT_EQ(el(cut_attr, 0).attributes()[0].first, name);
  }
}

// Control bytes other than white space are part of a name, wherever they fall in the block a
// name is scanned in; values of every length end at their own quote, and a '&' decodes only when
// it stands before that quote.
TEST(XmlTree, ControlBytesStayInNamesAndValuesEndAtTheirQuote) {
  for (std::size_t len = 1; len <= 40; ++len) {
    for (char control : {'\x01', '\x0b', '\x0c', '\x1f'}) {
      std::string name(len, 'n');
      name[len - 1 - len / 3] = control;
      std::string text = "<" + name + " " + name + "=\"v\">x</r>";
      const xml::Element& root = parsed(text, 3072);
      ASSERT_FALSE(root.children.empty());
      const xml::Element& e = el(root, 0);
      EXPECT_EQ(e.name, name) << len;
      ASSERT_EQ(e.attributes().size(), 1u) << len;
      EXPECT_EQ(e.attributes()[0], xml::Attribute(name, "v")) << len;
    }
    for (char quote : {'"', '\''}) {
      const char other = quote == '"' ? '\'' : '"';
      for (std::size_t amp : {std::size_t{0}, len / 2, len + 1, len + 20}) {
        // The value: `len` bytes holding the other quote, "&amp;" at `amp` when inside it; after
        // the quote, text with a '&' that must not count.
        std::string value(len, 'v');
        value[len / 3] = other;
        std::string expect = value;
        if (amp <= len) {
          value.insert(amp, "&amp;");
          expect.insert(amp, "&");
        }
        for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
          xml::Options options{3072};
          options.attributes = when;
          std::string text = std::string("<a b=") + quote + value + quote + " c='&amp;x'>t</a>";
          xml::Tree tree = xml::parse(text, options);
          const xml::Element& a = el(tree.root(), 0);
          ASSERT_EQ(a.attributes().size(), 2u) << text;
          EXPECT_EQ(a.attr("b"), expect) << text;
          EXPECT_EQ(a.attr("c"), "&x") << text;
          EXPECT_EQ(a.children.size(), 1u) << text;
        }
      }
    }
  }
}

// A name asked for with a ':' in it matches nothing, even where a qualified name ends in it.
TEST(XmlTree, AskedNamesWithAColonMatchNothing) {
  const xml::Element& root = parsed("<e x:a:b=\"1\" a:b=\"2\" b=\"3\"><x:a:b/><a:b/><b/></e>", 3072);
  const xml::Element& e = el(root, 0);
  EXPECT_EQ(e.attr("a:b"), std::nullopt);
  EXPECT_EQ(e.attr("b"), "1");  // the first whose local name is "b"
  EXPECT_EQ(e.child("a:b"), nullptr);
  ASSERT_NE(e.child("b"), nullptr);
  EXPECT_EQ(e.child("b")->name, "x:a:b");
  EXPECT_EQ(e.descendant("a:b"), nullptr);
}

// Attributes are read from the tag when first asked for; the parse itself only finds where each
// tag ends. A quote opens a value only after '=', a '/' anywhere outside values closes the
// element, and the first '>' outside values ends the tag.
TEST(XmlTree, TagsEndWhereTheirValuesAllow) {
  struct Case {
    std::string text;
    std::string attributes;  // name=value;...
    std::size_t children;    // of the first element
    std::size_t top;         // top-level nodes
  };
  const Case cases[] = {
      {"<a b=\"x>y\" c='/'>t</a>", "b=x>y;c=/;", 1, 1},
      {"<a b = \"x/>\">t", "b=x/>;", 1, 1},
      {"<a b\n=\n'v'>t", "b=v;", 1, 1},
      {"<a b='x\"y' c=\"p'q\">t", "b=x\"y;c=p'q;", 1, 1},
      {"<a \"x>y\">", "\"x=;", 1, 1},         // a quote not after '=' is part of a name
      {"<a b=c/d>t", "b=;c=;d=;", 0, 2},      // a bare value is read as names; its '/' closes
      {"<a b=/>t", "b=;", 0, 2},
      {"<a/ >t", "", 0, 2},
      {"<a ==\">\"x>t", "x=;", 1, 1},         // a value without a name is dropped
      {"<a b=\"open>t</a>", "b=open>t</a>;", 0, 1},
      {"<a>t", "", 1, 1},
      {"<a/>t", "", 0, 2},
      {"<a />t", "", 0, 2},
      {"<a/x>t", "x=;", 0, 2},
      {"<a/x", "x=;", 0, 1},
      {"<a b=\"1\"", "b=1;", 0, 1},
  };
  // Read with the tag, the lists and the tags' ends are the same.
  for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
    for (const Case& c : cases) {
      xml::Options options{3072};
      options.attributes = when;
      xml::Tree tree = xml::parse(c.text, options);
      const xml::Element& root = tree.root();
      ASSERT_EQ(root.children.size(), c.top) << c.text;
      const xml::Element& a = el(root, 0);
      std::string got;
      for (const auto& [k, v] : a.attributes()) got += std::string(k) + "=" + std::string(v) + ";";
      EXPECT_EQ(got, c.attributes) << c.text;
      EXPECT_EQ(a.children.size(), c.children) << c.text;
    }
  }
}

// A value's references are decoded beside the text, never over it: two copies of an element made
// before either reads its attributes read the same values, in both reference modes.
TEST(XmlTree, CopiesOfAnElementReadTheSameAttributes) {
  for (xml::References refs : {xml::References::Xml, xml::References::Html}) {
    xml::Tree tree = xml::parse("<a v=\"&amp;amp;\" w='&#60;&nGt;' x=\"plain\"/>", xml::Options{64, refs});
    const xml::Element copy = *tree;
    const std::string nGt = refs == xml::References::Html ? "\u226B\u20D2" : "&nGt;";
    for (const xml::Element* e : {&copy, &*tree, &copy}) {
      EXPECT_EQ(e->attr("v"), "&amp;");
      EXPECT_EQ(e->attr("w"), "<" + nGt);
      EXPECT_EQ(e->attr_qualified("x", "x"), "plain");
      EXPECT_EQ(e->attributes().size(), 3u);
    }
  }
}

// The elements read before a streamed list outlive each streamed child, whose memory is used
// again for the next: their attributes, read for the first time in the middle of the list, stay
// right to its end.
TEST(XmlTree, AttributesOutsideAStreamedListOutliveItsChildren) {
  std::string text = "<doc id=\"d&amp;1\" kind='x'><body>";
  for (int i = 0; i < 3000; ++i) text += "<p n=\"" + std::to_string(i) + "&amp;\" m='&lt;" + std::string(40, 'z') + "'/>";
  text += "</body></doc>";
  std::optional<xml::Element> doc;
  int seen = 0;
  xml::for_each_child_of(
      text, 64, xml::StreamPath{{"body"}, false}, [&](const xml::Element& top) { doc = top; },
      [&](const xml::Element& p) {
        ASSERT_TRUE(doc);
        // Read first here, before the child's own, then after them as later children come and go.
        if (seen == 1000) { EXPECT_EQ(doc->attr("id"), "d&1"); }
        EXPECT_EQ(p.attr("n"), std::to_string(seen) + "&");
        EXPECT_EQ(p.attr("m"), "<" + std::string(40, 'z'));
        if (seen >= 1000) {
          EXPECT_EQ(doc->attr("id"), "d&1");
          EXPECT_EQ(doc->attr("kind"), "x");
        }
        ++seen;
      });
  EXPECT_EQ(seen, 3000);
}

TEST(XmlTree, CdataCommentsDeclarations) {
  const xml::Element* root = &parsed("<r><![CDATA[]]><![CDATA[a&amp;b]]></r>", 3072);
  ASSERT_EQ(el(*root, 0).children.size(), 2u);
  EXPECT_EQ(tx(el(*root, 0), 0), "");
  EXPECT_EQ(tx(el(*root, 0), 1), "a&amp;b");
  auto r = xml::parse("\xEF\xBB\xBF<?xml version='1.0'?><r/>", 3072);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "r");
  root = &parsed("<r><!-- unterminated", 3072);
  EXPECT_TRUE(el(*root, 0).children.empty());
  root = &parsed("  <r/>  ", 3072);
  EXPECT_EQ(root->children.size(), 3u);
  EXPECT_EQ(xml::parse("  <r/>  ", 3072)->name, "r");
  EXPECT_FALSE(xml::parse("text only", 3072));
  root = &parsed("<!DOCTYPE r [<!ENTITY e 'x'>]><r/>", 3072);
  EXPECT_EQ(tx(*root, 0), "]>");
}

TEST(XmlTree, References) {
  EXPECT_EQ(decode_xml("&lt;&#65;&#x42;&#x+43;"), "<ABC");
  for (const char* literal : {"&LT;", "&nbsp;", "&#xD800;", "&#x110000;", "&#4294967296;", "&amp", "&;", "&#;", "&#x;"})
    EXPECT_EQ(decode_xml(literal), literal);
  // A NUL character reads as U+FFFD, as in HTML.
  EXPECT_EQ(decode_xml("&#0;"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_xml("&quot;&apos;&gt;&amp;amp;"), "\"'>&amp;");
}

TEST(XmlTree, NestingLimits) {
  const xml::Element* root = &parsed("<a><b><c>t</c></b></a>", 3);
  const auto& a = el(*root, 0);
  ASSERT_EQ(a.children.size(), 1u);
  const auto& b = el(a, 0);
  ASSERT_EQ(b.children.size(), 2u);
  EXPECT_EQ(el(b, 0).name, "c");
  EXPECT_TRUE(el(b, 0).children.empty());
  EXPECT_EQ(tx(b, 1), "t");
  for (std::size_t limit : {3072u, 256u, 64u}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<e>";
    deep += "x";
    const xml::Element* r = &parsed(deep, limit);
    EXPECT_EQ(depth(*r), limit) << limit;  // limit - 1 open levels and one childless element
    EXPECT_EQ(r->text(), "x");
  }
}

TEST(XmlTree, HostileInputsTakeLinearTime) {
  auto repeat = [](std::string s, const char* unit, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Hostile {
    std::function<std::string(std::size_t)> make;
    std::size_t n;  // the size of the case; the growth is judged from n / 16 to n / 4 (and to n)
  };
  const Hostile inputs[] = {
      {[](std::size_t n) { return std::string(n, '&') + ";"; }, 1000000},
      {[&](std::size_t n) { return repeat("", "&#1", n) + ";"; }, 200000},
      {[&](std::size_t n) { return repeat("", "<a x='&lt", n); }, 200000},
      {[](std::size_t n) { return std::string(n, '<'); }, 1000000},
      {[&](std::size_t n) { return repeat("", "</a>", n); }, 200000},
      {[&](std::size_t n) { return repeat("<a ", "b=c ", n); }, 200000},
  };
  for (const Hostile& h : inputs) {
    EXPECT_TRUE(growth::scales(h.make, [](const std::string& in) { xml::parse_tolerant(in, 3072); }, h.n / 16))
        << h.make(4);
  }
}

// ---- comparison with xml.etree -----------------------------------------------------------------

namespace {

// A canonical form both sides can give: local names, attributes (namespace declarations
// left out, values normalised as XML does), and text runs merged, line ends made LF.
std::string norm_text(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

nlohmann::json canonical(const xml::Element& e) {
  nlohmann::json attrs = nlohmann::json::array();
  for (const auto& [k, v] : e.attributes()) {
    if (k == "xmlns" || k.rfind("xmlns:", 0) == 0) continue;
    std::string value = norm_text(v);
    for (char& c : value)
      if (c == '\t' || c == '\n') c = ' ';
    attrs.push_back({std::string(xml::local_name(k)), value});
  }
  nlohmann::json kids = nlohmann::json::array();
  std::string text;
  for (const auto& n : e.children) {
    if (const std::string_view* t = n.text_node()) {
      text += *t;
      continue;
    }
    if (!text.empty()) kids.push_back(norm_text(text));
    text.clear();
    kids.push_back(canonical(*n.element()));
  }
  if (!text.empty()) kids.push_back(norm_text(text));
  return {std::string(xml::local_name(e.name)), attrs, kids};
}

constexpr const char* kEtreeScript = R"PY(
import json, sys, xml.etree.ElementTree as ET
def local(n):
    n = n.split('}', 1)[1] if n.startswith('{') else n
    return n.rsplit(':', 1)[-1]
def canon(e):
    kids = []
    if e.text: kids.append(e.text)
    for c in e:
        if isinstance(c.tag, str):
            kids.append(canon(c))
        if c.tail:
            if kids and isinstance(kids[-1], str): kids[-1] += c.tail
            else: kids.append(c.tail)
    return [local(e.tag), [[local(k), v] for k, v in e.attrib.items()], kids]
for path in sys.stdin.read().split('\n'):
    if not path: continue
    try:
        raw = open(path, 'rb').read()
        text = raw.decode('utf-8')
        if '<!ENTITY' in text or '<!DOCTYPE' in text and '[' in text.split('<!DOCTYPE', 1)[1].split('>', 1)[0]:
            continue
        root = ET.fromstring(raw)
    except Exception:
        continue
    print(json.dumps([path, canon(root)]))
)PY";

}  // namespace

TEST(XmlTree, AgreesWithPythonOnInstalledFiles) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/usr/share", fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".xml" && it->file_size(ec) < (2u << 20))
      files.push_back(it->path().string());
  }
  auto dir = fs::temp_directory_path() / ("zz_xml_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Generated documents: namespaces, references, CDATA, comments, white space, deep nesting.
  std::uint32_t seed = 12345;
  auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
  const char* names[] = {"a", "w:p", "m:math", "b-c", "d.e", "_f"};
  const char* texts[] = {"x", " ", "&lt;&amp;&gt;", "&#65;&#x42;", "\u00e9t\u00e9", "a\r\nb", "<![CDATA[<&>]]>",
                         "<!-- c -->", "\n  ", "&quot;&apos;"};
  for (int d = 0; d < 200; ++d) {
    std::string doc = "<?xml version='1.0'?>\n<root xmlns:w='urn:w' xmlns:m='urn:m'>";
    std::vector<std::string> open;
    for (int k = 0; k < 60; ++k) {
      unsigned r = next() % 10;
      if (r < 3 && open.size() < 40) {
        std::string n = names[next() % 6];
        doc += "<" + n;
        if (next() % 2) doc += " w:k='v&amp;" + std::to_string(k) + "'";
        if (next() % 2) doc += " plain=\"a\tb\"";
        doc += ">";
        open.push_back(n);
      } else if (r < 5 && !open.empty()) {
        doc += "</" + open.back() + ">";
        open.pop_back();
      } else if (r < 6) {
        doc += std::string("<") + names[next() % 6] + " x='1'/>";
      } else {
        doc += texts[next() % 10];
      }
    }
    while (!open.empty()) {
      doc += "</" + open.back() + ">";
      open.pop_back();
    }
    doc += "</root>";
    auto path = dir / ("gen" + std::to_string(d) + ".xml");
    std::ofstream(path, std::ios::binary) << doc;
    files.push_back(path.string());
  }
  {
    std::ofstream(dir / "script.py") << kEtreeScript;
    std::ofstream list(dir / "files.txt");
    for (const auto& f : files) list << f << '\n';
  }
  std::string cmd = "python3 " + (dir / "script.py").string() + " < " + (dir / "files.txt").string() + " > " +
                    (dir / "out.jsonl").string() + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "python3 not available";
  }
  std::ifstream in(dir / "out.jsonl");
  std::string line;
  int compared = 0, differing = 0;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line);
    std::string path = j[0];
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    auto ours = xml::parse(ss.str(), 3072);
    ++compared;
    if (!ours || canonical(*ours) != j[1]) {
      ++differing;
      ADD_FAILURE() << path;
    }
  }
  fs::remove_all(dir);
  EXPECT_EQ(differing, 0) << "of " << compared;
  std::printf("compared %d files with xml.etree\n", compared);
}

// ---- streaming the children of one element ------------------------------------------------------

namespace {

using xml_dump::dump;

// What the streamed children of `where` must be: the children of that element in the whole tree.
std::vector<std::string> expected_children(const std::string& text, const xml::StreamPath& where, std::size_t limit) {
  std::vector<std::string> out;
  auto tree = xml::parse(text, limit);
  if (!tree) return out;
  const xml::Element* at = &*tree;
  if (where.anywhere) {
    at = at->descendant(where.path[0]);
  } else {
    for (std::string_view step : where.path) {
      at = at->child(step);
      if (!at) break;
    }
  }
  if (at)
    for (const auto& c : at->children) out.push_back(dump(c));
  return out;
}

std::string random_markup(std::uint32_t& seed) {
  auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
  static const char* pieces[] = {"<w:document>", "<w:body>", "</w:body>", "<body/>", "<w:p a='1'>", "</w:p>",
                                 "<office:body>", "<office:text>", "</office:text>", "<text:p>", "</text:p>",
                                 "<x:text>", "text", " ", "&amp;&lt;", "&#65;", "<!-- c -->", "<![CDATA[a<b]]>",
                                 "<?pi?>", "</x>", "<e/>", "<", "<w:body x=\"&quot;\">", "</w:document>", "<b:body>"};
  std::string s;
  int n = static_cast<int>(next() % 40);
  for (int i = 0; i < n; ++i) s += pieces[next() % (sizeof pieces / sizeof *pieces)];
  if (next() % 4 == 0) s = "<r>" + s;
  return s;
}

}  // namespace

TEST(XmlTree, StreamedChildrenAreTheWholeTreesChildren) {
  std::uint32_t seed = 7;
  const xml::StreamPath anywhere{{"body"}, true};
  const xml::StreamPath path{{"body", "text"}, false};
  const xml::StreamPath top = [] {  // the first top-level element's own children
    xml::StreamPath t;
    t.top = true;
    return t;
  }();
  std::size_t streamed[3] = {0, 0, 0};  // cases that streamed children, per path
  for (int k = 0; k < 4000; ++k) {
    std::string text = random_markup(seed);
    for (const xml::StreamPath* where : {&anywhere, &path, &top}) {
      for (std::size_t limit : {3072u, 3u}) {
        // Attribute lists read on demand or with each tag, against the whole tree's.
        for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
          std::vector<std::string> got;
          bool opened = false;
          bool found = xml::for_each_child_of(
              text, limit, *where, [&](const xml::Element&) { opened = true; },
              [&](const xml::Element& c) { got.push_back(dump(c)); }, when);
          EXPECT_EQ(found, xml::parse(text, limit).has_value()) << text;
          EXPECT_EQ(got, expected_children(text, *where, limit)) << text << " limit " << limit;
          // The declarations before the list are the first top-level element's: none when that
          // element's own children are the list.
          if (!got.empty()) { EXPECT_EQ(opened, where != &top) << text; }
          if (!got.empty() && when == xml::Attributes::OnDemand) ++streamed[where == &top ? 2 : where == &path];
        }
      }
    }
    EXPECT_EQ(xml::has_element(text), xml::parse(text, 3072).has_value()) << text;
  }
  // The random texts reach both kinds of path often enough to mean something.
  EXPECT_GT(streamed[0], 200u);
  EXPECT_GT(streamed[1], 50u);
  EXPECT_GT(streamed[2], 200u);
}

// A tag's end is found without reading its attributes: quotes open values only after an '='
// (blanks allowed), a '>' or '/' inside a value is the value's, and a quote anywhere else is part
// of a name. The tree is the one read with the attributes in the same pass.
TEST(XmlTree, TagEndsFoundWithoutReadingAttributes) {
  const std::vector<std::string> tags = {
      "<a b=\"x>y\" c='1/2'>t</a>", "<a b\"c=\"x>y\">t</a>", "<a b= c=\"x>\">t</a>", "<a =/\"x>\"/>t</a>",
      "<a b=/\"x>\">t</a>", "<a b  =  'q>' / >t</a>", "<a b='x'=\"y>\">t</a>", "<a b=\"x\"c='>'/>t</a>",
      "<a b='never closed>t</a>", "<a b=\"0123456789abcdef0123>456789\" c=\"/\">t</a>",
      "<a b=c'd>e'>t</a>", "<a\tb\n=\r\"x>\"\t/\n>t</a>", "<a b=\"\">t</a>", "<a/ b='>'>t</a>", "<a b='x'", "<a b=",
      "<a " + std::string(40, ' ') + "b=\"" + std::string(40, '>') + "\"" + std::string(20, '/') + ">t</a>"};
  for (const std::string& tag : tags) {
    std::string text = "<r>" + tag + "<z q=\"1\"/></r>";
    xml::Options lazy{3072};
    xml::Options eager{3072};
    eager.attributes = xml::Attributes::WithTag;
    EXPECT_EQ(dump(xml::parse(text, lazy).root()), dump(xml::parse(text, eager).root())) << tag;
  }
}

// The same over random tags: attribute texts of every length up to a few windows of the scan,
// quotes, marks and blanks in any order, values crossing from one 32-byte stretch to the next and
// running into the end of the text.
TEST(XmlTree, RandomTagsEndWhereTheirAttributesEnd) {
  std::uint32_t seed = 11;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  static const char* pieces[] = {"b", "w:val", "=", "\"", "'", "/", ">", " ", "\t", "\n", "x", "&amp;",
                                 "=\"", "\" ", "='", "' ", "0123456789abcdef"};
  std::size_t self_closing = 0, quoted_gt = 0;
  for (int k = 0; k < 6000; ++k) {
    std::string tag = "<a";
    if (next() % 4) tag += ' ';
    const int parts = static_cast<int>(next() % 48);
    for (int i = 0; i < parts; ++i) tag += pieces[next() % (sizeof pieces / sizeof *pieces)];
    if (next() % 3) tag += next() % 2 ? "/>" : ">";
    const std::string tail = next() % 3 ? "t</a><z q=\"1\"/>" + std::string(next() % 70, 'y') + "</r>" : "";
    const std::string text = "<r>" + tag + tail;
    xml::Options lazy{3072};
    xml::Options eager{3072};
    eager.attributes = xml::Attributes::WithTag;
    const std::string got = dump(xml::parse(text, lazy).root());
    EXPECT_EQ(got, dump(xml::parse(text, eager).root())) << text;
    if (got.find("<a") != std::string::npos && got.find("'t'") == std::string::npos) ++self_closing;
    if (tag.find(">") + 1 < tag.size()) ++quoted_gt;
  }
  // Both kinds of tag end turn up often.
  EXPECT_GT(self_closing, 500u);
  EXPECT_GT(quoted_gt, 500u);
}

// What `opened` is given: the first top-level element with the children it has completed before
// the list opens, whatever depth the list is at; the elements still open around the list (and
// what they hold so far) are not among them.
TEST(XmlTree, OpenedSeesOnlyCompletedChildren) {
  struct Case {
    std::string text;
    xml::StreamPath where;
    bool opens;                      // whether the list is found (and `opened` called)
    std::vector<std::string> names;  // the children `opened` is given
  };
  const std::vector<Case> cases = {
      {"<doc><a/><b>x</b><body><c/><text><p/></text></body><z/></doc>", {{"body", "text"}, false}, true, {"a", "b"}},
      {"<doc><body><text><p/></text></body></doc>", {{"body", "text"}, false}, true, {}},
      {"<doc>t<a><i/></a><w><v><body><c/><d>y</d><p/></body></v></w></doc>", {{"body"}, true}, true, {"t", "a"}},
      {"<doc><a/><body><p/><q/></body></doc>", {{"body"}, false}, true, {"a"}},
      // The first body has no children: no list.
      {"<doc><a/><body/><body><p/></body></doc>", {{"body"}, false}, false, {}},
  };
  for (const Case& c : cases) {
    for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
      std::vector<std::string> names;
      std::string first_child_dump;
      bool opened = false;
      xml::for_each_child_of(
          c.text, 3072, c.where,
          [&](const xml::Element& top) {
            opened = true;
            for (const auto& n : top.children) names.push_back(std::string(n.name));
            if (!top.children.empty()) first_child_dump = dump(top.children[0]);
          },
          [](const xml::Element&) {}, when);
      EXPECT_EQ(opened, c.opens) << c.text;
      EXPECT_EQ(names, c.names) << c.text;
      if (c.names == std::vector<std::string>{"t", "a"}) { EXPECT_EQ(first_child_dump, "'t'"); }
      if (c.names == std::vector<std::string>{"a", "b"}) { EXPECT_EQ(first_child_dump, "<a></>"); }
    }
  }
}

// The declarations before a streamed list have their attributes read on demand even when the
// list's own are read with each tag: asked for in `opened` (and again later), they are the whole
// tree's, quoted '>' and '/', references and odd spacing included.
TEST(XmlTree, DeclarationsBeforeAStreamedListKeepTheirAttributes) {
  const std::string decls =
      "<o:styles><s:style s:name=\"P&amp;1\" s:family='paragraph'><s:props fo:margin = \"1>2/3\" /></s:style>"
      "<s:list s:name=\"L1\"><s:level s:level=\"1\" k=v x/><s:level s:level='2' a=\"&lt;\"/></s:list>"
      "<e/><f /><g a/></o:styles>";
  const std::string text = "<o:doc v=\"1\">" + decls + "<o:body><o:text><p n=\"1\">a</p><p n=\"2\"/></o:text></o:body></o:doc>";
  auto tree = xml::parse(text, 3072);
  ASSERT_TRUE(tree);
  const std::string whole = dump(*tree->child("styles"));
  for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
    // Copies: the elements themselves outlive the callback, not the list `opened` sees them in.
    std::optional<xml::Element> top, styles;
    std::string first, last;
    std::vector<std::string> got;
    xml::for_each_child_of(
        text, 3072, xml::StreamPath{{"body", "text"}, false},
        [&](const xml::Element& t) {
          top = t;
          styles = *t.child("styles");
          first = dump(*styles);
        },
        [&](const xml::Element& c) {
          got.push_back(dump(c));
          last = dump(*styles);
          EXPECT_EQ(top->attr("v"), "1");
        },
        when);
    EXPECT_EQ(first, whole);
    EXPECT_EQ(last, whole);
    EXPECT_EQ(got, (std::vector<std::string>{"<p n=1>'a'</>", "<p n=2></>"}));
  }
}

TEST(XmlTree, StreamedPartOfManyChildren) {
  // A long body: every child is handed out once, in order, and the parse stays linear in it.
  std::string text = "<w:document><w:body>";
  for (int i = 0; i < 200000; ++i) text += "<w:p><w:r><w:t>word " + std::to_string(i) + "</w:t></w:r></w:p>";
  text += "</w:body></w:document>";
  std::size_t count = 0;
  bool in_order = true;
  xml::for_each_child_of(text, 3072, xml::StreamPath{{"body"}, true}, [](const xml::Element&) {},
                         [&](const xml::Element& p) {
                           in_order = in_order && p.text() == "word " + std::to_string(count);
                           ++count;
                         });
  EXPECT_EQ(count, 200000u);
  EXPECT_TRUE(in_order);
}

namespace {

// A tree written back compactly: elements as name[k=v,...](children), texts quoted.
std::string shape(const xml::Element& e) {
  std::string out;
  for (const auto& c : e.children) {
    if (!out.empty()) out += ' ';
    if (const std::string_view* t = c.text_node()) {
      out += '"' + std::string(*t) + '"';
      continue;
    }
    out += std::string(c.name);
    if (!c.attributes().empty()) {
      out += '[';
      for (std::size_t i = 0; i < c.attributes().size(); ++i)
        out += (i ? "," : "") + std::string(c.attributes()[i].first) + "=" + std::string(c.attributes()[i].second);
      out += ']';
    }
    if (!c.children.empty()) out += "(" + shape(c) + ")";
  }
  return out;
}

std::string shape_of(std::string text, const xml::Options& options) {
  xml::Tree tree = xml::parse(std::move(text), options);
  return shape(tree.root());
}

}  // namespace

// The options each reader reads with, on the markup where they part: the same text gives each
// caller the tree it has always had.
TEST(XmlTree, OptionsPartWhereTheirReadersDo) {
  const xml::Options markup{3072};
  const xml::Options docbook{512, xml::References::Html, true};
  const xml::Options feed{static_cast<std::size_t>(-1), xml::References::Xml, false, xml::Tolerance::Feed};
  struct Case {
    const char* text;
    const xml::Options* options;
    const char* want;
  };
  const Case cases[] = {
      // references
      {"<a>&eacute;&#0;&#xD800;&lt;</a>", &markup, "a(\"&eacute;\xEF\xBF\xBD&#xD800;<\")"},
      {"<a>&eacute;&#0;&#xD800;&lt;</a>", &docbook, "a(\"\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD<\")"},
      {"<a x='&nLt;&nGt;'>&nGt;</a>", &docbook,
       "a[x=\xE2\x89\xAA\xE2\x83\x92\xE2\x89\xAB\xE2\x83\x92](\"\xE2\x89\xAB\xE2\x83\x92\")"},
      // a document type declaration with '>' in its internal subset
      {"<!DOCTYPE a [<!ENTITY e '>'>]><a/>", &markup, "\"'>]>\" a"},
      {"<!DOCTYPE a [<!ENTITY e '>'>]><a/>", &docbook, "a"},
      {"<!DOCTYPE a [<!ENTITY e '>", &docbook, ""},
      // feeds: text outside elements dropped, CDATA skipped, '/' ends the tag, last values kept
      {"x<a>t<![CDATA[c]]>u</a>y", &markup, "\"x\" a(\"t\" \"c\" \"u\") \"y\""},
      {"x<a>t<![CDATA[c]]>u</a>y", &feed, "a(\"t\" \"u\")"},
      {"<a / b='1'>c</a>", &markup, "a[b=1] \"c\""},
      {"<a / b='1'>c</a>", &feed, "a"},
      {"<a b='1' b='2'/>", &feed, "a[b=1,b=2]"},
      // feeds: names end at any Unicode white space; a stray end tag ends the document
      {"<a\xC2\xA0" "b='1'/>", &feed, "a[b=1]"},
      {"<a/></x><b/>", &feed, "a"},
      {"<a/></x><b/>", &markup, "a b"},
      {"<a>< b>c</a>", &feed, "a(\"c\")"},
      {"<a><?p >x?>y</a>", &feed, "a(\"y\")"},
      {"<a><?p >x?>y</a>", &markup, "a(\"x?>y\")"},
      // feeds: raw HTML in a value, its quotes paired
      {"<o t=\"by <a href=\"u\">B</a>.\"/><p/>", &feed, "o[t=by <a href=\"u\">B</a>.] p"},
      {"<o t=\"by <a href=\"u\">B</a>.\"/><p/>", &markup, "o[t=by <a href=,u\"=](\"B\") \".\"/>\" p"},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_of(c.text, *c.options), c.want) << c.text;
}

// A tree built node by node (MathML the HTML reader found) reads like a parsed one.
TEST(XmlTree, BuilderCopiesWhatItIsGiven) {
  xml::Builder b;
  b.open("math");
  b.attribute("display", "block");
  b.open("mi");
  b.text("x");
  b.close();
  b.text("&lt;");
  b.open("m:mo");  // left open: finish() closes it
  xml::Tree tree = b.finish();
  ASSERT_TRUE(tree);
  EXPECT_EQ(shape(tree.root()), "math[display=block](mi(\"x\") \"&lt;\" m:mo)");
  EXPECT_EQ(tree->attr("display").value_or(""), "block");
  EXPECT_EQ(tree->text(), "x&lt;");
}

}  // namespace test_xml_tree

namespace test_xml_tree {

namespace {

// A body of paragraphs whose property lists are drawn from a few, so that most repeat one read
// before (at the same depth or another), now and then broken, decoded, commented or cut short.
std::string repeating_markup(std::uint32_t& seed) {
  auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
  static const char* pieces[] = {"<w:jc w:val=\"start\"/>", "<w:ind w:left='7&amp;' w:hanging=\"2\"/>", "<w:b/>",
                                 "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>", "text ",
                                 "&amp;", "<!-- </w:pPr> -->", "<![CDATA[</w:rPr>]]>", "</x>", "<w:rPr>",
                                 "<w:pStyle w:val=\"Body&quot;Text\"/>", "<w:tabs><w:tab w:pos=\"709\"/></w:tabs>",
                                 "<", "<w:spacing w:before=\"0\" w:after=\"0\"/>", "<?pi?>"};
  constexpr std::size_t kPieces = sizeof pieces / sizeof *pieces;
  std::string blocks[4];
  for (std::string& b : blocks) {
    std::size_t n = 1 + next() % 5;
    for (std::size_t i = 0; i < n; ++i) b += pieces[next() % kPieces];
  }
  std::string s = "<w:document><w:body>";
  std::size_t paragraphs = next() % 12;
  for (std::size_t p = 0; p < paragraphs; ++p) {
    s += next() % 5 == 0 ? "<w:tbl><w:p>" : "<w:p>";
    s += "<w:pPr>" + blocks[next() % 4] + "</w:pPr>";
    std::size_t runs = next() % 3;
    for (std::size_t r = 0; r < runs; ++r)
      s += "<w:r><w:rPr>" + blocks[next() % 4] + "</w:rPr><w:t>" + pieces[next() % kPieces] + "</w:t></w:r>";
    s += next() % 7 == 0 ? "" : "</w:p>";
  }
  if (next() % 3) s += "</w:body></w:document>";
  return s;
}

}  // namespace

// Elements whose content repeats one remembered are given its children instead of being parsed
// again: every streamed child is the one parsed in full, whatever the depth limit and however its
// attributes are read (the dump reads every list, twice for some children).
TEST(XmlTree, RepeatedContentGivesTheParsedChildren) {
  std::uint32_t seed = 11;
  xml::StreamPath plain{{"body"}, true};
  xml::StreamPath remembering = plain;
  remembering.repeated = {"pPr", "rPr", "p", "numPr"};
  std::size_t repeats = 0;
  for (int k = 0; k < 3000; ++k) {
    const std::string text = repeating_markup(seed);
    for (std::size_t limit : {3072u, 6u, 4u}) {
      for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
        std::vector<std::string> expected, got;
        xml::for_each_child_of(text, limit, plain, {}, [&](const xml::Element& c) { expected.push_back(dump(c)); },
                               when);
        std::size_t n = 0;
        std::string previous_children;
        const xml::Element* previous_first = nullptr;
        xml::for_each_child_of(
            text, limit, remembering, {},
            [&](const xml::Element& c) {
              got.push_back(dump(c));
              if (n++ % 2) { EXPECT_EQ(dump(c), got.back()); }
              // A child that repeats the one before has its very children.
              std::string children;
              for (const auto& k : c.children) children += dump(k);
              if (c.repeats_previous) {
                EXPECT_EQ(children, previous_children) << text;
                EXPECT_EQ(c.children.data(), previous_first) << text;
                ++repeats;
              }
              previous_children = children;
              previous_first = c.children.data();
            },
            when);
        ASSERT_EQ(got, expected) << text << " limit " << limit;
      }
    }
  }
  EXPECT_GT(repeats, 0u);
}

// A remembered element's lists, read in one child, are the same when read again in a later one;
// values with references decoded stay where they were read.
TEST(XmlTree, RepeatedContentKeepsItsAttributes) {
  const std::string props = "<w:pPr><w:pStyle w:val=\"a&amp;b\"/><w:jc w:val=\"start\"/></w:pPr>";
  std::string text = "<w:document><w:body>";
  for (int i = 0; i < 200; ++i) text += "<w:p>" + props + "<w:r><w:t>x</w:t></w:r></w:p>";
  text += "</w:body></w:document>";
  xml::StreamPath where{{"body"}, true};
  where.repeated = {"pPr"};
  int count = 0;
  xml::for_each_child_of(text, 3072, where, {}, [&](const xml::Element& p) {
    const xml::Element* ppr = p.child("pPr");
    ASSERT_TRUE(ppr);
    ASSERT_EQ(ppr->children.size(), 2u);
    const xml::Element& style = ppr->children[0];
    if (count % 3 == 0) { EXPECT_TRUE(style.unread_tag()); }
    EXPECT_EQ(style.attr("val"), "a&b");
    EXPECT_EQ(style.attr("val"), "a&b");
    EXPECT_EQ(ppr->children[1].attr("val"), "start");
    // A remembered element (each after the first) keeps its tag's text for callers that compare it.
    if (count > 0) { EXPECT_EQ(style.unread_tag(), std::optional<std::string_view>(" w:val=\"a&amp;b\"/>")); }
    ++count;
  });
  EXPECT_EQ(count, 200);
}

// Text decoded where it lies is no longer the text as written: content that now reads like it
// is not taken for a repeat.
TEST(XmlTree, RepeatedContentIsTheTextAsWritten) {
  const std::string text =
      "<w:document><w:body><w:p><w:pPr><w:x>&#65;</w:x><w:jc w:val=\"start\"/></w:pPr></w:p>"
      "<w:p><w:pPr><w:x>A#65;</w:x><w:jc w:val=\"start\"/></w:pPr></w:p></w:body></w:document>";
  xml::StreamPath where{{"body"}, true};
  where.repeated = {"pPr"};
  std::vector<std::string> got;
  xml::for_each_child_of(text, 3072, where, {}, [&](const xml::Element& p) { got.push_back(dump(p)); });
  EXPECT_EQ(got, (std::vector<std::string>{"<w:p><w:pPr><w:x>'A'</><w:jc w:val=start></></></>",
                                           "<w:p><w:pPr><w:x>'A#65;'</><w:jc w:val=start></></></>"}));
}

// A child of the list itself taken from a remembered one is marked when the child before it took
// the same: the second of a run of equal children is the first remembered one taken.
TEST(XmlTree, RepeatedListChildrenAreMarked) {
  const std::string a = "<n:def id=\"1\"><lvl k=\"0\"><fmt v=\"bullet\"/></lvl><lvl k=\"1\"/></n:def>";
  const std::string b = "<n:def id=\"2\"><lvl k=\"0\"><fmt v=\"decimal\"/></lvl></n:def>";
  const std::string text = "<n:list>" + a + a + a + b + a + a + "text" + a + a + "</n:list>";
  xml::StreamPath top;
  top.top = true;
  top.repeated = {"def"};
  std::vector<bool> marks;
  std::vector<std::string> dumps;
  xml::for_each_child_of(text, 3072, top, {}, [&](const xml::Element& c) {
    marks.push_back(c.repeats_previous);
    dumps.push_back(dump(c));
  });
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, false, false, true, false, false, true}));
  EXPECT_EQ(dumps[2], dumps[0]);
  EXPECT_EQ(dumps[8], dumps[0]);
}

}  // namespace test_xml_tree
