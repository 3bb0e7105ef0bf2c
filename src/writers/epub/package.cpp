// content.opf: metadata, manifest, spine and guide, for EPUB 2 and EPUB 3.
#include "writers/epub/package.hpp"

#include "core/container/xml.hpp"

namespace brenk_writers::epub::package {

using brenk_core::container::xml::Element;

namespace package_detail {

constexpr std::string_view kOpfNs = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kIbooks = "ibooks: http://vocabulary.itunes.apple.com/rdf/ibooks/vocabulary-extensions-1.0/";

// Writes one creator or contributor. EPUB 3 puts the role and sort name in separate meta elements
// that refer back to the agent's id; EPUB 2 puts them on the element as opf: attributes, which
// rely on the opf namespace declared on the metadata element. `index` counts from zero and the ids
// from one, so the first creator is "epub-creator-1".
void push_agent(Element& md, std::string_view element, std::string_view prefix, std::size_t index,
                const metadata::Creator& c, EpubVersion version) {
  std::string id = std::string(prefix) + "-" + std::to_string(index + 1);
  if (version == EpubVersion::Epub3) {
    md.push(Element(std::string(element)).attr("id", id).text(c.name_text));
    if (c.file_as)
      md.push(Element("meta").attr("refines", "#" + id).attr("property", "file-as").text(*c.file_as));
    if (c.role)
      md.push(Element("meta").attr("refines", "#" + id).attr("property", "role").attr("scheme", "marc:relators").text(*c.role));
    return;
  }
  Element e{std::string(element)};
  e.attr("id", id);
  if (c.file_as) e.attr("opf:file-as", *c.file_as);
  if (c.role) e.attr("opf:role", *c.role);
  e.text(c.name_text);
  md.push(std::move(e));
}

// Tells whether the caller's metadata already holds a meta element with exactly this attribute and
// value, so that content_opf does not add a second one. The comparison is case-sensitive, and
// elements with other names are ignored.
bool extra_has(const metadata::BookMeta& book, std::string_view attr, std::string_view value) {
  for (const auto& e : book.extra_meta) {
    if (e.name != "meta") continue;
    for (const auto& [k, v] : e.attributes)
      if (k == attr && v == value) return true;
  }
  return false;
}

}  // namespace package_detail

using namespace package_detail;

std::string content_opf(EpubVersion version, const metadata::BookMeta& book, const std::optional<std::string>& date,
                        const std::optional<std::string>& modified, const std::optional<std::string>& cover_id,
                        const std::vector<ManifestItem>& manifest, const std::vector<SpineItem>& spine) {
  const bool v3 = version == EpubVersion::Epub3;
  const std::string title = book.title_text.empty() ? std::string("UNTITLED") : book.title_text;
  Element root("package");
  root.attr("version", v3 ? "3.0" : "2.0").attr("xmlns", kOpfNs);
  if (v3) root.attr("xml:lang", book.language);
  // Refers to the id given to the first identifier in the loop below, so the order of
  // book.identifiers decides which one identifies the book. With an empty list the reference would
  // have no target.
  root.attr("unique-identifier", "epub-id-1");
  if (v3) root.attr("prefix", kIbooks);

  Element md("metadata");
  md.attr("xmlns:dc", kDcNs).attr("xmlns:opf", kOpfNs);
  for (std::size_t i = 0; i < book.identifiers.size(); ++i) {
    const auto& id = book.identifiers[i];
    std::string ref = "epub-id-" + std::to_string(i + 1);
    Element e("dc:identifier");
    e.attr("id", ref);
    // EPUB 2 writes the scheme as it stands in an attribute. EPUB 3 writes it as a refining meta
    // element, and only when onix_code() has a number for it.
    if (!v3 && id.scheme) e.attr("opf:scheme", *id.scheme);
    e.text(id.text);
    md.push(std::move(e));
    if (v3) {
      if (auto code = id.onix_code())
        md.push(Element("meta").attr("refines", "#" + ref).attr("property", "identifier-type")
                    .attr("scheme", "onix:codelist5").text(*code));
    }
  }
  md.push(Element("dc:title").attr("id", "epub-title-1").text(title));
  // The id differs between the versions: "epub-date" in EPUB 3, "epub-date-1" in EPUB 2.
  if (date) md.push(Element("dc:date").attr("id", v3 ? "epub-date" : "epub-date-1").text(*date));
  md.push(Element("dc:language").text(book.language));
  for (std::size_t i = 0; i < book.creators.size(); ++i)
    push_agent(md, "dc:creator", "epub-creator", i, book.creators[i], version);
  for (std::size_t i = 0; i < book.contributors.size(); ++i)
    push_agent(md, "dc:contributor", "epub-contributor", i, book.contributors[i], version);
  for (std::size_t i = 0; i < book.subjects.size(); ++i)
    md.push(Element("dc:subject").attr("id", "subject-" + std::to_string(i + 1)).text(book.subjects[i]));
  if (book.description) md.push(Element("dc:description").text(*book.description));
  if (book.publisher) md.push(Element("dc:publisher").text(*book.publisher));
  // The caller's extra elements are copied with their names and attributes unchanged, in their
  // given order. They come in addition to the elements above, not in place of them.
  for (const auto& extra : book.extra_meta) {
    Element e(extra.name);
    for (const auto& [k, v] : extra.attributes) e.attr(k, v);
    e.text(extra.text);
    md.push(std::move(e));
  }
  if (book.rights_text) md.push(Element("dc:rights").text(*book.rights_text));
  // `cover_id` is the manifest id of the cover image. The generated element gives way to a cover
  // entry the caller supplied, since two could name different images.
  if (cover_id && !extra_has(book, "name", "cover"))
    md.push(Element("meta").attr("name", "cover").attr("content", *cover_id));
  // EPUB 3 wants a single modification date for the package, so a caller's own dcterms:modified
  // entry suppresses this one.
  if (v3 && modified && !extra_has(book, "property", "dcterms:modified"))
    md.push(Element("meta").attr("property", "dcterms:modified").text(*modified));
  if (v3) {
    // A list of pairs rather than a map, because schema:accessibilityFeature occurs four times and
    // each occurrence becomes its own meta element.
    static constexpr std::pair<std::string_view, std::string_view> kAccess[] = {
        {"schema:accessMode", "textual"},
        {"schema:accessModeSufficient", "textual"},
        {"schema:accessibilityFeature", "alternativeText"},
        {"schema:accessibilityFeature", "readingOrder"},
        {"schema:accessibilityFeature", "structuralNavigation"},
        {"schema:accessibilityFeature", "tableOfContents"},
        {"schema:accessibilityHazard", "none"},
    };
    for (const auto& [p, t] : kAccess) md.push(Element("meta").attr("property", p).text(t));
  }
  root.push(std::move(md));

  Element man("manifest");
  for (const auto& item : manifest) {
    Element e("item");
    // The test is for the whole string, so a list such as "cover-image svg" takes the other
    // branch. Both branches write the same attribute and differ only in its place, before the id
    // or after the media type; exactly one of them may run for an item.
    bool cover = item.properties && *item.properties == "cover-image";
    if (cover) e.attr("properties", "cover-image");
    e.attr("id", item.id).attr("href", item.href).attr("media-type", item.media_type);
    if (item.properties && !cover) e.attr("properties", *item.properties);
    man.push(std::move(e));
  }
  root.push(std::move(man));

  Element sp("spine");
  // Names a manifest item by id, so the caller's manifest has to contain the NCX under the id
  // "ncx".
  sp.attr("toc", "ncx");
  for (const auto& item : spine) {
    Element e("itemref");
    e.attr("idref", item.idref);
    if (item.linear) e.attr("linear", *item.linear);
    sp.push(std::move(e));
  }
  root.push(std::move(sp));

  Element guide("guide");
  // The guide's paths are fixed here and not looked up in the manifest: the caller must store the
  // files under these names, and a given `cover_id` implies that text/cover.xhtml exists.
  guide.push(Element("reference").attr("type", "toc").attr("title", title).attr("href", "nav.xhtml"));
  if (cover_id)
    guide.push(Element("reference").attr("type", "cover").attr("title", "Cover").attr("href", "text/cover.xhtml"));
  root.push(std::move(guide));
  return root.render_document_pretty();
}

}  // namespace brenk_writers::epub::package
