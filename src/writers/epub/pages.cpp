// The XHTML 1.1 (EPUB 2) and XHTML5 (EPUB 3) page wrapper.
#include "writers/epub/pages.hpp"

#include <cstdint>
#include <cstring>

#include "core/container/xml.hpp"

namespace brenk_writers::epub::pages {

namespace xml = brenk_core::container::xml;

namespace {

// Control characters other than tab, line feed and carriage return are not allowed in XML 1.0.
// 0xEF starts the UTF-8 form of U+F000 to U+FFFF, the range that holds the forbidden U+FFFE and
// U+FFFF.
bool xml_invalid_lead(unsigned char b) { return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0xEF; }

}  // namespace

// A quick filter: false means that no such byte occurs, true only that a closer look is needed. A
// fullwidth exclamation mark (EF BC 81) gives true although it is valid.
bool may_hold_xml_invalid(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Eight bytes at a time: a word with no byte below 0x20 and none equal to 0xEF holds
  // nothing to look at (each test is exact as to whether some byte passes it).
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    // memcpy reads the word at any alignment; a cast pointer would not be allowed to.
    std::memcpy(&w, p + i, 8);
    // A byte below 0x20 wraps and sets its high bit: 0x1F - 0x20 gives 0xFF. The ~w term discards
    // bytes that had the high bit from the start, such as 0xC3. A borrow may mark a neighbour too,
    // but only when a lower byte really passed.
    const std::uint64_t below_space = (w - 0x20 * kOnes) & ~w & kHighs;
    const std::uint64_t x = w ^ (0xEF * kOnes);
    const std::uint64_t is_ef = (x - kOnes) & ~x & kHighs;
    if ((below_space | is_ef) == 0) continue;
    // Tabs and line breaks also trip the word test, so the bytes are checked singly, and the scan
    // goes on if they were the only cause.
    for (std::size_t k = i; k < i + 8; ++k)
      if (xml_invalid_lead(static_cast<unsigned char>(p[k]))) return true;
  }
  // Handles the last n % 8 bytes: for 19 bytes, the three after the second word.
  for (; i < n; ++i)
    if (xml_invalid_lead(static_cast<unsigned char>(p[i]))) return true;
  return false;
}

// Escapes only `language` and `title`. The prefix, stylesheet names, style and body are inserted
// as they stand, so callers must pass them ready for use as markup.
std::string xhtml_page(EpubVersion version, std::string_view language, std::string_view title,
                       std::string_view prefix, PageKind kind, const std::vector<std::string>& stylesheets,
                       std::string_view style, std::string_view body) {
  const bool v3 = version == EpubVersion::Epub3;
  const std::string lang = xml::escape_attribute(language);
  std::string out;
  out.reserve(body.size() + style.size() + 600);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (v3) {
    out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"";
    out += lang;
    out += "\" xml:lang=\"";
    out += lang;
    out += "\">\n<head>\n  <meta charset=\"utf-8\" />\n";
  } else {
    out += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" \"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"";
    out += lang;
    out += "\" xml:lang=\"";
    out += lang;
    out += "\">\n<head>\n  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
           "  <meta http-equiv=\"Content-Style-Type\" content=\"text/css\" />\n";
  }
  out += "  <meta name=\"generator\" content=\"brenk\" />\n  <title>";
  xml::escape_text_into(out, title);
  out += "</title>\n";
  out += v3 ? "  <style>\n" : "  <style type=\"text/css\">\n";
  out += style;
  out += "  </style>\n";
  for (const auto& name : stylesheets) {
    out += "  <link rel=\"stylesheet\" type=\"text/css\" href=\"";
    // The path from the page back to the folder that holds "styles/": empty for nav.xhtml, while a
    // page one folder down needs "../".
    out += prefix;
    out += "styles/";
    out += name;
    out += "\" />\n";
  }
  out += "</head>\n";
  // The cover is tested first because its body id is the same in both versions. The epub:type
  // values are for EPUB 3 only, where the epub namespace is declared; in EPUB 2 the other kinds
  // share a plain body.
  if (kind == PageKind::Cover) out += "<body id=\"cover\">";
  else if (v3) out += kind == PageKind::FrontMatter ? "<body epub:type=\"frontmatter\">" : "<body epub:type=\"bodymatter\">";
  else out += "<body>";
  out += '\n';
  if (!body.empty()) {
    out += body;
    out += '\n';
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace brenk_writers::epub::pages
