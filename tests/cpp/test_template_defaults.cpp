// The default templates embedded at build time: every one is whole, parses and places the body,
// and the shared partials written in by the embedder render as the engine renders them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "template/defaults.hpp"
#include "template/engine/node.hpp"

namespace test_template_defaults {

namespace {

using brenk_template::DefaultTemplate;
using brenk_template::Template;
using brenk_template::Value;

struct Default {
  DefaultTemplate which;
  const char* file;  // under src/template/default/
  std::size_t size;  // the whole text, partials written in
};

// The sizes pin the texts: an edit to a template or a partial shows here first, beside the
// standalone outputs the writer tests compare.
constexpr Default kDefaults[] = {
    {DefaultTemplate::Asciidoc, "asciidoc.adoc", 312}, {DefaultTemplate::Beamer, "beamer.tex", 7825},
    {DefaultTemplate::Docbook, "docbook.xml", 698},    {DefaultTemplate::Html4, "html4.html", 2844},
    {DefaultTemplate::Html5, "html5.html", 3395},      {DefaultTemplate::Latex, "latex.tex", 8012},
    {DefaultTemplate::Man, "man.man", 161},            {DefaultTemplate::Markdown, "markdown.md", 71},
    {DefaultTemplate::Opml, "opml.opml", 304},         {DefaultTemplate::Org, "org.org", 451},
    {DefaultTemplate::Plain, "plain.txt", 249},        {DefaultTemplate::Revealjs, "revealjs.html", 1961},
    {DefaultTemplate::Rst, "rst.rst", 310},            {DefaultTemplate::Rtf, "rtf.rtf", 440},
    {DefaultTemplate::Typst, "typst.typ", 990},
};

const std::string kDir = std::string(ZUREZOR_SOURCE_DIR) + "/src/template/default/";

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every variable the default templates read, set, lists with two items: each branch and loop
// of the templates (and of their partials) produces output.
Value full_context() {
  Value::Map m;
  for (const char* name :
       {"abstract", "author-meta", "author", "body", "citecolor", "classoption", "colorlinks",
        "colortheme", "css", "date-meta", "date", "description", "dir", "documentclass", "filecolor",
        "fontfamily", "fontfamilyoptions", "fontsize", "footer", "geometry", "header-includes",
        "highlighting-css", "highlighting-macros", "include-after", "include-before", "institute",
        "katex", "katexurl", "keywords", "lang", "linestretch", "linkcolor", "listings", "lof", "lot",
        "mathjax", "mathjaxurl", "numbersections", "pagetitle", "papersize", "region", "secnumdepth",
        "section", "subject", "subtitle", "thanks", "theme", "title-meta", "title-prefix", "title",
        "titleblock", "toc-depth", "toc-title", "toc", "toccolor", "urlcolor"}) {
    std::string v(name);
    m.emplace(v, Value(Value::List{Value(v + " one"), Value(v + "\ntwo")}));
  }
  return Value(std::move(m));
}

std::string render(std::string_view text, const Value& ctx, const brenk_template::node::Loader& loader) {
  auto t = Template::parse(text);
  if (!t) return "ERROR: " + t.error().message;
  auto r = t.value().render(ctx, loader);
  if (!r) return "ERROR: " + r.error().message;
  return r.value();
}

TEST(TemplateDefaults, EveryTemplateIsWholeAndPlacesTheBody) {
  for (const Default& d : kDefaults) {
    std::string_view text = brenk_template::default_template(d.which);
    SCOPED_TRACE(d.file);
    EXPECT_EQ(text.size(), d.size);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // No partial call is left for the engine to look up: the caller's template directory never
    // takes part in a default template.
    EXPECT_EQ(text.find("()$"), std::string_view::npos);
    auto parsed = Template::parse(text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_TRUE(parsed.value().slot("body").has_value());
  }
}

// The template files call their shared parts as partials of the engine. Rendered by the engine
// with the partials read from default/partials/, each gives exactly what the embedded text
// gives.
TEST(TemplateDefaults, EmbeddedTextRendersAsTheEngineRendersTheFileWithItsPartials) {
  const Value ctx = full_context();
  int composed = 0;
  for (const Default& d : kDefaults) {
    SCOPED_TRACE(d.file);
    auto file = read_file(kDir + d.file);
    ASSERT_TRUE(file.has_value());
    std::string ext(std::string_view(d.file).substr(std::string_view(d.file).rfind('.') + 1));
    auto loader = [&](std::string_view name) {
      return read_file(kDir + "partials/" + std::string(name) + "." + ext);
    };
    if (file->find("()$\n") != std::string::npos) ++composed;
    std::string embedded = render(brenk_template::default_template(d.which), ctx, loader);
    EXPECT_EQ(embedded.rfind("ERROR", 0), std::string::npos) << embedded;
    EXPECT_EQ(render(*file, ctx, loader), embedded);
  }
  EXPECT_EQ(composed, 5);  // html5, html4, revealjs, latex, beamer
}

TEST(TemplateDefaults, SharedPartsAreTheSameText) {
  auto has = [](DefaultTemplate t, std::string_view s) {
    return brenk_template::default_template(t).find(s) != std::string_view::npos;
  };
  for (auto t : {DefaultTemplate::Html5, DefaultTemplate::Html4, DefaultTemplate::Revealjs}) {
    EXPECT_TRUE(has(t, "<title>$if(title-prefix)$$title-prefix$ \u2013 $endif$$pagetitle$</title>\n"));
    EXPECT_TRUE(has(t, "$for(header-includes)$\n$header-includes$\n$endfor$\n</head>\n<body>\n"));
  }
  for (auto t : {DefaultTemplate::Latex, DefaultTemplate::Beamer}) {
    EXPECT_TRUE(has(t, "\\ifPDFTeX\n"));
    EXPECT_TRUE(has(t, "  pdfcreator={brenk}}\n\\VerbatimFootnotes\n"));
    EXPECT_TRUE(has(t, "\\newcommand*\\roruzubounded[1]{%\n"));
  }
}

}  // namespace

}  // namespace test_template_defaults
