// A tolerant XML tree as deep as its caller allows is built and freed without deep recursion.
#include <gtest/gtest.h>

#include <string>

#include "readers/xml/xml.hpp"

namespace test_xml_tree_depth {

namespace xml = brenk_readers::xml;

TEST(XmlTreeDepth, AMillionLevelsAreFreedWithoutRecursion) {
  constexpr std::size_t kDepth = 1000000;
  std::string text;
  text.reserve(kDepth * 7 + 1);
  for (std::size_t i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (std::size_t i = 0; i < kDepth; ++i) text += "</a>";
  {
    xml::Tree root = xml::parse_tolerant(text, 2 * kDepth);
    EXPECT_EQ(root.root().text(), "x");
    // A tree moved into another and the one left behind both go quietly.
    xml::Tree moved = std::move(root);
    EXPECT_EQ(moved.root().text(), "x");
  }
  // Leaves and text beside the deep branch are freed with it.
  xml::Tree wide = xml::parse_tolerant("<r>" + text + "<b/>tail<c><d/></c></r>", 2 * kDepth);
  EXPECT_EQ(wide.root().text(), "xtail");
}

}  // namespace test_xml_tree_depth
