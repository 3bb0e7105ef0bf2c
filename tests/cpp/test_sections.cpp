// Tables of contents, section numbers and the link and image target walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sections.hpp"
#include "core/walk.hpp"
#include "growth.hpp"

namespace test_sections {

namespace {

namespace ast = brenk_ast::ast;
using brenk_core::sections::build_toc;
using brenk_core::sections::number_sections;

// The whole string becomes one Str, blanks included, so a title such as "a b" stays a single
// inline.
ast::Inlines text(const std::string& s) {
  ast::Inlines in;
  in.push_back(ast::Str{s});
  return in;
}

// The attribute list stays empty here, so a heading that already carries a number has to be built
// by hand, as ExistingNumberIsShownAndKept does.
ast::Block header(std::int64_t level, const std::string& title, const std::string& id = "",
                  std::vector<std::string> classes = {}) {
  ast::Attr a;
  a.id = id;
  a.classes = std::move(classes);
  return ast::Header{level, std::move(a), text(title)};
}

ast::Block div(ast::Blocks content) { return ast::Div{{}, std::move(content)}; }

// A compact picture of a table of contents: "title" per entry, children in brackets, numbers
// and link targets shown inline.
std::string inl(const ast::Inlines& in);
// Each inline kind gets its own brackets so that a misplaced wrapper shows up in the compared
// string. A Span must have at least one class, because at(0) throws on an empty list. A kind
// without a branch, such as a Note, gives "?", so one that should have been removed still makes
// the comparison fail.
std::string inl_one(const ast::Inline& i) {
  if (auto* s = i.get_if<ast::Str>()) return s->text.str();
  if (i.is<ast::Space>()) return " ";
  if (auto* sp = i.get_if<ast::Span>()) return "<" + sp->attr->classes.at(0) + ":" + inl(sp->content) + ">";
  // The link's own id stands before the arrow and its target after it: id "toc-intro" and target
  // "#intro" give "{toc-intro->#intro:...}", and an empty id gives "{->#intro:...}".
  if (auto* l = i.get_if<ast::Link>()) return "{" + l->attr().id + "->" + l->target().url + ":" + inl(l->content) + "}";
  if (auto* e = i.get_if<ast::Emph>()) return "*" + inl(e->content) + "*";
  return "?";
}
// This and inl_one call each other, which is why it is declared ahead of both. The recursion
// follows the nesting of the inlines, so it suits small trees and is not used on the deep ones
// below.
std::string inl(const ast::Inlines& in) {
  std::string s;
  for (const auto& i : in) s += inl_one(i);
  return s;
}
// An item is expected to hold a Plain first and, when it has children, a nested BulletList second.
// Headings 1, 3, 2, 1 give "[1[3,2],1]": the first item has two blocks and the last has one.
std::string toc_picture(const ast::Block& b) {
  std::string s = "[";
  const auto& items = b.as<ast::BulletList>().items;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k) s += ",";
    s += inl(items[k].at(0).as<ast::Plain>().content);
    if (items[k].size() > 1) s += toc_picture(items[k][1]);
  }
  return s + "]";
}
// An absent table gives "none", which keeps it apart from "[]", the picture of a list without
// items.
std::string toc(const ast::Blocks& b, std::uint32_t depth = 3, bool numbers = false, bool anchors = false) {
  auto t = build_toc(b, depth, numbers, anchors);
  return t ? toc_picture(*t) : "none";
}

// The tree is taken by value, so numbering changes only this copy. Tests rely on that when they go
// on to build a table of contents from the same blocks, which must still be unnumbered.
std::string numbered(ast::Blocks b) {
  number_sections(b);
  std::string s;
  std::vector<const ast::Blocks*> stack{&b};
  // Headings in document order (top level and divisions).
  std::function<void(const ast::Blocks&)> walk = [&](const ast::Blocks& bs) {
    // Only headings and divisions are looked at. A heading inside a quote would be left out of the
    // string, so this helper cannot show whether such a heading was numbered.
    for (const auto& x : bs) {
      if (auto* h = x.get_if<ast::Header>()) s += inl(h->content) + ";";
      else if (auto* d = x.get_if<ast::Div>()) walk(d->content);
    }
  };
  walk(b);
  return s;
}

TEST(Sections, NoHeadings) {
  ast::Blocks b;
  b.push_back(ast::Para{text("x")});
  EXPECT_EQ(toc(b), "none");
  ast::Blocks copy = b;
  // Numbering runs on a copy so that the result can be compared with the untouched original: a
  // tree without headings must come out equal.
  number_sections(copy);
  EXPECT_EQ(copy, b);
}

TEST(Sections, NumbersAndNesting) {
  ast::Blocks b;
  // A heading raises the counter of its own level and restarts the deeper ones. Levels 1, 2, 2, 1,
  // 2 therefore give 1, 1.1, 1.2, 2, 2.1, where the last is 2.1 and not 2.3.
  for (int l : {1, 2, 2, 1, 2}) b.push_back(header(l, "h"));
  EXPECT_EQ(numbered(b), "<header-section-number:1> h;<header-section-number:1.1> h;<header-section-number:1.2> h;"
                         "<header-section-number:2> h;<header-section-number:2.1> h;");
  EXPECT_EQ(toc(b, 3, true), "[<toc-section-number:1> h[<toc-section-number:1.1> h,<toc-section-number:1.2> h],"
                             "<toc-section-number:2> h[<toc-section-number:2.1> h]]");
}

TEST(Sections, BaseLevelAndSkippedLevels) {
  ast::Blocks b;
  // With level 2 as the shallowest heading, numbers start there: levels 2, 3, 2 give 1, 1.1, 2
  // without a leading zero.
  for (int l : {2, 3, 2}) b.push_back(header(l, "h"));
  EXPECT_EQ(numbered(b), "<header-section-number:1> h;<header-section-number:1.1> h;<header-section-number:2> h;");
  ast::Blocks c;
  c.push_back(header(1, "a"));
  // Going from level 1 straight to level 3 leaves the counter of level 2 at zero, and that zero is
  // shown: 1.0.1.
  c.push_back(header(3, "b"));
  EXPECT_EQ(numbered(c), "<header-section-number:1> a;<header-section-number:1.0.1> b;");
}

TEST(Sections, Unnumbered) {
  ast::Blocks b;
  b.push_back(header(1, "a"));
  // The class both hides the number and keeps the counter still, so the heading after this one is
  // 2 and not 3.
  b.push_back(header(1, "u", "", {"unnumbered"}));
  b.push_back(header(1, "c"));
  EXPECT_EQ(numbered(b), "<header-section-number:1> a;u;<header-section-number:2> c;");
  EXPECT_EQ(toc(b, 3, true), "[<toc-section-number:1> a,u,<toc-section-number:2> c]");
  ast::Blocks n = b;
  number_sections(n);
  // The number is also stored as a "number" attribute on the heading. An unnumbered heading gets
  // no such attribute, not even an empty one.
  EXPECT_TRUE(n[1].as<ast::Header>().attr->attrs.empty());
  EXPECT_EQ(n[0].as<ast::Header>().attr->attrs.at(0), (std::pair<std::string, std::string>{"number", "1"}));
}

TEST(Sections, ExistingNumberIsShownAndKept) {
  ast::Blocks b;
  b.push_back(header(1, "a"));
  ast::Attr a;
  // The preset 7 is shown as it stands but does not set the counter. The heading still counts as
  // the second one, so the next is 3, neither 8 nor 2.
  a.attrs.emplace_back("number", "7");
  b.push_back(ast::Header{1, a, text("b")});
  b.push_back(header(1, "c"));
  EXPECT_EQ(numbered(b), "<header-section-number:1> a;<header-section-number:7> b;<header-section-number:3> c;");
}

TEST(Sections, Depth) {
  ast::Blocks b;
  // Depth is compared with the heading's real level, not with its place below the shallowest
  // heading. A lone level 2 heading is therefore missing at depth 1 and appears at depth 2.
  b.push_back(header(2, "a"));
  EXPECT_EQ(toc(b, 0), "none");
  EXPECT_EQ(toc(b, 1), "none");
  EXPECT_EQ(toc(b, 2), "[a]");
}

TEST(Sections, NestOddLevels) {
  ast::Blocks b;
  // The 2 is shallower than the 3 before it but deeper than the opening 1, so 3 and 2 become
  // siblings under that 1.
  for (int l : {1, 3, 2, 1}) b.push_back(header(l, std::to_string(l)));
  EXPECT_EQ(toc(b), "[1[3,2],1]");
  ast::Blocks c;
  // The opening 2 has no shallower heading before it and stands at the top beside the 1; the 3
  // then goes under the 1.
  for (int l : {2, 1, 3}) c.push_back(header(l, std::to_string(l)));
  EXPECT_EQ(toc(c), "[2,1[3]]");
}

TEST(Sections, LinksAndCleaning) {
  ast::Blocks b;
  ast::Inlines content;
  content.push_back(ast::Emph{text("e")});
  // An entry is itself a link, so the heading's note is dropped and its inner link is reduced to
  // its text, while the emphasis stays: "*e*l".
  content.push_back(ast::Note{});
  content.push_back(ast::Link{{}, text("l"), ast::Target{"u", ""}});
  ast::Attr a;
  a.id = "intro";
  b.push_back(ast::Header{1, a, content});
  b.push_back(header(1, "plain"));
  EXPECT_EQ(toc(b, 3, false, true), "[{toc-intro->#intro:*e*l},plain]");
  // Without anchors the entry still links to "#intro" and only its own id is gone. The heading
  // "plain" has no id to point at, so it is bare text in both calls.
  EXPECT_EQ(toc(b, 3, false, false), "[{->#intro:*e*l},plain]");
}

TEST(Sections, OnlyTopLevelAndDivisions) {
  ast::Blocks b;
  ast::Blocks quoted;
  quoted.push_back(header(1, "q"));
  // A heading in a quote is not a section and stays out, while the one below is found through two
  // nested divisions.
  b.push_back(ast::BlockQuote{quoted});
  ast::Blocks inner;
  inner.push_back(header(1, "d"));
  ast::Blocks mid;
  mid.push_back(div(inner));
  b.push_back(div(mid));
  EXPECT_EQ(toc(b), "[d]");
}

// Divisions and inline nesting far deeper than any real document: no crash, nothing skipped.
ast::Blocks deep_sections(std::size_t depth) {
  ast::Blocks b;
  ast::Inlines deep = text("t");
  // The title is built from the inside out and moved at each step, so building costs the same per
  // level; copying would make it grow with the square of the depth.
  for (std::size_t k = 0; k < depth; ++k) {
    ast::Inlines e;
    e.push_back(ast::Emph{std::move(deep)});
    deep = std::move(e);
  }
  b.push_back(ast::Header{1, ast::Attr{}, std::move(deep)});
  // The same depth is used again for divisions around the heading, so one tree tests both the walk
  // over blocks and the walk over inlines.
  for (std::size_t k = 0; k < depth; ++k) {
    ast::Blocks d;
    d.push_back(div(std::move(b)));
    b = std::move(d);
  }
  return b;
}

TEST(Sections, DeepTrees) {
  ast::Blocks b = deep_sections(100000);
  // Numbers and anchors are both switched on so that these paths also meet the deep title. The
  // table is built before number_sections changes the tree.
  auto t = build_toc(b, 3, true, true);
  ASSERT_TRUE(t.has_value());
  number_sections(b);
  EXPECT_TRUE(growth::scales(deep_sections, [](ast::Blocks& blocks) {
    EXPECT_TRUE(build_toc(blocks, 3, true, true).has_value());
    number_sections(blocks);
  }, 500));  // depths that stay on the thread's own stack
}

// ---- Target walk ------------------------------------------------------------------------------

using brenk_core::walk::TargetKind;

// The fixed title "t" is what RewriteKeepsTitle looks for after it has changed the url.
ast::Inline link(const std::string& url, ast::Inlines content = {}) {
  return ast::Link{{}, std::move(content), ast::Target{url, "t"}};
}
ast::Inline image(const std::string& url) { return ast::Image{{}, {}, ast::Target{url, ""}}; }

TEST(Walk, OrderAndKinds) {
  ast::Blocks b;
  ast::Inlines in;
  ast::Inlines inner;
  inner.push_back(image("img"));
  // The image sits inside the link's content. The expected order "L:outer", "I:img" shows that a
  // target is visited before the targets nested in it.
  in.push_back(link("outer", inner));
  b.push_back(ast::Para{in});
  std::vector<std::string> all, links, images;
  brenk_core::walk::for_each_target(b, [&](ast::Target& t, TargetKind k) {
    all.push_back((k == TargetKind::Link ? "L:" : "I:") + t.url);
  });
  brenk_core::walk::for_each_link_target(b, [&](ast::Target& t) { links.push_back(t.url); });
  brenk_core::walk::for_each_image_target(b, [&](ast::Target& t) { images.push_back(t.url); });
  EXPECT_EQ(all, (std::vector<std::string>{"L:outer", "I:img"}));
  EXPECT_EQ(links, (std::vector<std::string>{"outer"}));
  EXPECT_EQ(images, (std::vector<std::string>{"img"}));
}

// The link in the note is reached through table, body, row, cell, Plain and Note. The caption
// comes before the bodies, hence "short" before "in-note", and the link-like text in the code
// block is never parsed.
TEST(Walk, NoteInTableCellAndSkippedPlaces) {
  ast::Blocks note;
  ast::Inlines ni;
  ni.push_back(link("in-note"));
  note.push_back(ast::Para{ni});
  ast::Inlines para;
  para.push_back(ast::Note{note});
  ast::Cell cell;
  cell.content.push_back(ast::Plain{para});
  ast::Row row;
  row.cells.push_back(cell);
  ast::Table table;
  ast::TableBody body;
  body.body.push_back(row);
  table.bodies.push_back(body);
  // The short caption is optional and needs a value before the arrow on the next line may reach
  // into it.
  table.caption.short_caption = ast::Inlines{};
  table.caption.short_caption->push_back(link("short"));
  ast::Blocks b;
  b.push_back(ast::CodeBlock{{}, "[x](y)"});
  b.push_back(ast::TableBlock{table});
  ast::Document doc;
  doc.blocks = b;
  doc.meta["m"] = ast::MetaValue(text("x"));
  std::vector<std::string> seen;
  brenk_core::walk::for_each_target(doc.blocks, [&](ast::Target& t, TargetKind) { seen.push_back(t.url); });
  EXPECT_EQ(seen, (std::vector<std::string>{"short", "in-note"}));
}

TEST(Walk, RewriteKeepsTitle) {
  ast::Blocks b;
  ast::Inlines in;
  in.push_back(link("a"));
  b.push_back(ast::Plain{in});
  // The callback gets a reference to the target inside the tree, so assigning to it rewrites the
  // document in place and leaves the title alone.
  brenk_core::walk::for_each_link_target(b, [](ast::Target& t) { t.url = "b"; });
  const auto& t = b[0].as<ast::Plain>().content[0].as<ast::Link>().target();
  EXPECT_EQ(t.url, "b");
  EXPECT_EQ(t.title, "t");
  int calls = 0;
  ast::Blocks empty;
  brenk_core::walk::for_each_target(empty, [&](ast::Target&, TargetKind) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// Each round wraps the content in a Para, a BlockQuote and a Note, so depth 100000 means 300000
// nested nodes around the single link.
ast::Blocks deep_notes(std::size_t depth) {
  ast::Inlines in;
  in.push_back(link("deep"));
  for (std::size_t k = 0; k < depth; ++k) {
    ast::Blocks nb;
    nb.push_back(ast::Para{std::move(in)});
    ast::Blocks quote;
    quote.push_back(ast::BlockQuote{std::move(nb)});
    ast::Inlines wrap;
    wrap.push_back(ast::Note{std::move(quote)});
    in = std::move(wrap);
  }
  ast::Blocks b;
  b.push_back(ast::Para{std::move(in)});
  return b;
}

TEST(Walk, DeepTrees) {
  auto links_to_deep = [](ast::Blocks& b) {
    int found = 0;
    // The comparison adds 0 or 1, so a result of 1 proves that the innermost link was reached and
    // was not visited twice.
    brenk_core::walk::for_each_link_target(b, [&](ast::Target& t) { found += t.url == "deep"; });
    return found;
  };
  ast::Blocks b = deep_notes(100000);
  EXPECT_EQ(links_to_deep(b), 1);
  EXPECT_TRUE(growth::scales(deep_notes, links_to_deep, 500));  // on the thread's own stack
}

}  // namespace

}  // namespace test_sections
