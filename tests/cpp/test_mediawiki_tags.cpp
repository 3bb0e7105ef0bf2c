// The MediaWiki tag toolkit: the table-driven searches give what the plain scans give.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "readers/mediawiki/tags.hpp"
#include "base/text/utf8.hpp"

namespace test_mediawiki_tags {

namespace mw = brenk_readers::mediawiki;

namespace {

// Decodes to code points, so every position in these tests counts characters, not UTF-8 bytes.
std::vector<char32_t> chars_of(const std::string& s) { return brenk_base::utf8::to_chars(s); }

// The depth walk for the closing tag of `name`, character by character.
std::optional<std::size_t> plain_match(mw::Chars c, std::size_t start, const std::string& name) {
  // Openings seen since start that still wait for their closing tag. In "<b></b></b>" from 0 the
  // close at 3 pairs with the opening, and the close at 7 is the answer.
  std::size_t depth = 0;
  for (std::size_t p = start; p < c.size(); ++p) {
    if (c[p] != '<') continue;
    if (p + 1 < c.size() && c[p + 1] == '/') {
      if (mw::tag_name_matches(c, p + 2, name)) {
        // The test comes before the decrement: at depth 0 the unsigned count would wrap.
        if (depth == 0) return p;
        --depth;
      }
    } else if (mw::tag_name_matches(c, p + 1, name)) {
      ++depth;
    }
  }
  return std::nullopt;
}

// The brace-pair walk of a template from pos.
std::optional<std::size_t> plain_template(mw::Chars c, std::size_t pos) {
  // pos must stand on "{{", otherwise the first "}}" would take depth below zero. Pairs are taken
  // greedily from the left, so "{{{" is one pair and a single brace.
  std::size_t depth = 0, i = pos;
  while (i < c.size()) {
    if (i + 1 < c.size() && c[i] == '{' && c[i + 1] == '{') { ++depth; i += 2; }
    else if (i + 1 < c.size() && c[i] == '}' && c[i + 1] == '}') {
      i += 2;
      // The result is the position just past the closing pair: "{{a{{b}}}}" gives 10.
      if (--depth == 0) return i;
    } else ++i;
  }
  return std::nullopt;
}

// q holds the quote that is open, or 0. The other kind of quote inside it is plain text, so a'>'>
// gives 4, and a quote left open hides every later ">".
std::optional<std::size_t> plain_unquoted_gt(mw::Chars c, std::size_t pos) {
  char32_t q = 0;
  for (std::size_t i = pos; i < c.size(); ++i) {
    if (q) { if (c[i] == q) q = 0; }
    else if (c[i] == '"' || c[i] == '\'') q = c[i];
    else if (c[i] == '>') return i;
  }
  return std::nullopt;
}

// The label scan: "[[" nests, "]]" at depth 0 closes.
std::optional<std::size_t> plain_label_end(mw::Chars c, std::size_t pos) {
  // The scan starts inside the label, so depth 0 is already the open link. The result is where
  // "]]" begins, not past it: "a[[b]]]]" gives 6.
  std::size_t depth = 0, i = pos;
  while (i < c.size()) {
    if (i + 1 < c.size() && c[i] == '[' && c[i + 1] == '[') { ++depth; i += 2; }
    else if (i + 1 < c.size() && c[i] == ']' && c[i + 1] == ']') {
      if (depth == 0) return i;
      --depth;
      i += 2;
    } else ++i;
  }
  return std::nullopt;
}

// Joins up to 24 pieces, many of them broken or unbalanced, so that neighbours also form
// constructs such as runs of four braces.
std::string random_text(std::mt19937& rng) {
  static const char* pieces[] = {"<del>", "</del>", "<del/>", "<DEL >", "</del", "<b>", "</b>", "{{",
                                 "}}", "{", "}", "x", " ", "'", "\"", ">", "<", "</", "{{{", "}}}",
                                 "[", "]", "[[", "]]", "|", "[[[", "]]]"};
  // pick must end at the last index of pieces, 26 for 27 entries; change the two together.
  std::uniform_int_distribution<int> len(0, 24), pick(0, 26);
  std::string s;
  for (int k = len(rng); k > 0; --k) s += pieces[pick(rng)];
  return s;
}

}  // namespace

// Checks each search from every position of random slices against the plain scans above or the
// free skip_construct().
TEST(MediawikiTags, TablesAgreeWithPlainScansOnSlices) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::vector<char32_t> root = chars_of(random_text(rng));
    // The index covers the whole root while the bounds cover only a slice. The answers must
    // therefore be relative to the slice, and a closing tag beyond its end must count as absent.
    mw::TextIndex index(root);
    // Both ends are inclusive, so empty slices and the full text can come up.
    std::uniform_int_distribution<std::size_t> cut(0, root.size());
    std::size_t a = cut(rng), b = cut(rng);
    if (a > b) std::swap(a, b);
    mw::Chars slice = mw::Chars(root).subspan(a, b - a);
    mw::TagBounds tb(slice, index);
    // p also takes the end position, where the searches must find nothing.
    for (std::size_t p = 0; p <= slice.size(); ++p) {
      for (const char* name : {"del", "b"}) {
        auto want = plain_match(slice, p, name);
        ASSERT_EQ(tb.match_close(p, name), want) << round << " " << p;
      }
      // template_end() is asked only at a brace. A lone "{" must give nullopt, so the plain
      // result, which needs "{{" to mean anything, is used only when a second brace follows.
      if (p < slice.size() && slice[p] == '{') {
        auto want = plain_template(slice, p);
        ASSERT_EQ(tb.template_end(p), (p + 1 < slice.size() && slice[p + 1] == '{') ? want : std::nullopt)
            << round << " " << p;
      }
      ASSERT_EQ(tb.unquoted_gt(p), plain_unquoted_gt(slice, p)) << round << " " << p;
      // label_end() is compared only just after a "|", where a label begins.
      if (p > 0 && slice[p - 1] == '|')
        ASSERT_EQ(tb.label_end(p), plain_label_end(slice, p)) << round << " " << p;
      auto plain_skip = mw::skip_construct(slice, slice.size(), p);
      ASSERT_EQ(tb.skip_construct(p), plain_skip) << round << " " << p;
    }
  }
}

TEST(MediawikiTags, RolesAndNames) {
  EXPECT_EQ(mw::html_tag_role("h1"), mw::TagRole::BlockTag);
  EXPECT_EQ(mw::html_tag_role("time"), mw::TagRole::BlockTag);
  EXPECT_EQ(mw::html_tag_role("rp"), mw::TagRole::BlockTag);
  EXPECT_EQ(mw::html_tag_role("p"), mw::TagRole::ParagraphTag);
  EXPECT_EQ(mw::html_tag_role("gallery"), mw::TagRole::ParagraphTag);
  EXPECT_EQ(mw::html_tag_role("span"), mw::TagRole::InlineTag);
  // Names without a role give nullopt, not a default role.
  EXPECT_EQ(mw::html_tag_role("section"), std::nullopt);
  EXPECT_EQ(mw::html_tag_role("img"), std::nullopt);
  auto c = chars_of("<references>");
  // The name must end where the tag's name ends: "ref" is only the start of "references". Below,
  // "<ref" at the end of the input does not match either, as no character follows to end the name.
  EXPECT_FALSE(mw::tag_name_matches(c, 1, "ref"));
  c = chars_of("<ref>");
  EXPECT_TRUE(mw::tag_name_matches(c, 1, "ref"));
  c = chars_of("<ref");
  EXPECT_FALSE(mw::tag_name_matches(c, 1, "ref"));
}

TEST(MediawikiTags, Attributes) {
  // Takes the whole tag, angle brackets included, and decodes it first.
  auto attr = [](const std::string& tag, const char* name) {
    auto c = chars_of(tag);
    return mw::tag_attribute(c, name);
  };
  EXPECT_EQ(attr("<ol START = '3'>", "start"), "3");
  EXPECT_EQ(attr("<source lang=lua>", "lang"), "lua");
  // An attribute without a value reads as absent, whereas an empty quoted value is present and
  // empty.
  EXPECT_EQ(attr("<source lang>", "lang"), std::nullopt);
  EXPECT_EQ(attr("<source lang=\"\">", "lang"), "");
}

TEST(MediawikiTags, RefDepthAndTrailingTags) {
  // The two stray closing tags must not take the depth below zero, or the ref that follows would
  // not count as 1.
  auto c = chars_of("</ref></ref><ref>a");
  mw::TextIndex index(c);
  mw::TagBounds tb(c, index);
  mw::RefWalker w(c, 0, tb);
  w.advance_to(c.size());
  EXPECT_EQ(w.depth(), 1u);
  // The first ref is hidden by nowiki and the second closes itself, so only the third stays open.
  // Blanks and a newline follow it, which makes its body block-level.
  auto d = chars_of("<nowiki><ref>a</nowiki> <ref name=x/> <ref>  \nb");
  mw::TextIndex index2(d);
  mw::TagBounds tb2(d, index2);
  mw::RefWalker w2(d, 0, tb2);
  w2.advance_to(d.size());
  EXPECT_EQ(w2.depth(), 1u);
  EXPECT_TRUE(w2.innermost_block_bodied());
  for (const char* text : {"<", "a<", "</", "<b"}) {
    auto e = chars_of(text);
    mw::TextIndex ix(e);
    mw::TagBounds t(e, ix);
    // The position is the last character, with nothing after it; both parsers must give nullopt
    // instead of reading on.
    EXPECT_FALSE(mw::block_tag_token(e, e.size() - 1, t).has_value());
    EXPECT_FALSE(mw::close_tag_parse(e, e.size() - 1, t).has_value());
  }
}

}  // namespace test_mediawiki_tags
