// Hyperlinks, images and notes: the parts of a paragraph that point elsewhere.
#include <charconv>
#include <string>
#include <vector>

#include "core/media/media.hpp"
#include "readers/docx/converter.hpp"
#include "readers/docx/inline_builder.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::docx {

namespace {

std::optional<std::string_view> attr_either(const Element& e, std::string_view qualified, std::string_view local) {
  return e.attr_qualified(qualified, local);
}

// An entry name from a target relative to the folder `dir` (ending with "/" or empty),
// resolving "." and ".." segments; a leading "/" starts from the package root.
std::string resolve_opc(std::string_view target, std::string_view dir) {
  // The segments are views into target and dir, so nothing is copied until they are joined. With
  // dir "word/" and target "../media/./a.png" the list holds "word", is emptied by "..", then
  // takes "media" and "a.png", which gives "media/a.png".
  std::vector<std::string_view> segs;
  auto push_path = [&segs](std::string_view path) {
    while (!path.empty()) {
      auto slash = path.find('/');
      std::string_view seg = path.substr(0, slash);
      if (seg == "..") {
        // A ".." with nothing left to remove is ignored, so a name cannot climb above the package
        // root: "../../a.png" from "word/" gives "a.png".
        if (!segs.empty()) segs.pop_back();
      } else if (!seg.empty() && seg != ".") {
        segs.push_back(seg);
      }
      if (slash == std::string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  };
  if (target.empty() || target.front() != '/') push_path(dir);
  push_path(target);
  std::string out;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (i) out += '/';
    out += segs[i];
  }
  return out;
}

}  // namespace

// Shortens a target to a path below "word/": "./media/a.png" and "../word/media/a.png" both give
// "media/a.png". Only leading parts are cut; a leading "/" or a ".." further in stays, and
// push_image then falls back on resolve_opc.
std::string normalize_target(std::string_view t) {
  while (t.substr(0, 2) == "./") t.remove_prefix(2);
  while (t.substr(0, 3) == "../") t.remove_prefix(3);
  if (t.size() > 4 && t.substr(0, 5) == "word/") t.remove_prefix(5);
  return std::string(t);
}

// When the shared lookup knows no type, the type is built from the lowercased extension, so
// "a.XYZ" gives "image/xyz". A path without a dot gets the general binary type.
std::string mime_for(std::string_view path) {
  if (auto m = brenk_core::media::image_mime_for_extension(path)) return std::string(*m);
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  for (auto& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  return "image/" + ext;
}

// An inch has 914400 EMU, so 1371600 gives "1.5in". A whole number comes out of to_chars without a
// point, hence the ".0" added below: 914400 gives "1.0in".
std::string emu_to_inches(std::int64_t emu) {
  double inches = static_cast<double>(emu) / 914400.0;
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, inches, std::chars_format::fixed);
  std::string out(buf, res.ptr);
  if (out.find('.') == std::string::npos) out += ".0";
  out += "in";
  return out;
}

ast::Attr image_attr(const Element& el) {
  ast::Attr a;
  const Element* extent = el.descendant("extent");
  if (!extent) return a;
  for (std::string_view key : {"cx", "cy"}) {
    auto v = extent->attr(key);
    if (!v) continue;
    std::int64_t n = 0;
    auto res = std::from_chars(v->data(), v->data() + v->size(), n);
    // The number must fill the whole value and be positive. Otherwise this dimension is left out,
    // while the other one can still be kept.
    if (res.ec != std::errc{} || res.ptr != v->data() + v->size() || n <= 0) continue;
    a.attrs.emplace_back(key == "cx" ? "width" : "height", emu_to_inches(n));
  }
  return a;
}

// Splits plain text into words with one Space between neighbours. The Space is added just before a
// word that has one ahead of it, so white space at either end leaves nothing: " a  b " gives "a",
// Space, "b".
ast::Inlines tokenize_inlines(std::string_view text) {
  ast::Inlines out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out.push_back(ast::Space{});
    out.push_back(ast::Str{std::move(word)});
    // A moved-from string has unspecified content, so it is emptied before the next word is
    // gathered.
    word.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    char32_t c = brenk_base::utf8::decode_at(text, i, &len);
    if (brenk_base::utf8::is_white_space(c)) flush();
    else word.append(text.substr(i, len));
    i += len;
  }
  flush();
  return out;
}

// Measures a tree as one per element, the root included, plus the bytes of its text; attributes do
// not count. An element holding one child with the text "abc" measures 5. The explicit stack keeps
// deep nesting off the call stack.
std::uint64_t markup_size(const Element& root) {
  std::uint64_t size = 0;
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    ++size;
    for (const auto& n : e->children) {
      if (const Element* c = n.element()) stack.push_back(c);
      else if (const std::string_view* t = n.text_node()) size += t->size();
    }
  }
  return size;
}

void Converter::push_hyperlink(const Element& link, InlineBuilder& b, std::uint32_t depth) {
  // The link's content is gathered in a builder of its own, which borrows the spare lists; finish
  // hands them back emptied for the next link. A link met inside this one finds the spare lists
  // already taken and starts with empty ones.
  InlineBuilder inner(std::move(spare_link_inlines));
  walk_inlines(link, inner, depth);
  ast::Inlines content = std::move(inner).finish(&spare_link_inlines);
  if (content.empty()) return;
  std::string address;
  if (auto anchor = attr_of(link, "anchor")) {
    address = "#";
    address += *anchor;
  } else if (auto id = attr_either(link, "r:id", "id")) {
    // An id without a relationship leaves the address empty, but the link is still pushed so that
    // its text is not lost.
    if (auto it = rels.find(*id); it != rels.end()) address = it->second.target;
  }
  // The content was already nested with its own formats by the inner builder, so the link itself
  // carries none.
  b.push_node(RunFmt{}, ast::Link(ast::Attr{}, std::move(content), ast::Target{std::move(address), {}}));
}

void Converter::push_image(const Element& drawing, InlineBuilder& b) {
  std::optional<std::string_view> id;
  if (const Element* blip = drawing.descendant("blip")) {
    id = attr_either(*blip, "r:embed", "embed");
    if (!id) id = attr_either(*blip, "r:link", "link");
  }
  // The "imagedata" element is asked only when the blip gave no id. In both, the embedded picture
  // is preferred to the linked one.
  if (!id)
    if (const Element* data = drawing.descendant("imagedata")) {
      id = attr_either(*data, "r:id", "id");
      if (!id) id = attr_either(*data, "r:link", "link");
    }
  if (!id) return;
  auto rel = rels.find(*id);
  if (rel == rels.end()) return;
  ast::Inlines alt;
  if (const Element* pr = drawing.descendant("docPr"))
    if (auto descr = attr_of(*pr, "descr")) alt = tokenize_inlines(*descr);
  std::string address;
  if (rel->second.external) {
    address = rel->second.target;
  } else {
    const std::string& target = rel->second.target;
    address = normalize_target(target);
    // The shortened name is tried first. An absolute target such as "/word/media/a.png" would give
    // "word//word/media/a.png" here, so it is resolved below to "word/media/a.png" and its address
    // becomes "media/a.png".
    const auto* entry = parts->find("word/" + address);
    if (!entry) {
      // Resolve as the package does: from the root for "/...", else from the main part's folder.
      auto slash = main_name.rfind('/');
      std::string_view dir = slash == std::string::npos ? std::string_view{} : std::string_view(main_name).substr(0, slash + 1);
      std::string resolved_name = resolve_opc(target, dir);
      if (const auto* resolved = parts->find(resolved_name)) {
        // The media path is the entry's name without "word/": no "..", image and media agree.
        std::string_view path = resolved_name;
        if (path.substr(0, 5) == "word/") path.remove_prefix(5);
        address = std::string(path);
        entry = resolved;
      }
    }
    // One picture may be used many times, so its bytes are stored only at the first use of an
    // address. With no entry found, the image is still pushed with its address, but nothing is
    // stored.
    if (entry && !address.empty() && !media->contains(address))
      media->insert(address, mime_for(address), parts->bytes(*entry));
  }
  b.push_node(RunFmt{}, ast::Image(image_attr(drawing), std::move(alt), ast::Target{std::move(address), {}}));
}

std::optional<ast::Inline> Converter::convert_note(const Element& ref, bool endnote) {
  // A note's body may refer to notes again, even to itself. This limit ends such a cycle by
  // yielding no note.
  if (note_depth >= kMaxNoteDepth) return std::nullopt;
  auto id = attr_of(ref, "id");
  if (!id) return std::nullopt;
  auto& notes = endnote ? endnotes : footnotes;
  auto it = notes.find(std::string(*id));
  if (it == notes.end()) return std::nullopt;
  // A footnote and an endnote may share an id, so the prefix keeps their sizes apart in the one
  // map: "f2" and "e2". The size is measured once per note, not once per reference.
  std::string key = endnote ? "e" : "f";
  key += *id;
  auto size = note_sizes.find(key);
  if (size == note_sizes.end()) size = note_sizes.emplace(key, markup_size(*it->second)).first;
  // Each reference converts the note again: together they may cost only so much.
  if (!note_allowance.take(size->second)) return std::nullopt;
  ++note_depth;
  // The flag is off while the note's blocks are converted and then put back, so the paragraph
  // around the reference goes on as before.
  bool saved = front_matter;
  front_matter = false;
  ast::Blocks blocks = convert_blocks(*it->second);
  front_matter = saved;
  --note_depth;
  return ast::Inline(ast::Note{std::move(blocks)});
}

}  // namespace brenk_readers::docx
