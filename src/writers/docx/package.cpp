/*
 * Builds the XML that ties the parts of a DOCX package together: the content types and the
 * relationships of the package, the document and the footnotes, along with a root element carrying
 * the WordprocessingML namespaces. Part names appear in content_types and again, as relative
 * targets, in the relationship functions, so a part added or renamed in one place has to change in
 * the other. Content types and package relationships go through an Element tree, while document
 * and footnote relationships are appended straight to a string. styling chooses the bytes of the
 * replaceable parts.
 */
#include "writers/docx/package.hpp"

#include <string>

namespace brenk_writers::docx {

// Declares the prefixes once on the root, so descendants can use w:, m:, r: and the others without
// declarations of their own.
Element wml_root(std::string_view name) {
  Element root{std::string(name)};
  root.attr("xmlns:w", ns::kWordprocessing)
      .attr("xmlns:m", ns::kMath)
      .attr("xmlns:r", ns::kOfficeRels)
      .attr("xmlns:o", "urn:schemas-microsoft-com:office:office")
      .attr("xmlns:v", "urn:schemas-microsoft-com:vml")
      .attr("xmlns:w10", "urn:schemas-microsoft-com:office:word")
      .attr("xmlns:a", ns::kDrawing)
      .attr("xmlns:pic", ns::kPicture)
      .attr("xmlns:wp", ns::kWordDrawing);
  return root;
}

namespace package {

namespace {

// The suffix brings its own leading dot, so .styles+xml gives a type ending in
// wordprocessingml.styles+xml. In office_rel the suffix brings a slash instead.
std::string wp_type(std::string_view suffix) {
  std::string t(ns::kWordprocessingType);
  t += suffix;
  return t;
}

std::string office_rel(std::string_view suffix) {
  std::string t(ns::kOfficeRels);
  t += suffix;
  return t;
}

Element relationship(std::string_view id, std::string_view type, std::string_view target) {
  return Element("Relationship").attr("Id", id).attr("Type", type).attr("Target", target);
}

Element relationships_root() { return Element("Relationships").attr("xmlns", ns::kPackageRels); }

}  // namespace

std::string content_types(const std::vector<ImageMedia>& media) {
  Element root("Types");
  root.attr("xmlns", ns::kContentTypes);
  auto def = [&](std::string_view ext, std::string_view type) {
    root.push(Element("Default").attr("Extension", ext).attr("ContentType", type));
  };
  auto over = [&](std::string_view part, std::string_view type) {
    root.push(Element("Override").attr("PartName", part).attr("ContentType", type));
  };
  def("xml", "application/xml");
  def("rels", "application/vnd.openxmlformats-package.relationships+xml");
  def("odttf", "application/vnd.openxmlformats-officedocument.obfuscatedFont");
  over("/word/webSettings.xml", wp_type(".webSettings+xml"));
  over("/word/numbering.xml", wp_type(".numbering+xml"));
  over("/word/settings.xml", wp_type(".settings+xml"));
  over("/word/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  over("/word/fontTable.xml", wp_type(".fontTable+xml"));
  over("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  over("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  over("/docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml");
  over("/word/styles.xml", wp_type(".styles+xml"));
  over("/word/document.xml", wp_type(".document.main+xml"));
  over("/word/comments.xml", wp_type(".comments+xml"));
  over("/word/footnotes.xml", wp_type(".footnotes+xml"));
  // Each image needs its own override because no Default covers image extensions. A file_name of
  // rId9.png gives /word/media/rId9.png, the part that document_rels reaches as media/rId9.png
  // relative to word/. File names must be unique, as a part may be listed once only.
  for (const auto& m : media) over("/word/media/" + m.file_name, m.mime_type);
  return root.render_document();
}

std::string root_rels() {
  Element root = relationships_root();
  root.push(relationship("rId1", office_rel("/officeDocument"), "word/document.xml"));
  root.push(relationship("rId4", office_rel("/extended-properties"), "docProps/app.xml"));
  // The core properties type lies under the package relationships namespace rather than the office
  // one, so it is passed whole instead of through office_rel.
  root.push(relationship("rId3", ns::kCoreRelType, "docProps/core.xml"));
  root.push(relationship("rId5", office_rel("/custom-properties"), "docProps/custom.xml"));
  return root.render_document();
}

namespace {

// The relationship parts are written as text: a document's links make them long, and they are
// built while word/document.xml is still held.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  brenk_core::container::xml::escape_attribute_into(out, value);
  out += '"';
}

void append_relationship(std::string& out, std::string_view id, std::string_view type_suffix,
                         std::string_view target, bool external) {
  out += "<Relationship";
  append_attribute(out, "Id", id);
  append_attribute(out, "Type", office_rel(type_suffix));
  append_attribute(out, "Target", target);
  // External marks the target as a URL; without it a consumer would look for a part of that name
  // inside the package.
  if (external) append_attribute(out, "TargetMode", "External");
  out += " />";
}

// The root's opening; `empty` closes it at once, as an element without children is written.
void open_relationships(std::string& out, bool empty) {
  out += brenk_core::container::xml::kDeclaration;
  out += "<Relationships";
  append_attribute(out, "xmlns", ns::kPackageRels);
  out += empty ? " />" : ">";
}

// Entries come out in URL order, not by number. Relationships are looked up by id, so their order
// has no effect.
void append_hyperlink_rels(std::string& out, const Hyperlinks& hyperlinks) {
  for (const auto& [url, n] : hyperlinks) append_relationship(out, "rId" + std::to_string(n), "/hyperlink", url, true);
}

}  // namespace

std::string document_rels(const std::vector<ImageMedia>& media, const Hyperlinks& hyperlinks) {
  std::string out;
  // A size estimate that saves regrowth; longer URLs merely make the string grow.
  out.reserve(2048 + 160 * (media.size() + hyperlinks.size()));
  open_relationships(out, false);
  struct Fixed { std::string_view id, type, target; };
  static constexpr Fixed kFixed[] = {
      {"rId8", "/numbering", "numbering.xml"},   {"rId7", "/styles", "styles.xml"},
      {"rId6", "/settings", "settings.xml"},     {"rId5", "/webSettings", "webSettings.xml"},
      {"rId4", "/fontTable", "fontTable.xml"},   {"rId3", "/theme", "theme/theme1.xml"},
      {"rId2", "/footnotes", "footnotes.xml"},   {"rId1", "/comments", "comments.xml"},
  };
  // These take rId1 to rId8. Image and hyperlink numbers have to lie outside that range and must
  // not overlap each other, since an id may occur once within a relationship part.
  for (const auto& f : kFixed) append_relationship(out, f.id, f.type, f.target, false);
  for (const auto& m : media)
    append_relationship(out, "rId" + std::to_string(m.rel_id), "/image", "media/" + m.file_name, false);
  append_hyperlink_rels(out, hyperlinks);
  out += "</Relationships>";
  return out;
}

std::string footnotes_rels(const Hyperlinks& hyperlinks) {
  std::string out;
  out.reserve(512 + 160 * hyperlinks.size());
  open_relationships(out, hyperlinks.empty());
  // The root is already closed with /> at this point, so going on would add a stray closing tag.
  if (hyperlinks.empty()) return out;
  append_hyperlink_rels(out, hyperlinks);
  out += "</Relationships>";
  return out;
}

}  // namespace package

brenk_core::container::zip::ZipArchive::Packed styling(brenk_core::container::zip::ZipArchive& archive,
                                                       const std::optional<ReferenceEntries>& reference,
                                                       std::string_view name, std::string_view builtin) {
  // The fallback works per part: a reference document that lacks word/fontTable.xml, say, still
  // supplies its other parts while the built-in font table fills the gap. Names must match
  // exactly.
  if (reference) {
    for (const auto& entry : *reference) {
      if (entry.name == name) return archive.pack(name, std::span<const std::uint8_t>(entry.data));
    }
  }
  return archive.pack(name, builtin);
}

}  // namespace brenk_writers::docx
