// The reader entry: the package, the worker thread and the parts found through relationships.
#include <algorithm>
#include <string>
#include <utility>

#include "core/container/zip.hpp"
#include "base/error.hpp"
#include "base/stack/deep_stack.hpp"
#include "base/stack/segment.hpp"
#include "base/unicode/utf8.hpp"
#include "readers/docx/converter.hpp"
#include "readers/docx/docx.hpp"

namespace brenk_readers::docx {

namespace {

using brenk_base::Error;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The relationships entry of a part: "<dir>/_rels/<name>.rels".
std::string rels_entry_of(std::string_view part) {
  // Traced for "word/document.xml": the slash stays with the directory, so "word/" and
  // "document.xml" give "word/_rels/document.xml.rels". A name without a slash has an empty
  // directory, so "a.xml" gives "_rels/a.xml.rels".
  auto slash = part.rfind('/');
  std::string_view dir = slash == std::string_view::npos ? std::string_view{} : part.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  std::string out(dir);
  out += "_rels/";
  out += name;
  out += ".rels";
  return out;
}

// Filled by position in read_media: a change to the order of these fields must be made there too,
// as two swapped bools still compile.
struct Switches {
  bool gfm_ids, ascii_ids, custom_styles, keep_empty_paras;
};

using Result = std::pair<ast::MetaMap, ast::Blocks>;

// Each call starts from a fresh allowance and Converter, so no state passes from one conversion to
// the next except through `media`, which the caller owns. The allowance is declared before the
// converter that points to it and so outlives it.
Result convert_once(const brenk_core::container::zip::Archive& parts,
                    brenk_core::media::MediaBag& media, std::uint64_t archive_size, Switches sw) {
  brenk_core::container::ParseAllowance allowance(archive_size);
  Converter c;
  c.parts = &parts;
  c.media = &media;
  c.allowance = &allowance;
  c.gfm_ids = sw.gfm_ids;
  c.ascii_ids = sw.ascii_ids;
  c.custom_styles = sw.custom_styles;
  c.keep_empty_paras = sw.keep_empty_paras;
  return c.run();
}

}  // namespace

// Turns a relationship target into an entry name. With base "word/", "media/a.png" becomes
// "word/media/a.png", "../customXml/item1.xml" becomes "customXml/item1.xml" and
// "/word/styles.xml" becomes "word/styles.xml".
std::string normalize_part(std::string_view target, std::string_view base) {
  while (target.substr(0, 2) == "./") target.remove_prefix(2);
  // The base is dropped with the leading "../": one step up from "word/" is already the package
  // root, and further steps have nowhere to go.
  if (target.substr(0, 3) == "../") {
    while (target.substr(0, 3) == "../") target.remove_prefix(3);
    return std::string(target);
  }
  // An absolute target names the entry from the package root.
  if (!target.empty() && target.front() == '/') {
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    return std::string(target);
  }
  // A target that already starts at "word/" would get the directory twice, and one with a scheme
  // before ":/" names no place under the base.
  if (base.empty() || target.substr(0, 5) == "word/" || target.find(":/") != std::string_view::npos)
    return std::string(target);
  std::string out(base);
  out += target;
  return out;
}

// The map holds pointers into `root`, so the tree must stay alive and unchanged as long as the map
// is used.
void index_notes(const Element& root, std::string_view element_name, std::map<std::string, const Element*>& map) {
  for (const auto& n : root.children) {
    const Element* e = n.element();
    if (!e || xml::local_name(e->name) != element_name) continue;
    // Separators are the rules drawn between text and notes, not notes themselves. An element
    // without a type is an ordinary note and is kept.
    if (auto t = attr_of(*e, "type"); t && (*t == "separator" || *t == "continuationSeparator" || *t == "continuationNotice"))
      continue;
    auto id = attr_of(*e, "id");
    if (!id) continue;
    // When two notes share an id, the later one wins.
    map.insert_or_assign(std::string(*id), e);
  }
}

std::optional<xml::OwnedText> Converter::part_text(const std::string& name) {
  const auto* entry = parts->find(name);
  if (!entry) return std::nullopt;
  // The charge comes before the text is produced, and is made again on each call: a part read
  // twice counts twice.
  if (allowance) allowance->charge(entry->size);
  return parts->utf8_text(*entry);
}

// A missing part gives an empty tree, which callers test like a null pointer; the parser takes
// over the text.
xml::Tree Converter::parse_part(const std::string& name) {
  std::optional<xml::OwnedText> text = part_text(name);
  if (!text) return {};
  return xml::parse(std::move(*text), kXmlDepth);
}

// `rels` is a hash map with no fixed order, so the sort makes the choice of a part repeatable. Ids
// compare as text: "rId10" comes before "rId2". The result points into `rels`.
std::vector<const Rel*> Converter::rels_in_id_order(const std::function<bool(const Rel&)>& fits) const {
  std::vector<std::pair<std::string_view, const Rel*>> found;
  for (const auto& [id, rel] : rels)
    if (!rel.external && fits(rel)) found.emplace_back(id, &rel);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Rel*> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

// `kind` may stand anywhere in the target. A candidate that is missing or yields no tree is passed
// over, and the default name is tried last. `found_name` is written only on success.
xml::Tree Converter::typed_part(std::string_view kind, const std::string& default_name, std::string* found_name) {
  for (const Rel* rel : rels_in_id_order([kind](const Rel& r) { return r.target.find(kind) != std::string::npos; })) {
    std::string name = normalize_part(rel->target, "word/");
    if (auto root = parse_part(name)) {
      if (found_name) *found_name = std::move(name);
      return root;
    }
  }
  auto root = parse_part(default_name);
  if (root && found_name) *found_name = default_name;
  return root;
}

void Converter::read_typed_part(std::string_view kind, const std::string& default_name,
                                const std::function<bool(xml::OwnedText)>& read) {
  // When `read` returns false the next candidate gets its turn, so `read` may run several times;
  // after the default part its answer no longer matters.
  for (const Rel* rel : rels_in_id_order([kind](const Rel& r) { return r.target.find(kind) != std::string::npos; }))
    if (std::optional<xml::OwnedText> text = part_text(normalize_part(rel->target, "word/")); text && read(std::move(*text)))
      return;
  if (std::optional<xml::OwnedText> text = part_text(default_name)) read(std::move(*text));
}

Result Converter::run() {
  // The main part: through "_rels/.rels", else the fixed name. It is parsed last, as its body's
  // blocks are converted; here its text only has to hold an element.
  std::optional<xml::OwnedText> document;
  std::uint64_t markup = 0;  // bytes of the main, footnotes and endnotes parts
  if (xml::Tree pkg = parse_part("_rels/.rels")) {
    for (const auto& n : pkg->children) {
      const Element* e = n.element();
      if (!e || !named(e->name, "Relationship")) continue;
      auto type = attr_of(*e, "Type");
      auto target = attr_of(*e, "Target");
      // Only the end of the type is compared, since the transitional and strict forms of the
      // format put different prefixes before it.
      if (!type || !target || !ends_with(*type, "officeDocument")) continue;
      std::string name = normalize_part(*target, "");
      if (auto text = part_text(name); text && xml::has_element(text->view())) {
        document = std::move(text);
        main_name = std::move(name);
      }
      // The first main-part relationship decides: if its part is missing or holds no element,
      // later ones are not tried and the fixed name below is used.
      break;
    }
  }
  if (!document) {
    main_name = "word/document.xml";
    document = part_text(main_name);
  }
  // Another package (an ODT, an EPUB, any ZIP) is not an empty document.
  if (!document) throw brenk_base::Error::container("not a DOCX package: no " + main_name);
  if (!xml::has_element(document->view())) throw brenk_base::Error::container(main_name + " is not well-formed XML");

  // Relationships: the main part's own, else the fixed entry.
  std::string rels_name = rels_entry_of(main_name);
  if (!parts->contains(rels_name)) rels_name = "word/_rels/document.xml.rels";
  // Every element of the part is asked for its attributes: they are read with the tag.
  xml::Options rels_options{kXmlDepth};
  rels_options.attributes = xml::Attributes::WithTag;
  std::optional<xml::OwnedText> rels_text = part_text(rels_name);
  if (xml::Tree root = rels_text ? xml::parse(std::move(*rels_text), rels_options) : xml::Tree()) {
    rels.reserve(root->children.size());
    for (const auto& n : root->children) {
      const Element* e = n.element();
      if (!e || !named(e->name, "Relationship")) continue;
      auto id = attr_of(*e, "Id");
      auto target = attr_of(*e, "Target");
      if (!id || !target) continue;
      auto mode = attr_of(*e, "TargetMode");
      // A repeated id keeps its last target. External targets stay in the map with their flag, but
      // rels_in_id_order passes them over when parts are looked for.
      rels.insert_or_assign(std::string(*id), Rel{std::string(*target), mode && *mode == "External"});
    }
  }

  xml::Tree styles_root;
  // The target must end in "styles.xml"; a search for "styles" anywhere would also take
  // "stylesWithEffects.xml".
  for (const Rel* rel : rels_in_id_order([](const Rel& r) { return r.target.size() >= 10 && ends_with(r.target, "styles.xml"); }))
    if ((styles_root = parse_part(normalize_part(rel->target, "word/")))) break;
  if (!styles_root) styles_root = parse_part("word/styles.xml");
  if (styles_root) read_styles(*styles_root);
  // The definitions hold their own strings, so the tree can be freed before the notes and the body
  // take memory.
  styles_root = xml::Tree();

  read_typed_part("numbering", "word/numbering.xml", [this](xml::OwnedText text) { return read_numbering(std::move(text)); });
  std::string footnotes_name, endnotes_name;
  // The notes' trees stay: a note is converted where it is referenced.
  if ((footnotes_tree = typed_part("footnotes", "word/footnotes.xml", &footnotes_name)))
    index_notes(*footnotes_tree, "footnote", footnotes);
  if ((endnotes_tree = typed_part("endnotes", "word/endnotes.xml", &endnotes_name)))
    index_notes(*endnotes_tree, "endnote", endnotes);

  for (const std::string* name : {&main_name, &footnotes_name, &endnotes_name})
    if (const auto* entry = parts->find(*name)) markup += entry->size;
  // With a factor of 16 and a floor of 8388608, 100000 bytes of markup give the floor and 1000000
  // bytes give 16000000; the two meet at 524288 bytes. This must be set before the body is
  // converted, because the allowance starts at 0.
  note_allowance = brenk_base::Allowance(std::max(kMinNoteAllowance, markup * kNoteAllowanceFactor),
                                         brenk_base::Allowance::Short::Keep);

  ast::Blocks blocks;
  // Comes after all the lookups above are filled, and before the metadata below, which is built
  // from the authors and abstract paragraphs collected on the way.
  convert_body(std::move(*document), blocks);

  // One author is stored as plain inlines, several as a list; with none, the key is left alone.
  if (authors.size() == 1) {
    meta.insert_or_assign("author", ast::MetaValue(std::move(authors.front())));
  } else if (authors.size() > 1) {
    ast::MetaList list;
    for (auto& a : authors) list.push_back(ast::MetaValue(std::move(a)));
    meta.insert_or_assign("author", ast::MetaValue(std::move(list)));
  }
  // A single abstract paragraph stays inlines, while several become blocks so that the breaks
  // between them survive.
  if (abstract_paras.size() == 1) {
    meta.insert_or_assign("abstract", ast::MetaValue(std::move(abstract_paras.front())));
  } else if (abstract_paras.size() > 1) {
    ast::Blocks paras;
    for (auto& a : abstract_paras) paras.push_back(ast::Para{std::move(a)});
    meta.insert_or_assign("abstract", ast::MetaValue(std::move(paras)));
  }
  return {std::move(meta), std::move(blocks)};
}

brenk_core::DocumentWithMedia DocxReader::read_media(brenk_core::Bytes input,
                                                     const brenk_core::ReaderOptions& options) const {
  using brenk_core::Extension;
  const brenk_core::container::zip::Archive parts(input);
  brenk_core::media::MediaBag media;
  const auto& ext = options.extensions;
  Switches sw{ext.has(Extension::gfm_auto_identifiers), ext.has(Extension::ascii_identifiers),
              ext.has(Extension::styles), ext.has(Extension::empty_paragraphs)};
  // Captures by reference: the archive, media bag and switches must outlive the job, on whichever
  // stack it runs.
  auto job = [&] { return convert_once(parts, media, input.size(), sw); };
  auto outcome = brenk_base::stack::on_deep_stack(job);
  Result result;
  switch (outcome.status) {
    case brenk_base::stack::DeepStackStatus::Done:
      result = outcome.take();
      break;
    // Not run a second time: the first attempt may already have put entries into `media`.
    case brenk_base::stack::DeepStackStatus::WorkerFailed:
      throw Error::container("worker thread failed");
    // No worker started, so the job has not run yet and can still be run here through with_stack.
    case brenk_base::stack::DeepStackStatus::SpawnFailed:
      result = brenk_base::stack::with_stack(brenk_base::stack::kWorkerStack, brenk_base::stack::kWorkerStack, job);
      break;
  }
  brenk_ast::ast::Document doc;
  doc.meta = std::move(result.first);
  doc.blocks = std::move(result.second);
  return {std::move(doc), std::move(media)};
}

// Does the full conversion, media included, and then drops the media bag.
brenk_ast::ast::Document DocxReader::read(brenk_core::Bytes input, const brenk_core::ReaderOptions& options) const {
  return read_media(input, options).first;
}

}  // namespace brenk_readers::docx
