// Node lists made while a conversion runs live in the conversion's region: they must all be gone
// when it ends, pieces must never overlap, and lists that outlive their conversion stay valid.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "ast/ast.hpp"
#include "ast/own_ranges.hpp"
#include "ast/tree_memory.hpp"
#include "base/error.hpp"
#include "pipeline/pipeline.hpp"

namespace test_tree_memory {

namespace ast = brenk_ast::ast;
namespace region = brenk_ast::ast::tree_memory;

namespace {

brenk_core::Bytes bytes_of(std::string_view s) {
  return brenk_core::Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

ast::Inlines words(int n, const std::string& stem) {
  ast::Inlines out;
  for (int i = 0; i < n; ++i) {
    out.push_back(ast::Inline{ast::Str{stem + std::to_string(i)}});
    out.push_back(ast::Inline{ast::Space{}});
  }
  return out;
}

std::string text_of(const ast::Inlines& xs) {
  std::string s;
  for (const auto& x : xs) {
    if (const auto* str = std::get_if<ast::Str>(&x.v)) s += str->text;
    else s += ' ';
  }
  return s;
}

// Builds for the sanitizers keep every list on the plain heap, where they see each one: there is
// no region there, only the lists themselves to check.
constexpr bool kRegion = ZZ_OWN_RANGES;
constexpr const char* kNoRegion = "this build keeps the lists on the plain heap";

bool region_free_for_next() {
  region::Session s;
  return !kRegion || s.holds_region();
}

}  // namespace

TEST(TreeMemory, ListsOfASessionComeFromItAndAllGoBack) {
  if (!kRegion) GTEST_SKIP() << kNoRegion;
  EXPECT_EQ(region::current(), nullptr);
  {
    region::Session session;
    ASSERT_TRUE(session.holds_region());
    EXPECT_EQ(region::current(), &session);
    {
      region::Session inner;  // a conversion inside a conversion shares the outer region
      EXPECT_FALSE(inner.holds_region());
      EXPECT_EQ(region::current(), &session);
    }
    ast::Inlines a = words(50, "a");
    ast::Blocks b;
    b.push_back(ast::Block{ast::Para{words(3, "p")}});
    EXPECT_GT(region::pieces_out(), 0u);
    EXPECT_EQ(text_of(a).substr(0, 6), "a0 a1 ");
  }
  EXPECT_EQ(region::pieces_out(), 0u);
  EXPECT_EQ(region::current(), nullptr);
  // Outside a session lists use the heap.
  ast::Inlines outside = words(10, "x");
  EXPECT_EQ(region::pieces_out(), 0u);
  EXPECT_TRUE(region_free_for_next());
}

// A code span from its text alone is the same node as one with an empty attribute set: one
// part, no attribute part; an empty text makes no part at all.
TEST(TreeMemory, CodeFromTextAloneEqualsCodeWithEmptyAttributes) {
  if (!kRegion) GTEST_SKIP() << kNoRegion;
  {
    region::Session session;
    ASSERT_TRUE(session.holds_region());
    const std::string long_text(100, 'x');
    for (const std::string& text : {std::string(), std::string("y"), long_text}) {
      SCOPED_TRACE(text);
      const std::size_t before = region::pieces_out();
      ast::Code alone{std::string(text)};
      ast::Code with{ast::Attr{}, std::string(text)};
      EXPECT_EQ(alone, with);
      EXPECT_EQ(std::as_const(alone).text(), text);
      EXPECT_TRUE(std::as_const(alone).attr().empty());
      EXPECT_EQ(region::pieces_out() - before, text.empty() ? 0u : 2u);  // one part each
      if (text.empty()) EXPECT_EQ(alone, ast::Code{});
      ast::Code moved = std::move(alone);
      EXPECT_EQ(moved, with);
      moved.attr().id = "i";  // the attributes come on first mutable access, as for any code
      EXPECT_EQ(region::pieces_out() - before, text.empty() ? 2u : 3u);
      EXPECT_NE(moved, with);
    }
  }
  EXPECT_EQ(region::pieces_out(), 0u);
  EXPECT_TRUE(region_free_for_next());
}

TEST(TreeMemory, BoxedPartsOfASessionComeFromItAndAllGoBack) {
  if (!kRegion) GTEST_SKIP() << kNoRegion;
  {
    region::Session session;
    ASSERT_TRUE(session.holds_region());
    const ast::Attr attr{"id", {"py"}, {{"k", "v"}}};
    const std::string long_text(100, 'x');
    ast::Inline code{ast::Code{attr, long_text}};
    EXPECT_EQ(region::pieces_out(), 2u);  // the code's parts, and the attributes among them
    ast::Inline copy = code;
    EXPECT_EQ(region::pieces_out(), 4u);
    EXPECT_EQ(copy, code);
    ast::Inline moved = std::move(copy);
    EXPECT_EQ(region::pieces_out(), 4u);
    EXPECT_EQ(std::get<ast::Code>(moved.v).attr(), attr);
    EXPECT_EQ(std::get<ast::Code>(moved.v).text(), long_text);
    // Assigning over a part gives the old one back; a default part takes nothing.
    moved = ast::Inline{ast::Code{ast::Attr{}, "y"}};
    EXPECT_EQ(region::pieces_out(), 3u);
    ast::Code plain;
    EXPECT_EQ(region::pieces_out(), 3u);
    plain.attr().classes.push_back("c");  // mutable access makes the parts on first use
    EXPECT_EQ(region::pieces_out(), 5u);
    plain = ast::Code{};
    EXPECT_EQ(region::pieces_out(), 3u);
    ast::Inlines link{ast::Inline{ast::Link{{}, words(2, "l"), {"http://x.org", "t"}}}};
    EXPECT_GT(region::pieces_out(), 3u);
  }
  EXPECT_EQ(region::pieces_out(), 0u);
  EXPECT_TRUE(region_free_for_next());
}

TEST(TreeMemory, PiecesNeverOverlap) {
  // Lists grow, shrink, move and die in random order; every list must keep exactly its own words.
  region::Session session;
  if (kRegion) ASSERT_TRUE(session.holds_region());
  std::mt19937 rng(7);
  std::vector<ast::Inlines> lists(64);
  std::vector<std::vector<std::string>> model(64);
  for (int step = 0; step < 20000; ++step) {
    std::size_t i = rng() % lists.size();
    switch (rng() % 6) {
      case 0: case 1: {
        std::string w = "w" + std::to_string(step);
        lists[i].push_back(ast::Inline{ast::Str{w}});
        model[i].push_back(w);
        break;
      }
      case 2: {  // a long run at once: pieces of several kilobytes
        std::size_t n = rng() % 300;
        for (std::size_t k = 0; k < n; ++k) {
          std::string w = "r" + std::to_string(step) + "." + std::to_string(k);
          lists[i].push_back(ast::Inline{ast::Str{w}});
          model[i].push_back(w);
        }
        break;
      }
      case 3:
        ast::Inlines().swap(lists[i]);
        model[i].clear();
        break;
      case 4: {
        std::size_t j = rng() % lists.size();
        lists[i] = lists[j];
        model[i] = model[j];
        break;
      }
      default:
        lists[i].shrink_to_fit();
        break;
    }
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    ASSERT_EQ(lists[i].size(), model[i].size());
    for (std::size_t k = 0; k < model[i].size(); ++k)
      ASSERT_EQ(std::get<ast::Str>(lists[i][k].v).text, model[i][k]);
  }
}

TEST(TreeMemory, EveryConversionLeavesNothingBehind) {
  const std::string md =
      "---\ntitle: T\n---\n\n# Head *one*\n\nText with **strong**, `code`, [a link](http://x.org \"t\"),"
      " ![img](p.png), a note[^1] and $x^2$.\n\n[^1]: The note.\n\n- one\n- two\n\n  > quoted\n\n"
      "1. first\n2. second\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n```python\nx = 1\n```\n\nTerm\n:   Def\n\n"
      "::: {.box}\ninside\n:::\n\n## Kept {#kept .c k=v}\n\n`attr code`{.py}, [a span]{.x}, <b>raw</b>.\n\n"
      "![a figure](f.png \"caption\"){width=50%}\n";
  const char* writers[] = {"asciidoc", "beamer", "commonmark", "commonmark_x", "docbook", "docbook5", "docx",
                           "dokuwiki", "epub", "epub2", "gfm", "html", "html4", "ipynb", "jira", "json",
                           "latex", "man", "markdown", "markdown_mmd", "mediawiki", "native", "odt", "opml",
                           "org", "plain", "revealjs", "rst", "rtf", "typst"};
  const char* readers_of[][2] = {{"commonmark", "commonmark"}, {"docbook", "docbook"}, {"docx", "docx"},
                                 {"dokuwiki", "dokuwiki"},     {"epub", "epub"},       {"html", "html"},
                                 {"ipynb", "ipynb"},           {"jira", "jira"},       {"json", "json"},
                                 {"latex", "latex"},           {"man", "man"},         {"markdown", "markdown"},
                                 {"mediawiki", "mediawiki"},   {"native", "native"},   {"odt", "odt"},
                                 {"opml", "opml"},             {"org", "org"},         {"rst", "rst"},
                                 {"rtf", "rtf"},               {"typst", "typst"}};
  std::map<std::string, brenk_core::Output> written;
  for (const char* w : writers) {
    SCOPED_TRACE(w);
    written[w] = brenk::convert("markdown", w, bytes_of(md), {}, {});
    EXPECT_EQ(region::pieces_out(), 0u);
    EXPECT_TRUE(region_free_for_next());
  }
  for (const auto& rw : readers_of) {
    SCOPED_TRACE(rw[0]);
    const brenk_core::Output& in = written.at(rw[1]);
    brenk_core::Bytes input;
    if (const auto* s = std::get_if<std::string>(&in)) input = bytes_of(*s);
    else input = brenk_core::Bytes(std::get<std::vector<std::uint8_t>>(in).data(),
                                   std::get<std::vector<std::uint8_t>>(in).size());
    brenk::convert(rw[0], "html", input, {}, {});
    EXPECT_EQ(region::pieces_out(), 0u);
    EXPECT_TRUE(region_free_for_next());
  }
  // A conversion that fails part way gives everything back as well.
  EXPECT_THROW(brenk::convert("markdown", "no-such-writer", bytes_of(md), {}, {}), brenk_base::Error);
  EXPECT_EQ(region::pieces_out(), 0u);
  EXPECT_TRUE(region_free_for_next());
}

// A list of 2 MB or more has pages of its own that start on a 2 MB boundary (so that they can all
// be large pages), whether a session is open or not, and goes back whole.
TEST(TreeMemory, LongListsStartOnLargePageBoundaries) {
  if (!kRegion) GTEST_SKIP() << kNoRegion;
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  for (std::size_t bytes : {kLarge, kLarge + 1, 3 * kLarge + 4095, 9 * kLarge}) {
    auto* p = static_cast<unsigned char*>(region::allocate(bytes));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kLarge, 0u) << bytes;
    p[0] = 1;
    p[bytes - 1] = 2;
    EXPECT_EQ(p[0] + p[bytes - 1], 3);
    region::deallocate(p, bytes);
  }
  ast::Inlines many = words(200000, "w");
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(many.data()) % kLarge, 0u);
  EXPECT_EQ(text_of(many).substr(0, 6), "w0 w1 ");
}

// The bytes in use are what a session's lists took from the region, and nothing outside one.
TEST(TreeMemory, BytesInUseFollowTheSessionsLists) {
  if (!kRegion) GTEST_SKIP() << kNoRegion;
  EXPECT_EQ(region::bytes_in_use(), 0u);
  region::Session session;
  if (!session.holds_region()) GTEST_SKIP() << "an earlier test left the region to the heap";
  const std::size_t before = region::bytes_in_use();
  ast::Inlines a = words(1000, "a");
  EXPECT_GE(region::bytes_in_use(), before + 1000 * sizeof(ast::Inline));
  std::size_t seen = 0;
  std::thread([&] { seen = region::bytes_in_use(); }).join();
  EXPECT_EQ(seen, 0u);  // another thread holds no session
}

TEST(TreeMemory, ListsFreedOnAnotherThreadAreCounted) {
  if (!kRegion) GTEST_SKIP() << kNoRegion;
  ast::Inlines kept;
  {
    region::Session session;
    ASSERT_TRUE(session.holds_region());
    ast::Inlines made = words(20, "t");
    std::thread([&] { ast::Inlines dying = std::move(made); }).join();
    kept = words(5, "k");  // outlives the session
    EXPECT_EQ(region::pieces_out(), 1u);
  }
  // The region is left as it is: the list stays readable, and later sessions use the heap.
  EXPECT_EQ(text_of(kept), "k0 k1 k2 k3 k4 ");
  EXPECT_FALSE(region_free_for_next());
  {
    region::Session later;
    ast::Inlines more = words(100, "m");
    EXPECT_EQ(text_of(more).substr(0, 3), "m0 ");
    EXPECT_EQ(region::pieces_out(), 1u);
  }
  ast::Inlines().swap(kept);
  EXPECT_EQ(region::pieces_out(), 0u);
}

}  // namespace test_tree_memory
