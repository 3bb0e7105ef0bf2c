/*
 * Turns an EPUB archive into one document and a media bag of its pictures. The container document
 * names the package document, whose manifest and spine give the reading order; the spine entries
 * that are kept are then read as HTML or shown as pictures, and appended behind an anchor named
 * after their file. For a page the passes run in a fixed order: contents navigation removed, notes
 * collected, blocks transformed, targets rewritten. The media bag, the spine names and the note
 * allowance are shared by the whole book.
 */
#include "readers/epub/epub.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/container/zip.hpp"
#include "core/extensions.hpp"
#include "base/error.hpp"
#include "core/media/media.hpp"
#include "base/stack/deep_stack.hpp"
#include "base/unicode/utf8.hpp"
#include "readers/epub/paths.hpp"
#include "readers/epub/references.hpp"
#include "readers/epub/transform.hpp"
#include "readers/html/html.hpp"
#include "readers/note_copies.hpp"
#include "base/text/utf8.hpp"
#include "readers/xml/xml.hpp"

namespace brenk_readers::epub {

namespace {

using brenk_base::Error;
using brenk_core::media::MediaBag;

// Nesting limit of the container and package documents.
constexpr std::size_t kXmlNesting = 256;
// The container format fixes this path, so reading starts here without searching the archive.
constexpr std::string_view kContainerPath = "META-INF/container.xml";

// One manifest entry, stored under its id. The href stays as written because the media type table
// and the chapter names are derived from that spelling.
struct ManifestItem {
  std::string href;
  // Empty when the manifest gives no media type; spine_kind then falls back on the file name.
  std::optional<std::string> media_type;
};

// What a spine item holds: a page to read as HTML, a picture (fixed-layout books and comics
// list their page images in the spine), or something else that no reader shows.
enum class SpineKind : std::uint8_t { Page, Picture, Other };

struct SpineDoc {
  // Archive path, joined to the package directory and percent-decoded; it finds the entry and
  // detects repeats.
  std::string path;
  // Last segment of the href, not decoded: "text/ch1.xhtml" gives "ch1.xhtml". It is the anchor's
  // identifier and the prefix of the chapter's own identifiers, and rewrite_link looks it up in
  // the same spelling.
  std::string name;
  std::string href;  // as written in the manifest
  SpineKind kind = SpineKind::Page;
};

// By the manifest's media type; an item without one goes by its file name, and is read as a page
// unless the name says picture.
SpineKind spine_kind(const ManifestItem& item) {
  if (!item.media_type) {
    auto mime = brenk_core::media::image_mime_for_extension(item.href);
    return mime && *mime != "image/svg+xml" ? SpineKind::Picture : SpineKind::Page;
  }
  // Parameters and blanks are dropped and ASCII letters lowered, so "Image/PNG; q=1" compares as
  // "image/png".
  std::string type;
  for (char c : *item.media_type) {
    if (c == ';') break;
    if (c != ' ' && c != '\t') type += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  // SVG has to be tested before the "image/" prefix below, which it also matches; otherwise vector
  // pages would be taken for pictures.
  if (type == "application/xhtml+xml" || type == "text/html" || type == "image/svg+xml" ||
      type == "text/x-oeb1-document" || type == "application/xml" || type == "text/xml")
    return SpineKind::Page;
  if (type.rfind("image/", 0) == 0) return SpineKind::Picture;
  return SpineKind::Other;
}

// An entry as UTF-8, invalid sequences replaced as decode_lossy does (overlong forms too), in a
// buffer that the inflater writes once.
brenk_core::container::OwnedText text_of(const Archive& archive,
                                         const brenk_core::container::zip::ArchiveEntry& entry) {
  brenk_core::container::OwnedText text = archive.owned_text(entry);
  if (brenk_base::utf8::validate(text.view())) return brenk_core::container::OwnedText(decode_lossy(text.view()));
  return text;
}

// Compares local names, so a namespace prefix on the element does not matter. A null parent makes
// no calls, which is how a package without a manifest or spine gets through.
template <class F>
void for_each_child(const xml::Element* parent, std::string_view local, F&& f) {
  if (!parent) return;
  for (const xml::Node& n : parent->children)
    if (const xml::Element* e = n.element(); e && xml::local_name(e->name) == local) f(*e);
}

// Compares whole tokens: "cover-image" is found in "svg cover-image" but not in "cover-image-2".
bool has_token(std::string_view value, std::string_view token) {
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::size_t len = 1;
    char32_t c = brenk_base::utf8::decode_at(value, pos, &len);
    // A zero length would leave pos in place and the loop would not end, so at least one byte is
    // consumed.
    if (len == 0) len = 1;
    if (brenk_base::utf8::is_white_space(c)) {
      pos += len;
      continue;
    }
    std::size_t start = pos;
    while (pos < value.size()) {
      c = brenk_base::utf8::decode_at(value, pos, &len);
      if (len == 0) len = 1;
      if (brenk_base::utf8::is_white_space(c)) break;
      pos += len;
    }
    if (value.substr(start, pos - start) == token) return true;
  }
  return false;
}

// Collects the children whose names start with a literal "dc:" under the rest of the name,
// "creator" becoming "author". A name seen once gives a plain value, a repeated one a list.
ast::MetaMap read_metadata(const xml::Element* metadata) {
  std::map<std::string, std::vector<ast::Inlines>> acc;
  if (metadata) {
    for (const xml::Node& n : metadata->children) {
      const xml::Element* e = n.element();
      if (!e || e->name.size() < 3 || e->name.compare(0, 3, "dc:") != 0) continue;
      std::string key(e->name.substr(3));
      if (key == "creator") key = "author";
      ast::Inlines value;
      value.push_back(ast::Str{e->text()});
      acc[key].push_back(std::move(value));
    }
  }
  ast::MetaMap meta;
  for (auto& [key, values] : acc) {
    if (values.size() == 1) {
      meta.emplace(key, ast::MetaValue(std::move(values.front())));
      continue;
    }
    ast::MetaList list;
    list.reserve(values.size());
    // Taken from the back, so creators A, B, C end up as the list C, B, A.
    for (auto it = values.rbegin(); it != values.rend(); ++it) list.push_back(ast::MetaValue(std::move(*it)));
    meta.emplace(key, ast::MetaValue(std::move(list)));
  }
  return meta;
}

// Returns the cover's href as the manifest writes it, trying the item property first and the
// "cover" meta second. A marked item without an href is passed over.
std::optional<std::string> find_cover(const xml::Element* manifest_el, const xml::Element* metadata,
                                      const std::map<std::string, ManifestItem>& manifest) {
  if (manifest_el) {
    for (const xml::Node& n : manifest_el->children) {
      const xml::Element* e = n.element();
      if (!e || xml::local_name(e->name) != "item") continue;
      auto props = e->attr("properties");
      if (!props || !has_token(*props, "cover-image")) continue;
      if (auto href = e->attr("href")) return std::string(*href);
    }
  }
  if (metadata) {
    for (const xml::Node& n : metadata->children) {
      const xml::Element* e = n.element();
      if (!e || xml::local_name(e->name) != "meta") continue;
      auto name = e->attr("name");
      if (!name || *name != "cover") continue;
      auto content = e->attr("content");
      // The first meta named "cover" settles the matter: without content, or with an id that the
      // manifest lacks, there is no cover and later metas are not tried.
      if (!content) return std::nullopt;
      auto it = manifest.find(std::string(*content));
      if (it == manifest.end()) return std::nullopt;
      return it->second.href;
    }
  }
  return std::nullopt;
}

// The link and image targets that rewrite_targets changes: those without a scheme.
bool rewrites_target(std::string_view url) { return !url.empty() && !has_scheme(url); }

// An empty span that carries the identifier, so that a link rewritten to "#ch1.xhtml" has a place
// to land.
ast::Block chapter_anchor(const std::string& name) {
  ast::Span anchor;
  anchor.attr = ast::Attr{name, {}, {}};
  ast::Inlines anchor_inlines;
  anchor_inlines.push_back(std::move(anchor));
  return ast::Para{std::move(anchor_inlines)};
}

// A missing or malformed container or package document throws a container error, while an absent
// metadata, manifest or spine element only leaves its part of the result empty.
brenk_core::DocumentWithMedia read_package(brenk_core::Bytes input,
                                           const brenk_core::ReaderOptions& options) {
  const Archive archive(input);

  const auto* container_entry = archive.find(kContainerPath);
  if (!container_entry) throw Error::container(std::string(kContainerPath) + " not found");
  xml::Tree container = xml::parse(text_of(archive, *container_entry), kXmlNesting);
  if (!container) throw Error::container(std::string(kContainerPath) + " is not well-formed XML");
  const xml::Element* rootfiles = container->child("rootfiles");
  const xml::Element* rootfile = rootfiles ? rootfiles->child("rootfile") : nullptr;
  std::optional<std::string_view> full_path;
  if (rootfile) full_path = rootfile->attr("full-path");
  if (!full_path)
    throw Error::container(std::string(kContainerPath) + " names no package document");
  const std::string package_path(*full_path);
  // For "OEBPS/content.opf" this is "OEBPS", the directory that manifest hrefs are relative to.
  const std::string package_dir(directory_of(package_path));

  const auto* package_entry = archive.find(package_path);
  if (!package_entry) throw Error::container("package document " + package_path + " not found");
  xml::Tree package = xml::parse(text_of(archive, *package_entry), kXmlNesting);
  if (!package) throw Error::container("package document is not well-formed XML");

  const xml::Element* metadata = package->child("metadata");
  const xml::Element* manifest_el = package->child("manifest");
  const xml::Element* spine_el = package->child("spine");

  ast::Document doc;
  doc.meta = read_metadata(metadata);

  std::map<std::string, ManifestItem> manifest;
  for_each_child(manifest_el, "item", [&](const xml::Element& e) {
    auto id = e.attr("id");
    auto href = e.attr("href");
    if (!id || !href) return;
    ManifestItem item{std::string(*href), std::nullopt};
    if (auto mt = e.attr("media-type")) item.media_type = std::string(*mt);
    // For a repeated id the later item replaces the earlier one.
    manifest.insert_or_assign(std::string(*id), std::move(item));
  });

  // A content document is read once, however often the spine lists it.
  std::vector<SpineDoc> spine;
  std::set<std::string, std::less<>> seen_paths;
  for_each_child(spine_el, "itemref", [&](const xml::Element& e) {
    auto linear = e.attr("linear");
    if (linear && *linear == "no") return;
    auto idref = e.attr("idref");
    if (!idref) return;
    auto it = manifest.find(std::string(*idref));
    if (it == manifest.end()) return;
    const std::string& href = it->second.href;
    std::string path = join_norm(package_dir, percent_decode(href));
    // This check is what lets the chapter loop dereference archive.find without testing it again.
    if (!archive.contains(path) || seen_paths.count(path)) return;
    SpineKind kind = spine_kind(it->second);
    // Returns before the path is recorded, so another manifest item that gives the same file a
    // readable type can still bring it in.
    if (kind == SpineKind::Other) return;
    // Has to come before path is moved into the SpineDoc below.
    seen_paths.insert(path);
    std::size_t slash = href.rfind('/');
    spine.push_back(SpineDoc{std::move(path), slash == std::string::npos ? href : href.substr(slash + 1), href, kind});
  });
  // Filled completely before any chapter is rewritten, because a link may point forward to a later
  // chapter.
  SpineNames spine_names;
  for (const SpineDoc& d : spine) spine_names.insert(d.name);

  MediaBag media;
  // The cover paragraph comes ahead of the chapter anchors. It is added even when the archive has
  // no such entry; only the stored bytes depend on that.
  if (std::optional<std::string> cover = find_cover(manifest_el, metadata, manifest)) {
    if (const auto* entry = archive.find(join_norm(package_dir, *cover))) {
      std::optional<std::string> type;
      for (const auto& [id, item] : manifest)
        if (item.href == *cover) {
          type = item.media_type;
          break;
        }
      media.insert(*cover, std::move(type), archive.bytes(*entry));
    }
    ast::Inlines image;
    image.push_back(ast::Image(ast::Attr{}, ast::Inlines{}, ast::Target{*cover, ""}));
    doc.blocks.push_back(ast::Para{std::move(image)});
  }

  // Built once for the book: manifest href -> media type, the first item in id order winning.
  MediaTypes media_types;
  for (const auto& [id, item] : manifest) media_types.emplace(item.href, item.media_type);

  // Created outside the loop and passed by pointer, so all chapters draw on one budget instead of
  // each starting afresh.
  brenk_base::Allowance note_allowance = note_copies::note_copy_allowance(input.size());
  for (const SpineDoc& chapter : spine) {
    if (chapter.kind == SpineKind::Picture) {
      // The picture is the page: an image of it, stored like the images that pages show.
      ast::Inlines image;
      image.push_back(ast::Image(ast::Attr{}, ast::Inlines{}, ast::Target{chapter.href, ""}));
      ast::Blocks blocks;
      blocks.push_back(ast::Para{std::move(image)});
      // The href is relative to the package document, so the package directory stands in for the
      // chapter directory too.
      rewrite_targets(blocks, {chapter.name, package_dir, package_dir, spine_names, media, archive, media_types});
      doc.blocks.push_back(chapter_anchor(chapter.name));
      for (ast::Block& b : blocks) doc.blocks.push_back(std::move(b));
      continue;
    }
    const brenk_core::container::OwnedText text = text_of(archive, *archive.find(chapter.path));
    html::Chapter page = html::read_chapter(text.view(), options, rewrites_target);
    ast::Blocks blocks = std::move(page.doc.blocks);
    blocks = drop_toc_nav(std::move(blocks));
    // Notes, roles and the identifiers to qualify all come from attributes (or, for headings,
    // from auto_identifiers): a chapter without any is left as it is.
    if (page.has_id_or_role || options.extensions.has(brenk_core::extensions::Extension::auto_identifiers)) {
      NoteMap notes;
      // Notes are collected before the transform because the map and the references then both use
      // raw identifiers: "#fn1" finds "fn1". Afterwards the chapter's identifiers read
      // "ch1.xhtml_fn1".
      blocks = collect_notes(std::move(blocks), notes);
      TransformContext context{chapter.name, &notes, true, &note_allowance};
      blocks = transform_blocks(std::move(blocks), context);
    }
    // The passes above make no link or image, so a chapter read without a target that would be
    // rewritten has none to rewrite.
    if (page.has_targets) {
      const std::string_view chapter_dir = directory_of(chapter.path);
      // Has to follow the transform, which looks up note references by their raw fragment.
      // Rewriting first would turn "#fn1" into "#ch1.xhtml_fn1", and the lookup would miss.
      rewrite_targets(blocks, {chapter.name, chapter_dir, package_dir, spine_names, media, archive, media_types});
    }

    // Grown as lists grow (doubling): room made to the exact size for every chapter would move
    // the book's blocks once per chapter.
    doc.blocks.push_back(chapter_anchor(chapter.name));
    for (ast::Block& b : blocks) doc.blocks.push_back(std::move(b));
  }
  return {std::move(doc), std::move(media)};
}

}  // namespace

brenk_core::DocumentWithMedia EpubReader::read_media(brenk_core::Bytes input,
                                                     const brenk_core::ReaderOptions& options) const {
  auto outcome = brenk_base::stack::on_deep_stack([&] { return read_package(input, options); });
  switch (outcome.status) {
    case brenk_base::stack::DeepStackStatus::Done: return outcome.take();
    case brenk_base::stack::DeepStackStatus::WorkerFailed:
      throw Error::container("worker thread failed");
    // Leaves the switch for the throw below, so a status without a result cannot run off the end
    // of the function.
    case brenk_base::stack::DeepStackStatus::SpawnFailed:
      break;
  }
  throw Error::container("worker thread could not be spawned");
}

// Does the full work of read_media and discards the pictures; image targets still hold the keys
// they were stored under.
ast::Document EpubReader::read(brenk_core::Bytes input, const brenk_core::ReaderOptions& options) const {
  return read_media(input, options).first;
}

}  // namespace brenk_readers::epub
