// Package parts read into a buffer of their own: the bytes the archive gives for every size and
// method, their repair to UTF-8, and trees parsed from such a buffer against trees parsed from
// the same text in a std::string.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/unicode/utf8.hpp"
#include "core/container/owned_text.hpp"
#include "core/container/zip.hpp"
#include "readers/xml/xml.hpp"
#include "xml_dump.hpp"

namespace test_owned_text {

namespace xml = brenk_readers::xml;
namespace zip = brenk_core::container::zip;
using brenk_core::container::OwnedText;
using Bytes = std::vector<std::uint8_t>;

namespace {

using xml_dump::dump;

std::string dump_tree(const xml::Tree& t) { return dump(t.root()); }

// Texts that reach the parser's corners: references decoded in place, a BOM, a tag running into
// the end of the text, CDATA, a doctype, nothing at all.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> all = {
      "",
      "<",
      "\xEF\xBB\xBF<a/>",
      "<a x=\"1 &amp; 2\" y='&lt;'>t&amp;u &#x263A; &bogus; <b>v</b></a>",
      "<w:document><w:body><w:p><w:r><w:t xml:space=\"preserve\"> a </w:t></w:r></w:p></w:body></w:document>",
      "<a><![CDATA[<not a tag>]]>&#0;</a>",
      "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
      "<a b=\"unclosed",
      "text only &amp; more",
      "<a><b><c>deep</c></b></a><second/>",
  };
  return all;
}

}  // namespace

TEST(OwnedText, ResizeLeavesANulAfterTheBytes) {
  OwnedText t;
  EXPECT_EQ(t.data(), nullptr);
  EXPECT_TRUE(t.view().empty());
  for (std::size_t n : {0u, 1u, 15u, 16u, 4097u}) {
    t.resize(n);
    ASSERT_NE(t.data(), nullptr);
    EXPECT_EQ(t.size(), n);
    EXPECT_EQ(t.data()[n], '\0');
  }
  OwnedText copy(std::string_view("abc"));
  EXPECT_EQ(copy.view(), "abc");
  EXPECT_EQ(copy.data()[3], '\0');
  OwnedText moved(std::move(copy));
  EXPECT_EQ(moved.view(), "abc");
  EXPECT_EQ(copy.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
}

TEST(OwnedText, TreesAreTheTreesOfTheSameString) {
  for (const std::string& text : texts()) {
    for (xml::Attributes when : {xml::Attributes::OnDemand, xml::Attributes::WithTag}) {
      xml::Options options{3072};
      options.attributes = when;
      xml::Tree from_string = xml::parse(std::string(text), options);
      xml::Tree from_buffer = xml::parse(OwnedText(text), options);
      EXPECT_EQ(dump_tree(from_buffer), dump_tree(from_string)) << text;
      EXPECT_EQ(static_cast<bool>(from_buffer), static_cast<bool>(from_string)) << text;
    }
    EXPECT_EQ(dump_tree(xml::parse(OwnedText(text), 2)), dump_tree(xml::parse(std::string(text), 2))) << text;
    // A default buffer (never sized) parses as the empty text.
    EXPECT_EQ(dump_tree(xml::parse(OwnedText(), 3072)), dump_tree(xml::parse(std::string(), 3072)));
  }
}

TEST(OwnedText, StreamedChildrenAreTheChildrenOfTheSameString) {
  const std::string text = "<r><pre/><body><p>1 &amp; 2</p><p a='x'><q/></p>tail</body><after/></r>";
  const xml::StreamPath where{{"body"}, false, false};
  auto streamed = [&](auto&& input) {
    std::vector<std::string> got;
    std::string before;
    bool found = xml::for_each_child_of(
        std::forward<decltype(input)>(input), 3072, where, [&](const xml::Element& top) { before = dump(top); },
        [&](const xml::Element& c) { got.push_back(dump(c)); }, xml::Attributes::WithTag);
    got.push_back(before);
    got.push_back(found ? "found" : "none");
    return got;
  };
  EXPECT_EQ(streamed(OwnedText(text)), streamed(std::string(text)));
  EXPECT_EQ(streamed(OwnedText(std::string_view("no element"))), streamed(std::string("no element")));
}

TEST(OwnedText, ArchivePartsAreTheirBytesEveryWay) {
  std::mt19937 rng(67);
  std::vector<std::string> contents = {"", "x", "<a>caf\xC3\xA9</a>", std::string(70000, 'w')};
  for (std::size_t n : {1u, 17u, 300u, 70001u}) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(rng() % 256);
    contents.push_back(s);
  }
  zip::ZipArchive writer;
  for (std::size_t k = 0; k < contents.size(); ++k) {
    writer.deflate("d" + std::to_string(k), std::string_view(contents[k]));
    writer.store("s" + std::to_string(k), std::string_view(contents[k]));
  }
  const Bytes package = writer.finish();
  const zip::Archive archive(package);
  for (std::size_t k = 0; k < contents.size(); ++k) {
    for (const char* prefix : {"d", "s"}) {
      const auto* entry = archive.find(prefix + std::to_string(k));
      ASSERT_NE(entry, nullptr);
      OwnedText raw = archive.owned_text(*entry);
      EXPECT_EQ(raw.view(), contents[k]);
      EXPECT_EQ(raw.data()[raw.size()], '\0');
      EXPECT_EQ(raw.view(), archive.text(*entry));
      // As UTF-8: kept when valid, else repaired as the lossy decoder does.
      EXPECT_EQ(archive.utf8_text(*entry).view(), brenk_base::utf8::repaired(contents[k])) << k;
    }
  }
}

}  // namespace test_owned_text
