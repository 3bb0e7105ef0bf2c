// The DOCX reader's media and the TeX of its equations, which convert() does not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/container/zip.hpp"
#include "readers/docx/docx.hpp"
#include "readers/docx/inline_builder.hpp"
#include "writers/math/parse/parse.hpp"

namespace test_docx_reader {

namespace {

namespace ast = brenk_ast::ast;
namespace zip = brenk_core::container::zip;

// Only w and m are declared. The drawings use the prefixes a and r without a declaration, so these
// tests need a reader that does not insist on one.
const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

std::string drawing(const std::string& rid) {
  return "<w:r><w:drawing><a:blip r:embed=\"" + rid + "\"/></w:drawing></w:r>";
}

// Builds the smallest package the tests need: the body, its relationships and a few media parts.
// It has no content types part and no package-level relationships, so the reader must find
// word/document.xml by its path.
std::vector<std::uint8_t> package(const std::string& body) {
  zip::ZipArchive z;
  z.deflate("word/document.xml", "<w:document " + kW + "><w:body>" + body + "</w:body></w:document>");
  z.deflate("word/_rels/document.xml.rels",
            "<Relationships>"
            "<Relationship Id=\"rId1\" Target=\"media/a.png\"/>"
            "<Relationship Id=\"rId2\" Target=\"/word/media/b.jpeg\"/>"
            "<Relationship Id=\"rId3\" Target=\"../media/c.emf\"/>"
            "<Relationship Id=\"rId4\" Target=\"http://x/d.png\" TargetMode=\"External\"/>"
            "<Relationship Id=\"rId5\" Target=\"media/none.png\"/>"
            "<Relationship Id=\"rId6\" Target=\"media/e\"/>"
            "</Relationships>");
  // The parts answer the three forms of target: relative to word/, absolute from the package root,
  // and "../", which leaves word/ and reaches media/c.emf. rId5 has no part on purpose.
  z.store("word/media/a.png", std::string_view("PNGA"));
  z.store("word/media/b.jpeg", std::string_view("JPEGB"));
  z.store("media/c.emf", std::string_view("EMFC"));
  z.store("word/media/e", std::string_view("E"));
  return z.finish();
}

// Looks only at the direct content of top-level paragraphs; a formula inside another inline or
// block would not be found.
std::vector<std::string> maths(const ast::Document& doc) {
  std::vector<std::string> out;
  for (const auto& b : doc.blocks)
    if (const auto* p = b.get_if<ast::Para>())
      for (const auto& i : p->content)
        if (const auto* m = i.get_if<ast::Math>()) out.push_back(m->text());
  return out;
}

TEST(DocxReader, StoresEachInternalImageOnceWithItsType) {
  auto bytes = package("<w:p>" + drawing("rId1") + drawing("rId1") + drawing("rId2") + drawing("rId3") +
                       drawing("rId4") + drawing("rId5") + drawing("rId6") + "</w:p>");
  auto [doc, media] = brenk_readers::docx::DocxReader{}.read_media(bytes, {});
  // Seven drawings leave four items: the repeated rId1 is stored once, the external rId4 is not
  // fetched, and rId5 names a part that does not exist.
  ASSERT_EQ(media.size(), 4u);
  ASSERT_NE(media.get("media/a.png"), nullptr);
  EXPECT_EQ(media.get("media/a.png")->mime, "image/png");
  EXPECT_EQ(std::string(media.get("media/a.png")->bytes.begin(), media.get("media/a.png")->bytes.end()), "PNGA");
  // The key is "media/b.jpeg" although the target was written "/word/media/b.jpeg", and c.emf
  // likewise loses its "../".
  ASSERT_NE(media.get("media/b.jpeg"), nullptr);
  EXPECT_EQ(media.get("media/b.jpeg")->mime, "image/jpeg");
  ASSERT_NE(media.get("media/c.emf"), nullptr);
  EXPECT_EQ(media.get("media/c.emf")->mime, "image/x-emf");
  ASSERT_NE(media.get("media/e"), nullptr);
  // Without an extension there is nothing to derive a type from, so the generic one is used.
  EXPECT_EQ(media.get("media/e")->mime, "application/octet-stream");
  EXPECT_EQ(media.get("http://x/d.png"), nullptr);
  EXPECT_EQ(media.get("media/none.png"), nullptr);
}

TEST(DocxReader, EquationsGiveTexTheParserReads) {
  // The formulas cover structures with and without their property elements; the first m:d, for
  // one, has to fall back on default delimiters. The last holds "%" and "#", which are special in
  // TeX and would break the formula if they were copied unescaped.
  const std::vector<std::string> omml = {
      "<m:f><m:num><m:r><m:t>a</m:t></m:r></m:num><m:den><m:r><m:t>b</m:t></m:r></m:den></m:f>",
      "<m:rad><m:deg><m:r><m:t>3</m:t></m:r></m:deg><m:e><m:r><m:t>x</m:t></m:r></m:e></m:rad>",
      "<m:nary><m:naryPr><m:chr m:val=\"\xE2\x88\x91\"/></m:naryPr><m:sub><m:r><m:t>i</m:t></m:r></m:sub>"
      "<m:sup><m:r><m:t>n</m:t></m:r></m:sup><m:e><m:r><m:t>x</m:t></m:r></m:e></m:nary>",
      "<m:d><m:e><m:f><m:num><m:r><m:t>1</m:t></m:r></m:num><m:den><m:r><m:t>2</m:t></m:r></m:den></m:f></m:e></m:d>",
      "<m:d><m:dPr><m:begChr m:val=\"[\"/><m:endChr m:val=\"]\"/></m:dPr><m:e><m:r><m:t>x</m:t></m:r></m:e></m:d>",
      "<m:m><m:mr><m:e><m:r><m:t>a</m:t></m:r></m:e><m:e><m:r><m:t>b</m:t></m:r></m:e></m:mr></m:m>",
      "<m:func><m:fName><m:r><m:t>sin</m:t></m:r></m:fName><m:e><m:r><m:t>x</m:t></m:r></m:e></m:func>",
      "<m:acc><m:accPr><m:chr m:val=\"\xE2\x83\x97\"/></m:accPr><m:e><m:r><m:t>v</m:t></m:r></m:e></m:acc>",
      "<m:r><m:t>50% \xCE\xB1+\xCE\xB2 #</m:t></m:r>",
  };
  std::string body;
  // One paragraph for each formula, so the number of texts found can be held against the number of
  // inputs.
  for (const auto& o : omml) body += "<w:p><m:oMath>" + o + "</m:oMath></w:p>";
  auto doc = brenk_readers::docx::DocxReader{}.read(package(body), {});
  auto texts = maths(doc);
  ASSERT_EQ(texts.size(), omml.size());
  // Only whether the TeX parses is checked, not its wording, so the reader may change its spelling
  // of a formula freely.
  for (const auto& tex : texts) EXPECT_TRUE(brenk_writers::math::parse::parse(tex).has_value()) << tex;
}

// The plain grouping, leaf by leaf with wrapper lists: what the reader's grouping must give.
namespace docx = brenk_readers::docx;

// Turns one wrapper into the inline it stands for and takes over the content. A named style and a
// mark have no inline type of their own here; both become a Span, told apart by an attribute and a
// class.
ast::Inline plain_wrap(const docx::Wrapper& w, ast::Inlines content) {
  switch (w.kind) {
    case docx::Wrapper::Custom: {
      ast::Attr a;
      a.attrs.emplace_back("custom-style", w.name);
      return ast::Span{std::move(a), std::move(content)};
    }
    case docx::Wrapper::Emph: return ast::Emph{std::move(content)};
    case docx::Wrapper::Strong: return ast::Strong{std::move(content)};
    case docx::Wrapper::Mark: {
      ast::Attr a;
      a.classes.push_back("mark");
      return ast::Span{std::move(a), std::move(content)};
    }
    case docx::Wrapper::SmallCaps: return ast::SmallCaps{std::move(content)};
    case docx::Wrapper::Strikeout: return ast::Strikeout{std::move(content)};
    case docx::Wrapper::Superscript: return ast::Superscript{std::move(content)};
    case docx::Wrapper::Subscript: return ast::Subscript{std::move(content)};
    case docx::Wrapper::Underline: return ast::Underline{std::move(content)};
  }
  // Reached only by a kind without a case above; it gives the function a result on that path too.
  return ast::Emph{std::move(content)};
}

// ws[k] lists the wrappers of leaves[k], so both vectors must have the same length. They are taken
// by value because the grouping erases wrappers and moves leaves out.
void plain_group(std::vector<std::vector<docx::Wrapper>> ws, std::vector<ast::Inline> leaves, ast::Inlines& out) {
  std::size_t i = 0;
  while (i < leaves.size()) {
    if (ws[i].empty()) {
      out.push_back(std::move(leaves[i++]));
      continue;
    }
    // Picks the wrapper that covers the most leaves from here on. With leaves {Emph}, {Emph,
    // Strong}, {Strong} the first step finds Emph with a run of 2 and nests Strong around the
    // second leaf; the third then gets a Strong of its own.
    std::size_t best = 0, best_run = 0;
    for (std::size_t w = 0; w < ws[i].size(); ++w) {
      std::size_t run = 0;
      while (i + run < leaves.size() && std::find(ws[i + run].begin(), ws[i + run].end(), ws[i][w]) != ws[i + run].end())
        ++run;
      // The comparison is strict, so on equal runs the wrapper listed first ends up outside. The
      // run is at least 1, since ws[i] holds the wrapper itself, and so the outer loop moves
      // forward.
      if (w == 0 || run > best_run) {
        best = w;
        best_run = run;
      }
    }
    // A copy, because the loop below erases this very element from ws[i].
    docx::Wrapper chosen = ws[i][best];
    std::vector<std::vector<docx::Wrapper>> inner_ws;
    std::vector<ast::Inline> inner;
    for (std::size_t k = i; k < i + best_run; ++k) {
      // Removing the chosen wrapper from each leaf of the run makes the recursive call work on
      // shorter lists, which is what ends the recursion.
      std::erase(ws[k], chosen);
      inner_ws.push_back(ws[k]);
      inner.push_back(std::move(leaves[k]));
    }
    i += best_run;
    ast::Inlines content;
    plain_group(std::move(inner_ws), std::move(inner), content);
    // Spaces at the edges move outside the wrapper: Emph around Space, "a", Space becomes Space,
    // Emph around "a", Space. The trailing count stops at the leading one, so no Space is counted
    // twice.
    std::size_t lead = 0, trail = 0;
    while (lead < content.size() && content[lead].is<ast::Space>()) ++lead;
    while (trail < content.size() - lead && content[content.size() - 1 - trail].is<ast::Space>()) ++trail;
    for (std::size_t k = 0; k < lead; ++k) out.push_back(ast::Space{});
    // Content of Spaces alone gets no wrapper; they have all been counted as leading and are
    // already in out.
    if (lead + trail < content.size()) {
      ast::Inlines middle;
      for (std::size_t k = lead; k < content.size() - trail; ++k) middle.push_back(std::move(content[k]));
      out.push_back(plain_wrap(chosen, std::move(middle)));
    }
    for (std::size_t k = 0; k < trail; ++k) out.push_back(ast::Space{});
  }
}

TEST(DocxReader, RunsGroupAsThePlainGroupingDoes) {
  // The seed is fixed and the raw numbers are used with "%", not through a library distribution,
  // so the rounds are the same on each platform.
  std::mt19937 rng(67);
  // Two of the names differ only in a trailing space, a case a loose comparison would mix up.
  const std::vector<std::string> names = {"Fancy", "Plain Text", "Fancy "};
  for (int round = 0; round < 4000; ++round) {
    // At most 6 formats for up to 13 leaves, so formats often repeat and neighbours share
    // wrappers.
    std::vector<docx::RunFmt> formats(1 + rng() % 6);
    for (auto& f : formats) {
      for (auto& flag : f.flags) flag = rng() % 3 == 0;
      if (rng() % 3 == 0) f.styles.push_back(names[rng() % names.size()]);
      // Formats with several names take the general path.
      if (round % 50 == 0 && rng() % 2 == 0) f.styles.push_back(names[rng() % names.size()]);
    }
    std::vector<docx::Leaf> leaves;
    std::vector<std::vector<docx::Wrapper>> ws;
    std::vector<ast::Inline> plain;
    const std::size_t n = rng() % 14;
    for (std::size_t k = 0; k < n; ++k) {
      const auto id = static_cast<std::uint32_t>(rng() % formats.size());
      // Each Str gets a letter of its own, from "a" to "m", so a lost or reordered leaf shows in
      // the comparison.
      ast::Inline leaf = rng() % 3 == 0 ? ast::Inline(ast::Space{}) : ast::Inline(ast::Str{std::string(1, static_cast<char>('a' + k))});
      leaves.emplace_back(id, leaf);
      // The wrapper lists come from the reader itself. What is compared is therefore the grouping
      // alone, not the way a format turns into wrappers.
      ws.push_back(docx::wrappers(formats[id]));
      plain.push_back(leaf);
    }
    ast::Inlines expected;
    plain_group(ws, plain, expected);
    EXPECT_EQ(docx::build_nested(formats, leaves), expected) << "round " << round;
  }
}

}  // namespace

}  // namespace test_docx_reader
