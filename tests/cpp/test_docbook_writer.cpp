// The DocBook writer's options that convert does not reach: division names and metadata.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <vector>

#include "writers/docbook/docbook.hpp"
#include "writers/docbook/renderer.hpp"

namespace test_docbook_writer {

namespace {

namespace ast = brenk_ast::ast;

ast::Block header(std::int64_t level, const char* text) {
  ast::Header h;
  h.level = level;
  h.content.push_back(ast::Str{text});
  return ast::Block(std::move(h));
}

// Collects the names of the opening tags in output order, leaving out title and para, so that only
// the division elements remain. The levels start at 2 to show that the shallowest header present,
// not level 1, takes the top division's name.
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
    // A name ends at a space or at ">", so a tag with attributes is reduced to its bare name.
    auto end = out.find_first_of(" >", pos);
    std::string tag = out.substr(pos + 1, end - pos - 1);
    // Even with standalone set the expected lists hold divisions only; a wrapper element in what
    // write() returns would appear here as one more name.
    if (tag != "title" && tag != "/title" && tag[0] != '/' && tag != "para") tags += tag + " ";
  }
  return tags;
}

TEST(DocbookWriter, DivisionNames) {
  EXPECT_EQ(names(0), "section section section ");
  EXPECT_EQ(names(1), "section section section ");
  // The top header takes the chosen name and deeper ones move down from it, part to chapter to
  // section, where the names stay at section.
  EXPECT_EQ(names(2), "chapter section section ");
  EXPECT_EQ(names(3), "part chapter section ");
}

TEST(DocbookWriter, MetaInlinesAreBareText) {
  brenk_core::WriterOptions options;
  options.standalone = true;
  ast::Inlines title{ast::Str{"A"}, ast::Space{}, ast::Emph{ast::Inlines{ast::Str{"b&c"}}}};
  // The inlines come back without a para around them, but markup and escaping still apply, so "&"
  // becomes "&amp;".
  EXPECT_EQ(brenk_writers::docbook::DocbookWriter().render_meta_inlines(title, options),
            "A <emphasis>b&amp;c</emphasis>");
}

TEST(DocbookWriter, TemplateHoldsThePersonName) {
  auto t = brenk_writers::docbook::DocbookWriter().default_template();
  ASSERT_TRUE(t.has_value());
  // The exact size pins the whole template: an edit to its text has to change this number as well.
  EXPECT_EQ(t->size(), 698u);
  EXPECT_NE(t->find("        <personname>$author$</personname>\n"), std::string_view::npos);
}

}  // namespace

// Line by line, as the markers are defined: the first marker of a line, after nothing but
// spaces, starts the line after it.
std::string markers_removed_by_lines(const std::string& text) {
  using brenk_writers::docbook::kMarker;
  std::string out;
  std::size_t pos = 0;
  // The loop leaves only after a line without a line feed, so text ending in one still gets its
  // last, empty line. For that line pos equals the size, which still makes a valid empty view.
  while (true) {
    auto nl = text.find('\n', pos);
    std::string_view line(text.data() + pos, (nl == std::string::npos ? text.size() : nl) - pos);
    auto m = line.find(kMarker);
    // In "  \0a" the marker is at 2 with only spaces before it, so the line becomes "a". In "\0\0"
    // the second marker stays, and in "a\0b" nothing is removed.
    if (m != std::string_view::npos && line.substr(0, m).find_first_not_of(' ') == std::string_view::npos)
      out.append(line.substr(m + 1));
    else
      out.append(line);
    if (nl == std::string::npos) break;
    out += '\n';
    pos = nl + 1;
  }
  return out;
}

TEST(DocbookWriter, RemoveMarkersAsLineByLine) {
  using brenk_writers::docbook::remove_markers;
  // Built by count, because a "\0" literal would convert to an empty string.
  const std::string zero(1, '\0');
  const std::vector<std::string> fixed = {
      "", zero, "\n", zero + zero, "  " + zero + "a", "a" + zero + "b", "x\n" + zero + "y\n  " + zero + zero + "z",
      " " + zero + " " + zero + "\n", "\n\n" + zero, std::string(1000, ' ') + zero + std::string(1000, 'a'),
      std::string(5000, '\0'), "ab\n" + std::string(3000, '\0') + "\n" + zero,
  };
  for (const auto& t : fixed) EXPECT_EQ(remove_markers(t), markers_removed_by_lines(t));
  // Every mix of spaces, markers, line feeds and letters up to a length, and longer random ones.
  const char alphabet[] = {' ', '\0', '\n', 'a'};
  for (std::size_t len = 0; len <= 7; ++len) {
    // Four choices for each position give 4^len strings, from 1 for the empty text to 16384 at
    // length 7.
    std::size_t count = std::size_t{1} << (2 * len);
    for (std::size_t n = 0; n < count; ++n) {
      std::string t;
      // Each pair of bits of n picks one character, lowest pair first. With len 2, n = 6 is binary
      // 01 10, so it gives the line feed (2) and then the marker (1).
      for (std::size_t i = 0, v = n; i < len; ++i, v >>= 2) t += alphabet[v & 3];
      ASSERT_EQ(remove_markers(t), markers_removed_by_lines(t));
    }
  }
  // The fixed start value makes each run repeat the same strings, so a failure can be reproduced.
  std::uint64_t state = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The length and the characters come from the upper bits, since the low bits of a generator
    // modulo 2^64 repeat after short periods. Lengths run from 0 to 199.
    std::size_t len = (state >> 33) % 200;
    for (std::size_t i = 0; i < len; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      t += alphabet[(state >> 40) & 3];
    }
    ASSERT_EQ(remove_markers(t), markers_removed_by_lines(t));
  }
}

// identifier() as it is defined: character by character.
std::string identifier_by_characters(std::string_view id) {
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(id.data());
  // U8_NEXT works with 32-bit signed indexes, hence the conversion of the size.
  const auto n = static_cast<std::int32_t>(id.size());
  std::int32_t i = 0;
  while (i < n) {
    // U8_NEXT moves i past the character, so its first byte is kept here for copying the original
    // bytes later.
    const std::int32_t at = i;
    UChar32 c;
    // Ill-formed bytes give a negative c. It falls in none of the ranges below and ends up as one
    // "_" for each bad sequence.
    U8_NEXT(s, i, n, c);
    // These are the characters XML allows at the start of a name, except the colon, so "a:b"
    // becomes "a_b".
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                       (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
                       (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
                       (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
                       (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
                       (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    // Only the first character decides on the prefix, and an empty id never gets here, so it stays
    // empty without "id_".
    if (at == 0) {
      // This is narrower than start: an underscore or an emoji may start an XML name but is no
      // letter. "_" therefore becomes "id__", and "1" becomes "id_1", while an accented letter
      // stays as it is.
      const bool keeps = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && start);
      if (!keeps) out += "id_";
    }
    const bool name = start || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
                      (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
    if (c >= 0 && name) out.append(id.substr(at, i - at));
    else out += '_';
  }
  return out;
}

TEST(DocbookWriter, IdentifierAsCharacterByCharacter) {
  using brenk_writers::docbook::identifier;
  // Besides plain names, the list has cut-off and invalid UTF-8, a combining mark first and later,
  // NUL bytes, and a long id with one character to replace in the middle.
  const std::vector<std::string> fixed = {
      "", "a", "1", "-", "_", "a b", "section-1.2", "\xC3\xA9t\xC3\xA9", "\xC3", "a\xC3", "\xC3" "a", "\xE2\x80\xBF",
      "\xCC\x81x", "x\xCC\x81", "\xF0\x9F\x98\x80 smile", "\xFF\xFE", "a:b/c?d", std::string(3, '\0'),
      std::string(2000, 'a') + " " + std::string(2000, '9'),
  };
  for (const auto& t : fixed) EXPECT_EQ(identifier(t), identifier_by_characters(t)) << t;
  // Every pair and triple of a set of bytes that mixes kept, replaced and multi-byte characters,
  // and longer random ones.
  const std::vector<std::string> atoms = {"a", "Z", "0", "-", ".", "_", " ", ":", "\xC3\xA9", "\xC2\xB7",
                                          "\xCC\x81", "\xE2\x80\xBF", "\xC3", "\x80", "\xF0\x9F\x98\x80", "\xE3\x81\x82"};
  // The 16 atoms give 256 pairs and 4096 triples. Joining matters: "\xC3" and "\x80" are invalid
  // alone but form U+00C0 together, so checking the atoms one by one would not be enough.
  for (const auto& x : atoms)
    for (const auto& y : atoms) {
      ASSERT_EQ(identifier(x + y), identifier_by_characters(x + y)) << x + y;
      for (const auto& z : atoms) ASSERT_EQ(identifier(x + y + z), identifier_by_characters(x + y + z)) << x + y + z;
    }
  std::uint64_t state = 777;
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The length counts atoms, not bytes: up to 39 of them, each 1 to 4 bytes long.
    std::size_t len = (state >> 33) % 40;
    for (std::size_t i = 0; i < len; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      t += atoms[(state >> 40) % atoms.size()];
    }
    ASSERT_EQ(identifier(t), identifier_by_characters(t)) << t;
  }
}

}  // namespace test_docbook_writer
