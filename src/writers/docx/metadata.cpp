/*
 * Builds the document-property parts as XML strings. Metadata values are flattened to text by
 * plain; the core part takes a fixed set of keys and adds dates made from the timestamp, and the
 * custom part takes the remaining keys. Membership in kCoreKeys thus decides where a key goes. The
 * functions keep no state between calls and can run in any order.
 */
#include "writers/docx/metadata.hpp"

#include <array>
#include <string_view>

#include "core/container/xml.hpp"

namespace brenk_writers::docx::metadata {

namespace {

using brenk_core::container::xml::Element;
namespace ast = brenk_ast::ast;

// A missing key reads the same as one whose value flattens to nothing: both give an empty string.
std::string key_plain(const ast::MetaMap& metadata, std::string_view key) {
  auto it = metadata.find(std::string(key));
  return it == metadata.end() ? std::string() : plain(it->second);
}

// Holds for 0 to 99 only: 7 gives 07, but from 100 on the first character would no longer be a
// digit.
void two_digits(std::string& out, std::int64_t v) {
  out += static_cast<char>('0' + v / 10);
  out += static_cast<char>('0' + v % 10);
}

// Has to list the same keys that core_xml reads: one listed only here would appear in neither
// part, one read only there would appear in both.
constexpr std::array<std::string_view, 7> kCoreKeys{"author", "category", "description", "keywords",
                                                    "lang", "subject", "title"};

bool is_core_key(std::string_view key) {
  for (auto k : kCoreKeys)
    if (k == key) return true;
  return false;
}

}  // namespace

// Lists are flattened by recursion, so a list of a and the list b, c becomes "a; b; c"; an empty
// item still gets its separator.
std::string plain(const ast::MetaValue& value) {
  if (const auto* list = value.list()) {
    std::string out;
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out += "; ";
      out += plain((*list)[i]);
    }
    return out;
  }
  if (const auto* b = value.boolean_value()) return *b ? "true" : "false";
  if (const auto* s = value.string_value()) return *s;
  if (const auto* inl = value.inlines()) return ast::to_plain_text(*inl);
  if (const auto* blocks = value.blocks()) {
    // Only a single Plain or Para yields text here; two paragraphs give an empty string, not
    // joined text.
    if (blocks->size() != 1) return {};
    const ast::Block& b = blocks->front();
    if (const auto* p = b.get_if<ast::Plain>()) return ast::to_plain_text(p->content);
    if (const auto* p = b.get_if<ast::Para>()) return ast::to_plain_text(p->content);
    return {};
  }
  return {};
}

std::string w3c_date(std::int64_t timestamp) {
  // Floor division keeps times before 1970 within their day.
  std::int64_t days = timestamp / 86400;
  std::int64_t secs = timestamp % 86400;
  // Division truncates toward zero, so -1 starts as day 0, second -1; this turns it into day -1,
  // second 86399, printed as 1969-12-31T23:59:59Z.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  // Days to a proleptic Gregorian civil date (era arithmetic on 400-year cycles), in 128 bits
  // of headroom where a 64-bit count of days could overflow.
  __int128 z = static_cast<__int128>(days) + 719468;
  // Years are counted from 1 March, which puts the leap day last. Subtracting 146096 makes the
  // truncating division round down for negative z, so doe stays within 0 to 146096. Day 0 gives z
  // 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January of 1969, which the month
  // check below moves to 1970.
  const __int128 era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = static_cast<std::int64_t>(z - era * 146097);
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  __int128 year = static_cast<__int128>(yoe) + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) year += 1;

  std::string out;
  bool negative = year < 0;
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-year) : static_cast<unsigned __int128>(year);
  std::string digits;
  // Digits are made by hand because std::to_string has no 128-bit overload; the body runs at least
  // once, so year 0 becomes 0 and is padded to 0000.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  } while (mag);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  if (negative) out += '-';
  out += digits;
  out += '-';
  two_digits(out, month);
  out += '-';
  two_digits(out, day);
  out += 'T';
  two_digits(out, secs / 3600);
  out += ':';
  two_digits(out, secs / 60 % 60);
  out += ':';
  two_digits(out, secs % 60);
  out += 'Z';
  return out;
}

std::string core_xml(const ast::MetaMap& metadata, std::int64_t timestamp) {
  Element root("cp:coreProperties");
  root.attr("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties")
      .attr("xmlns:dc", "http://purl.org/dc/elements/1.1/")
      .attr("xmlns:dcterms", "http://purl.org/dc/terms/")
      .attr("xmlns:dcmitype", "http://purl.org/dc/dcmitype/")
      .attr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  root.push(Element("dc:title").text(key_plain(metadata, "title")));
  root.push(Element("dc:creator").text(key_plain(metadata, "author")));
  struct Optional { std::string_view key, element; };
  static constexpr Optional kOptional[] = {{"category", "cp:category"},
                                           {"description", "dc:description"},
                                           {"lang", "dc:language"},
                                           {"subject", "dc:subject"}};
  // These are left out when empty, while title, creator and keywords are written even then.
  for (const auto& o : kOptional) {
    std::string v = key_plain(metadata, o.key);
    if (!v.empty()) root.push(Element(std::string(o.element)).text(v));
  }
  root.push(Element("cp:keywords").text(key_plain(metadata, "keywords")));
  const std::string date = w3c_date(timestamp);
  root.push(Element("dcterms:created").attr("xsi:type", "dcterms:W3CDTF").text(date));
  root.push(Element("dcterms:modified").attr("xsi:type", "dcterms:W3CDTF").text(date));
  return root.render_document();
}

std::string app_xml() {
  Element root("Properties");
  root.attr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties")
      .attr("xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
  root.push(Element("Application").text("brenk"));
  root.push(Element("DocSecurity").text("0"));
  root.push(Element("ScaleCrop").text("false"));
  root.push(Element("SharedDoc").text("false"));
  root.push(Element("HyperlinksChanged").text("false"));
  root.push(Element("LinksUpToDate").text("false"));
  return root.render_document();
}

std::string custom_xml(const ast::MetaMap& metadata) {
  Element root("Properties");
  root.attr("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties")
      .attr("xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
  // Property ids 0 and 1 are reserved, so numbering starts at 2; core keys are skipped before the
  // increment, which leaves no gaps.
  std::uint64_t pid = 2;
  for (const auto& [key, value] : metadata) {
    if (is_core_key(key)) continue;
    root.push(Element("property")
                  .attr("fmtid", "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}")
                  .attr("pid", std::to_string(pid++))
                  .attr("name", key)
                  .child(Element("vt:lpwstr").text(plain(value))));
  }
  return root.render_document();
}

}  // namespace brenk_writers::docx::metadata
