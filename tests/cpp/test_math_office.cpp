// Office suites read the formulas: OMML placed in a minimal DOCX and MathML placed as formula
// objects in a minimal ODT are converted by LibreOffice (when installed) into formula objects
// holding the expected content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/container/zip.hpp"
#include "writers/math/mathml/mathml.hpp"
#include "writers/math/omml/omml.hpp"

namespace test_math_office {

namespace {

namespace fs = std::filesystem;
namespace zip = brenk_core::container::zip;

// soffice can be present without its Math module, which these conversions need, so the library is
// looked for too. Two fixed places are searched; an install elsewhere counts as missing and the
// tests skip.
bool office_with_math() {
  return std::system("soffice --version >/dev/null 2>&1") == 0 &&
         (fs::exists("/usr/lib/libreoffice/program/libsmlo.so") || fs::exists("/opt/libreoffice/program/libsmlo.so"));
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so convert can add the log of an attempt without
// first testing that it exists.
std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Converts `input` with LibreOffice into `format` in `dir`; the converted file's bytes, or none
// with what LibreOffice said in `log`. The first start on a fresh profile may only set the profile
// up and exit (status 81) without converting, and a start can lose a race with another instance
// starting at the same time: a second and third try start from the profile the first one made.
std::vector<std::uint8_t> convert(const fs::path& dir, const fs::path& input, const std::string& format,
                                  std::string& log) {
  // soffice names its output after the input's stem: formulas.docx converted to odt becomes
  // out/formulas.odt.
  const fs::path out = dir / "out" / (input.stem().string() + "." + format);
  const fs::path said = dir / "soffice.log";
  // A profile inside the test directory keeps the run off the user's own settings and is there for
  // the next attempt. The redirect overwrites soffice.log each time, so its text is added to log
  // after every failed attempt.
  std::string cmd = "cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                    " --headless --norestore --convert-to " + format + " --outdir '" + (dir / "out").string() + "' '" +
                    input.string() + "' >'" + said.string() + "' 2>&1";
  for (int attempt = 1; attempt <= 3; ++attempt) {
    int status = std::system(cmd.c_str());
    if (status == 0 && fs::exists(out)) return read_file(out);
    // system returns a wait status, in which exit code 81 reads as 20736 (81 * 256); WEXITSTATUS
    // brings back the 81. A process ended by a signal has no exit code, so the raw value is
    // logged.
    log += "attempt " + std::to_string(attempt) + ": exit status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status) + "\n" + text_of(read_file(said));
  }
  return {};
}

// Gives each test a directory of its own for the package, the LibreOffice profile and the output,
// and removes it afterwards.
class MathOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running and leaves dir_ empty.
    if (!office_with_math()) GTEST_SKIP() << "LibreOffice with its math module not installed";
    dir_ = fs::temp_directory_path() / ("zurezor_office_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp as well; the check keeps remove_all off a path that was
    // never set.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Goes from TeX to OMML, through LibreOffice's DOCX import, and reads back the MathML that it
// stores in the ODT.
TEST_F(MathOffice, OmmlInDocxBecomesFormulaObjects) {
  std::vector<std::string> formulas = {"\\text{ if } x", "\\frac{a}{b}", "x^2+\\alpha"};
  std::string body;
  for (const auto& f : formulas) {
    auto omml = brenk_writers::math::omml::to_omml(f, false);
    ASSERT_TRUE(omml) << f;
    // One paragraph per formula in list order, so that the objects come back numbered in the same
    // order.
    body += "<w:p>" + *omml + "</w:p>";
  }
  zip::ZipArchive a;
  // A reader finds the document through the first two parts: the content type gives its kind and
  // the root relationship its path, so word/document.xml has to agree in all three entries.
  a.deflate("[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  a.deflate("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  a.deflate("word/document.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body>" + body + "</w:body></w:document>");
  write_file(dir_ / "formulas.docx", a.finish());
  std::string log;
  auto odt = convert(dir_, dir_ / "formulas.docx", "odt", log);
  ASSERT_FALSE(odt.empty()) << "LibreOffice did not convert the DOCX:\n" << log;
  auto entries = zip::read_map(odt);
  std::vector<std::string> objects;
  // LibreOffice numbers embedded objects from 1, so Object 1 holds formulas[0]. The bound has to
  // follow the length of the formula list.
  for (int i = 1; i <= 3; ++i) {
    auto it = entries.find("Object " + std::to_string(i) + "/content.xml");
    ASSERT_NE(it, entries.end()) << "formula object " << i << " missing";
    objects.push_back(text_of(it->second));
  }
  // Only fragments are looked for, since LibreOffice writes the markup around them in its own way.
  EXPECT_NE(objects[0].find("<mtext> if </mtext>"), std::string::npos) << objects[0];  // blanks kept
  EXPECT_NE(objects[1].find("<mfrac>"), std::string::npos) << objects[1];
  EXPECT_NE(objects[2].find("<msup>"), std::string::npos) << objects[2];
  EXPECT_NE(objects[2].find("\u03B1"), std::string::npos) << objects[2];
}

// The opposite route: MathML objects in an ODT must come out of the DOCX export as OMML.
TEST_F(MathOffice, MathmlObjectsInOdtBecomeOfficeMath) {
  std::vector<std::string> formulas = {"\\text{if} x", "\\frac{a}{b}", "\\sqrt{x}"};
  zip::ZipArchive a;
  // ODF wants mimetype as the first entry and uncompressed, so that a reader can tell the type
  // from bytes near the start; hence store, and before any deflate.
  a.store("mimetype", "application/vnd.oasis.opendocument.text");
  std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>";
  std::string frames;
  std::vector<std::pair<std::string, std::string>> objects;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    auto mathml = brenk_writers::math::mathml::to_mathml(formulas[i], false);
    ASSERT_TRUE(mathml) << formulas[i];
    // One name ties three places together: the manifest entries, the frame's link and the entry in
    // the archive. For i = 0 it is Object 1 in each.
    std::string name = "Object " + std::to_string(i + 1);
    manifest += "<manifest:file-entry manifest:full-path=\"" + name + "/\" manifest:media-type=\"application/vnd.oasis.opendocument.formula\"/>"
                "<manifest:file-entry manifest:full-path=\"" + name + "/content.xml\" manifest:media-type=\"text/xml\"/>";
    frames += "<text:p><draw:frame draw:name=\"F" + std::to_string(i + 1) + "\" text:anchor-type=\"as-char\"><draw:object xlink:href=\"./" +
              name + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>";
    objects.emplace_back(name + "/content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + *mathml);
  }
  manifest += "</manifest:manifest>";
  a.deflate("META-INF/manifest.xml", manifest);
  a.deflate("content.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\"><office:body><office:text>" + frames +
            "</office:text></office:body></office:document-content>");
  for (const auto& [name, text] : objects) a.deflate(name, text);
  write_file(dir_ / "formulas.odt", a.finish());
  std::string log;
  auto docx = convert(dir_, dir_ / "formulas.odt", "docx", log);
  ASSERT_FALSE(docx.empty()) << "LibreOffice did not convert the ODT:\n" << log;
  auto entries = zip::read_map(docx);
  auto it = entries.find("word/document.xml");
  ASSERT_NE(it, entries.end());
  std::string doc = text_of(it->second);
  // The lazy match ends at the first closing tag; a greedy one would take all three formulas as
  // one. The bracket right after oMath keeps m:oMathPara from matching.
  std::regex math_re("<m:oMath>.*?</m:oMath>");
  std::vector<std::string> maths;
  for (auto m = std::sregex_iterator(doc.begin(), doc.end(), math_re); m != std::sregex_iterator(); ++m) maths.push_back(m->str());
  ASSERT_EQ(maths.size(), 3u) << doc;
  // The search text starts at the bracket that ends the opening tag, so attributes on m:t do not
  // matter.
  EXPECT_NE(maths[0].find(">if</m:t>"), std::string::npos) << maths[0];
  EXPECT_NE(maths[0].find(">x</m:t>"), std::string::npos) << maths[0];
  EXPECT_NE(maths[1].find("<m:f>"), std::string::npos) << maths[1];
  EXPECT_NE(maths[2].find("<m:rad>"), std::string::npos) << maths[2];
}

}  // namespace

}  // namespace test_math_office
