// RTF pictures taken from the media bag, which convert cannot fill from the formats it reads.
#include <gtest/gtest.h>

#include "writers/rtf/rtf.hpp"

namespace test_rtf_writer {

namespace {

using namespace brenk_ast::ast;

Document picture_doc(const std::string& url) {
  Image img;
  Target t;
  t.url = url;
  img.target() = t;
  Inlines inl;
  inl.push_back(img);
  Document d;
  d.blocks.push_back(Plain{inl});
  return d;
}

TEST(RtfWriter, PicturesComeFromTheMediaBagFirst) {
  // A 2 x 1 JPEG header: SOI, a JFIF segment at 96 dpi, a frame header.
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01,
                                    0x00, 0x60, 0x00, 0x60, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01,
                                    0x00, 0x02, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
  brenk_core::WriterOptions options;
  options.media->insert("img.jpg", std::nullopt, jpeg);
  std::string hex;
  for (auto b : jpeg) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  brenk_writers::rtf::RtfWriter writer;
  EXPECT_EQ(writer.write(picture_doc("img.jpg"), options),
            "{\\pard \\ql \\f0 \\sa0 \\li0 \\fi0 {\\pict\\jpegblip\\picw2\\pich1\\picwgoal30\\pichgoal15 " + hex +
                "}\\par}");
  EXPECT_EQ(writer.write(picture_doc("other.jpg"), options),
            "{\\pard \\ql \\f0 \\sa0 \\li0 \\fi0 {\\cf1 [image: other.jpg]\\cf0}\\par}");
}

}  // namespace

}  // namespace test_rtf_writer
