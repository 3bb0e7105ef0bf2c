// meta.xml, META-INF/manifest.xml, manifest.rdf and the formula object parts.
#include "writers/odt/meta.hpp"

#include "core/container/xml.hpp"
#include "base/stack/segment.hpp"

namespace brenk_writers::odt::meta {

namespace xml = brenk_core::container::xml;

// Starts with a space so that it can be appended straight after an element name, as meta_xml does.
const std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:math=\"http://www.w3.org/1998/Math/MathML\"";

// Gives styles.xml and content.xml a type each and links both to the package, the empty rdf:about,
// through hasPart. The text is constant, so a change to either part name has to be repeated here.
const std::string_view kMetadataManifest =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"styles.xml\">"
    "<rdf:type rdf:resource=\"http://docs.oasis-open.org/ns/office/1.2/meta/odf#StylesFile\" />"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\">"
    "<ns0:hasPart xmlns:ns0=\"http://docs.oasis-open.org/ns/office/1.2/meta/pkg#\" rdf:resource=\"styles.xml\" />"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"content.xml\">"
    "<rdf:type rdf:resource=\"http://docs.oasis-open.org/ns/office/1.2/meta/odf#ContentFile\" />"
    "</rdf:Description>"
    "<rdf:Description rdf:about=\"\">"
    "<ns0:hasPart xmlns:ns0=\"http://docs.oasis-open.org/ns/office/1.2/meta/pkg#\" rdf:resource=\"content.xml\" />"
    "<rdf:type xmlns:ns0=\"http://docs.oasis-open.org/ns/office/1.2/meta/pkg#\" "
    "rdf:resource=\"http://docs.oasis-open.org/ns/office/1.2/meta/pkg#Document\" />"
    "</rdf:Description>"
    "</rdf:RDF>";

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Returns the inlines of a lone Plain or Para, and nullptr for no block, several blocks or another
// block type. The pointer refers into `blocks` and lives no longer than they do.
const ast::Inlines* single_para(const ast::Blocks& blocks) {
  if (blocks.size() != 1) return nullptr;
  if (const auto* p = blocks.front().get_if<ast::Plain>()) return &p->content;
  if (const auto* p = blocks.front().get_if<ast::Para>()) return &p->content;
  return nullptr;
}

// Flattens a value onto the end of `out`. Strings become one Str, inlines are copied, and blocks
// count only if single_para accepts them. Maps and booleans add nothing.
void push_value_inlines(const ast::MetaValue& value, ast::Inlines& out) {
  if (const auto* l = value.list()) {
    for (const auto& item : *l) {
      if (!out.empty()) out.push_back(ast::Space{});
      // Recursion is as deep as the lists in the metadata are nested, so each level goes through
      // stack::grow.
      brenk_base::stack::grow([&] { push_value_inlines(item, out); });
    }
  } else if (const auto* s = value.string_value()) {
    if (!s->empty()) out.push_back(ast::Str{*s});
  } else if (const auto* in = value.inlines()) {
    out.insert(out.end(), in->begin(), in->end());
  } else if (const auto* b = value.blocks()) {
    if (const auto* p = single_para(*b)) out.insert(out.end(), p->begin(), p->end());
  }
}

// Seconds since the epoch as YYYY-MM-DDThh:mm:ssZ (proleptic Gregorian, UTC).
std::string date_text(std::int64_t t) {
  std::int64_t days = t / 86400, secs = t % 86400;
  // C++ division truncates towards zero, so times before 1970 leave a negative remainder. For t =
  // -1 this turns day 0, second -1 into day -1, second 86399: 1969-12-31T23:59:59Z.
  if (secs < 0) secs += 86400, days -= 1;
  // Moves day zero to 1 March of year 0. With years starting in March the leap day comes last,
  // which keeps the month arithmetic below free of leap cases.
  std::int64_t z = days + 719468;
  // An era is 400 years or 146097 days. The subtraction makes the division round down for negative
  // `z`, so `doe` stays within 0 to 146096.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. For 1970-01-01 `doe` is 135080, so (135080 -
  // 92 + 3 - 0) / 365 gives year 369 of era 4, that is 1969 counted from March.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month number counted from March as 0; the 153 stands for the days in five successive months.
  // Day 306 gives 10, which becomes January below, with `d` equal to 1.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so the calendar year is
  // one higher: 1969 becomes 1970 in the example.
  if (m <= 2) ++y;
  auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  // Padding works on the absolute value and the sign is added afterwards, so year -5 becomes
  // "-0005".
  std::string year = std::to_string(y < 0 ? -y : y);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  if (y < 0) year.insert(0, 1, '-');
  return year + "-" + two(m) + "-" + two(d) + "T" + two(secs / 3600) + ":" + two(secs / 60 % 60) + ":" + two(secs % 60) +
         "Z";
}

}  // namespace

// Starts from an empty list, which matters because push_value_inlines decides on a separating
// space by what `out` already holds.
ast::Inlines value_inlines(const ast::MetaValue& value) {
  ast::Inlines out;
  push_value_inlines(value, out);
  return out;
}

// A missing key and a value that flattens to nothing both give nullopt, so a returned list is
// never empty.
std::optional<ast::Inlines> meta_inlines(const ast::MetaMap& metadata, std::string_view key) {
  auto it = metadata.find(std::string(key));
  if (it == metadata.end()) return std::nullopt;
  ast::Inlines in = value_inlines(it->second);
  if (in.empty()) return std::nullopt;
  return in;
}

// One entry for each list item, or a single entry when the value isn't a list. Items that flatten
// to nothing are left out, and an item that is itself a list is joined into one author.
std::vector<ast::Inlines> meta_authors(const ast::MetaMap& metadata) {
  std::vector<ast::Inlines> out;
  auto it = metadata.find("author");
  if (it == metadata.end()) return out;
  if (const auto* l = it->second.list()) {
    for (const auto& item : *l) {
      ast::Inlines in = value_inlines(item);
      if (!in.empty()) out.push_back(std::move(in));
    }
  } else {
    ast::Inlines in = value_inlines(it->second);
    if (!in.empty()) out.push_back(std::move(in));
  }
  return out;
}

std::vector<ast::Inlines> abstract_paragraphs(const ast::MetaValue& value) {
  std::vector<ast::Inlines> out;
  // A block value keeps its paragraphs apart, however many there are, whereas value_inlines
  // accepts only a lone one. Blocks other than Plain and Para are skipped, and the result may be
  // empty.
  if (const auto* b = value.blocks()) {
    for (const auto& block : *b) {
      if (const auto* p = block.get_if<ast::Plain>()) out.push_back(p->content);
      else if (const auto* p2 = block.get_if<ast::Para>()) out.push_back(p2->content);
    }
    return out;
  }
  // Values other than blocks become at most one paragraph; list items are joined by spaces.
  ast::Inlines in = value_inlines(value);
  if (!in.empty()) out.push_back(std::move(in));
  return out;
}

// Plain text of a value, not yet escaped for XML. Nested lists use the same separator, so [a, [b,
// c]] gives "a; b; c". Maps and blocks that single_para turns down give an empty string.
std::string plain_meta(const ast::MetaValue& value) {
  if (const auto* l = value.list()) {
    std::string out;
    for (std::size_t i = 0; i < l->size(); ++i) {
      if (i) out += "; ";
      out += brenk_base::stack::grow([&] { return plain_meta((*l)[i]); });
    }
    return out;
  }
  if (const auto* b = value.boolean_value()) return *b ? "true" : "false";
  if (const auto* s = value.string_value()) return *s;
  if (const auto* in = value.inlines()) return ast::to_plain_text(*in);
  if (const auto* bl = value.blocks()) {
    if (const auto* p = single_para(*bl)) return ast::to_plain_text(*p);
  }
  return {};
}

// Only the outer list is joined by commas; an inner list goes through plain_meta, so [a, [b, c]]
// gives "a, b; c".
std::string meta_keywords(const ast::MetaMap& metadata) {
  auto it = metadata.find("keywords");
  if (it == metadata.end()) return {};
  if (const auto* l = it->second.list()) {
    std::string out;
    for (std::size_t i = 0; i < l->size(); ++i) {
      if (i) out += ", ";
      out += plain_meta((*l)[i]);
    }
    return out;
  }
  return plain_meta(it->second);
}

// Builds the part from its two arguments alone, without reading a clock. Title, description,
// subject, keyword and author elements are written even when empty; the language only when it has
// text.
std::string meta_xml(const ast::MetaMap& metadata, std::int64_t timestamp) {
  // The result is already escaped and must go into the output as it is; escaping it again would
  // turn "&amp;" into "&amp;amp;".
  auto field = [&](const char* key) {
    auto it = metadata.find(key);
    return it == metadata.end() ? std::string() : xml::escape_text(plain_meta(it->second));
  };
  std::string out(kDecl);
  out += "<office:document-meta";
  out += kNamespaces;
  out += " office:version=\"1.3\"><office:meta><meta:generator>brenk</meta:generator>";
  out += "<dc:title>" + field("title") + "</dc:title>";
  out += "<dc:description>" + field("description") + "</dc:description>";
  out += "<dc:subject>" + field("subject") + "</dc:subject>";
  out += "<meta:keyword>" + xml::escape_text(meta_keywords(metadata)) + "</meta:keyword>";
  if (std::string lang = field("lang"); !lang.empty()) out += "<dc:language>" + lang + "</dc:language>";
  // A list of authors arrives as one text joined by "; ", since this goes through plain_meta and
  // not meta_authors.
  std::string author = field("author");
  out += "<meta:initial-creator>" + author + "</meta:initial-creator><dc:creator>" + author + "</dc:creator>";
  std::string date = date_text(timestamp);
  out += "<meta:creation-date>" + date + "</meta:creation-date><dc:date>" + date + "</dc:date>";
  for (const auto& [key, value] : metadata) {
    // These keys have their own elements above; without the test they would appear a second time
    // as user-defined fields.
    if (key == "lang" || key == "title" || key == "author" || key == "subject" || key == "keywords" ||
        key == "description")
      continue;
    std::string text;
    // Booleans are capitalised here, unlike in plain_meta. Lists and maps keep their named entry
    // but with empty text.
    if (const auto* b = value.boolean_value()) text = *b ? "True" : "False";
    else if (value.map() || value.list()) text.clear();
    else text = plain_meta(value);
    out += "<meta:user-defined meta:name=\"";
    xml::escape_attribute_into(out, key);
    out += "\" meta:value-type=\"string\">";
    xml::escape_text_into(out, text);
    out += "</meta:user-defined>";
  }
  out += "</office:meta></office:document-meta>";
  return out;
}

// Lists the package itself first, then the fixed parts, the pictures and the formula objects. The
// paths must match the names the parts have in the archive.
std::string manifest_xml(const std::vector<Image>& images, const std::vector<Formula>& formulas) {
  std::string out(kDecl);
  out += "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
         "manifest:version=\"1.3\">"
         "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.text\" />";
  // Writes both arguments unescaped, so a caller has to escape whatever isn't known to be plain.
  auto entry = [&](std::string_view path, std::string_view type) {
    out += "<manifest:file-entry manifest:full-path=\"";
    out += path;
    out += "\" manifest:media-type=\"";
    out += type;
    out += "\" />";
  };
  entry("content.xml", "application/xml");
  entry("styles.xml", "application/xml");
  entry("meta.xml", "application/xml");
  entry("manifest.rdf", "application/rdf+xml");
  // The media type can come from a data URI or the media store and is escaped; the name was built
  // by Builder::image from a number and a restricted extension.
  for (const auto& img : images) entry("Pictures/" + img.name, xml::escape_attribute(img.mime));
  for (const auto& f : formulas) {
    std::string n = std::to_string(f.number);
    // A formula is an embedded object: its directory, with the final slash, carries the formula
    // media type, and its files follow as separate entries. Number 3 gives "Formula-3/",
    // "Formula-3/content.xml" and "Formula-3/settings.xml".
    out += "<manifest:file-entry manifest:media-type=\"application/vnd.oasis.opendocument.formula\" "
           "manifest:full-path=\"Formula-" +
           n + "/\" manifest:version=\"1.3\" />";
    entry("Formula-" + n + "/content.xml", "text/xml");
    entry("Formula-" + n + "/settings.xml", "text/xml");
  }
  out += "</manifest:manifest>";
  return out;
}

// The MathML is appended as it is, so it must be one complete root element without an XML
// declaration of its own.
std::string formula_content_xml(std::string_view mathml) {
  std::string out(kDecl);
  out += mathml;
  return out;
}

std::string formula_settings_xml(bool inline_math) {
  std::string out(kDecl);
  out += "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\">"
         "<office:settings><config:config-item-set config:name=\"ooo:configuration-settings\">"
         "<config:config-item config:name=\"IsTextMode\" config:type=\"boolean\">";
  // Inline formulas turn text mode on and display formulas turn it off; the rest of the settings
  // part is the same for both.
  out += inline_math ? "true" : "false";
  out += "</config:config-item></config:config-item-set></office:settings></office:document-settings>";
  return out;
}

}  // namespace brenk_writers::odt::meta
