// The DocBook writer's options that convert does not reach: division names and metadata.
#include <gtest/gtest.h>

#include "writers/docbook/docbook.hpp"

namespace test_docbook_writer {

namespace {

namespace ast = brenk_ast::ast;

ast::Block header(std::int64_t level, const char* text) {
  ast::Header h;
  h.level = level;
  h.content.push_back(ast::Str{text});
  return ast::Block(std::move(h));
}

std::string names(std::uint8_t division) {
  ast::Document doc;
  doc.blocks.push_back(header(2, "A"));
  doc.blocks.push_back(header(3, "B"));
  doc.blocks.push_back(header(4, "C"));
  brenk_core::WriterOptions options;
  options.standalone = true;
  options.top_level_division = division;
  std::string out = brenk_writers::docbook::DocbookWriter().write(doc, options);
  std::string tags;
  for (std::size_t pos = 0; (pos = out.find('<', pos)) != std::string::npos; ++pos) {
    auto end = out.find_first_of(" >", pos);
    std::string tag = out.substr(pos + 1, end - pos - 1);
    if (tag != "title" && tag != "/title" && tag[0] != '/' && tag != "para") tags += tag + " ";
  }
  return tags;
}

TEST(DocbookWriter, DivisionNames) {
  EXPECT_EQ(names(0), "section section section ");
  EXPECT_EQ(names(1), "section section section ");
  EXPECT_EQ(names(2), "chapter section section ");
  EXPECT_EQ(names(3), "part chapter section ");
}

TEST(DocbookWriter, MetaInlinesAreBareText) {
  brenk_core::WriterOptions options;
  options.standalone = true;
  ast::Inlines title{ast::Str{"A"}, ast::Space{}, ast::Emph{ast::Inlines{ast::Str{"b&c"}}}};
  EXPECT_EQ(brenk_writers::docbook::DocbookWriter().render_meta_inlines(title, options),
            "A <emphasis>b&amp;c</emphasis>");
}

TEST(DocbookWriter, TemplateHoldsThePersonName) {
  auto t = brenk_writers::docbook::DocbookWriter().default_template();
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->size(), 698u);
  EXPECT_NE(t->find("        <personname>$author$</personname>\n"), std::string_view::npos);
}

}  // namespace

}  // namespace test_docbook_writer
