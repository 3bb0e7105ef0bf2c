// Inlines: text and spaces, spans, links, notes, anchors, frames, pictures and formulas.
#include <string>
#include <utility>

#include "core/media/media.hpp"
#include "readers/mathml/mathml.hpp"
#include "readers/odt/converter.hpp"

namespace brenk_readers::odt {

namespace {

std::string_view name_attr(const Element& e, std::string_view local) {
  auto v = e.attr(local);
  return v ? *v : std::string_view{};
}

const Element* first_child(const Element& e, std::string_view local) {
  for (const auto& n : e.children)
    if (const Element* c = n.element(); c && xml::local_name(c->name) == local) return c;
  return nullptr;
}

const Element* first_descendant(const Element& e, std::string_view local) { return e.descendant(local); }

}  // namespace

bool Converter::convert_children(const Element& element, ast::Inlines& out) {
  bool joined = false;
  for (const auto& n : element.children) {
    const std::size_t before = out.size();
    if (const std::string_view* t = n.text_node()) push_text(out, *t);
    else if (const Element* e = n.element()) joined = convert_inline_element(*e, out) || joined;
    // A text's words are parted by its spaces, and an element says whether texts meet inside
    // what it added: otherwise they meet only where the child's inlines meet the ones before.
    if (!joined && before > 0 && out.size() > before && out[before].is<ast::Str>() && out[before - 1].is<ast::Str>())
      joined = true;
  }
  return joined;
}

std::uint64_t Converter::space_count(const Element& s) {
  std::uint64_t n = 1;
  if (auto c = s.attr("c")) {
    if (auto v = parse_u32(*c)) n = std::min<std::uint64_t>(*v, kMaxSpaceCount);
  }
  // One allowance per document for the spaces of counts; once spent, one space each.
  if (n > 1 && !space_allowance.take(n)) n = 1;
  return n;
}

namespace {

// The content elements whose plain text write_plain gives as converting them would: the spaces
// and breaks, and the marks that give no text and record nothing.
enum class PlainKind : std::uint8_t { None, Spaces, Tab, Break, Mark, Span };

PlainKind plain_kind(std::string_view local) {
  if (xml::same_name(local, "s")) return PlainKind::Spaces;
  if (xml::same_name(local, "span")) return PlainKind::Span;
  if (xml::same_name(local, "tab")) return PlainKind::Tab;
  if (xml::same_name(local, "line-break")) return PlainKind::Break;
  if (xml::same_name(local, "soft-page-break") || xml::same_name(local, "bookmark-end") || xml::same_name(local, "reference-mark") ||
      xml::same_name(local, "reference-mark-end") || xml::same_name(local, "annotation") || xml::same_name(local, "annotation-start") ||
      xml::same_name(local, "annotation-end"))
    return PlainKind::Mark;
  return PlainKind::None;
}

// Whether the content of `e` is text, spaces, breaks, marks and spans of those, with every span
// inside the nesting limit when entered at `depth`.
bool plain_content(const Element& e, std::uint32_t depth) {
  for (const auto& n : e.children) {
    const Element* c = n.element();
    if (!c) continue;
    switch (plain_kind(xml::local_name(c->name))) {
      case PlainKind::None:
        return false;
      case PlainKind::Span:
        if (depth >= kMaxDepth || !plain_content(*c, depth + 1)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool Converter::plain_only(const Element& element) const { return plain_content(element, depth); }

void Converter::write_plain(const Element& element, std::string& out) {
  for (const auto& n : element.children) {
    if (const std::string_view* t = n.text_node()) {
      append_plain(out, *t);
      continue;
    }
    const Element& c = *n.element();
    switch (plain_kind(xml::local_name(c.name))) {
      case PlainKind::Spaces:
        out.append(space_count(c), ' ');
        break;
      case PlainKind::Tab:
        out += ' ';
        break;
      case PlainKind::Break:
        out += '\n';
        break;
      case PlainKind::Span:
        write_plain(c, out);  // as deep as plain_only allowed
        break;
      default:
        break;
    }
  }
}

ast::Inlines Converter::convert_inlines(const Element& element) {
  // Room for what the children most likely make (a text's words and spaces, one inline for each
  // element), so that a paragraph's list is not moved over as it grows.
  std::size_t expected = 0;
  for (const auto& n : element.children) {
    if (const std::string_view* t = n.text_node()) expected += text_inline_count(*t);
    else ++expected;
  }
  ast::Inlines out;
  out.reserve(expected);
  if (convert_children(element, out)) coalesce_text(out);
  return out;
}

// The elements that stand for spaces, breaks or anchors, or are marks that give nothing: whether
// `e` was one (what it stands for is then added).
bool Converter::convert_mark(const Element& e, std::string_view local, ast::Inlines& out) {
  if (xml::same_name(local, "s")) {
    for (std::uint64_t i = 0, n = space_count(e); i < n; ++i) out.push_back(ast::Space{});
    return true;
  }
  if (xml::same_name(local, "tab")) {
    out.push_back(ast::Space{});
    return true;
  }
  if (xml::same_name(local, "line-break")) {
    out.push_back(ast::LineBreak{});
    return true;
  }
  if (xml::same_name(local, "soft-page-break") || xml::same_name(local, "bookmark-end") || xml::same_name(local, "reference-mark") ||
      xml::same_name(local, "reference-mark-end") || xml::same_name(local, "annotation") || xml::same_name(local, "annotation-start") ||
      xml::same_name(local, "annotation-end"))
    return true;
  if (xml::same_name(local, "bookmark") || xml::same_name(local, "bookmark-start")) {
    std::string_view name = name_attr(e, "name");
    if (const std::string* slug = heading_slug(); slug && *slug == name) out.push_back(empty_span("anchor"));
    else out.push_back(empty_span(intern_anchor(bookmarks, ids, name, "anchor")));
    return true;
  }
  if (xml::same_name(local, "reference-mark-start")) {
    std::string_view name = name_attr(e, "name");
    out.push_back(empty_span(intern_anchor(reference_marks, ids, name, name)));
    return true;
  }
  return false;
}

bool Converter::convert_inline_element(const Element& e, ast::Inlines& out) {
  auto local = xml::local_name(e.name);
  // Spans and links are most of the elements in a paragraph: they skip the names of the marks.
  const bool span = xml::same_name(local, "span");
  const bool link = !span && xml::same_name(local, "a");
  if (!span && !link && convert_mark(e, local, out)) return false;

  // Everything below nests: past the depth limit its text is kept as plain text.
  DepthGuard guard(depth);
  if (!guard.ok()) {
    if (local != "note" && local != "frame") push_text(out, e.text());
    return false;
  }
  if (link) {
    std::string url(name_attr(e, "href"));
    std::string title(name_attr(e, "title"));
    out.push_back(ast::Link(ast::Attr{}, convert_inlines(e), ast::Target{std::move(url), std::move(title)}));
  } else if (xml::same_name(local, "bookmark-ref")) {
    std::string url = "#" + intern_anchor(bookmarks, ids, name_attr(e, "ref-name"), "anchor");
    out.push_back(ast::Link(ast::Attr{}, convert_inlines(e), ast::Target{std::move(url), {}}));
  } else if (xml::same_name(local, "reference-ref")) {
    std::string_view name = name_attr(e, "ref-name");
    std::string url = "#" + intern_anchor(reference_marks, ids, name, name);
    out.push_back(ast::Link(ast::Attr{}, convert_inlines(e), ast::Target{std::move(url), {}}));
  } else if (span) {
    TextProps props;
    if (auto sn = e.attr("style-name"))
      if (const TextProps* found = text_props(*sn)) props = *found;
    if (props.code && plain_only(e)) {
      std::string text;
      write_plain(e, text);
      out.push_back(ast::Code(ast::Attr{}, std::move(text)));
      return false;
    }
    if (!props.code && !props.strikeout && !props.bold && !props.italic && props.position == TextPosition::Normal)
      return convert_children(e, out);  // no wrapper: its inlines go straight where they end up
    ast::Inlines inner = convert_inlines(e);
    if (props.code) {
      out.push_back(ast::Code(ast::Attr{}, inlines_to_plain(inner)));
      return false;
    }
    push_wrapped(out, props, std::move(inner));
  } else if (xml::same_name(local, "note")) {
    ast::Note note;
    if (const Element* body = first_child(e, "note-body")) note.content = convert_blocks(*body, 1, std::nullopt, false);
    out.push_back(std::move(note));
  } else if (xml::same_name(local, "frame")) {
    convert_frame(e, out);
  } else {
    return convert_children(e, out);
  }
  return false;
}

const std::optional<std::string>& Converter::formula_tex(const Element& object) {
  static const std::optional<std::string> none;
  if (const Element* math = first_descendant(object, "math")) {
    // An inline formula is translated where it stands; it is part of content.xml itself.
    auto [it, fresh] = formula_cache.insert_or_assign("\x01inline", mathml::to_tex(*math));
    (void)fresh;
    return it->second;
  }
  auto href = object.attr("href");
  if (!href) return none;
  std::string path = formula_part_path(*href);
  if (auto it = formula_cache.find(path); it != formula_cache.end()) return it->second;
  std::optional<std::string> tex;
  if (auto root = parse_part(path)) {
    const Element* math = xml::local_name(root->name) == "math" ? &*root : first_descendant(*root, "math");
    if (math) tex = mathml::to_tex(*math);
  }
  return formula_cache.emplace(std::move(path), std::move(tex)).first->second;
}

void Converter::convert_frame(const Element& frame, ast::Inlines& out) {
  if (const Element* object = first_child(frame, "object")) {
    const auto& tex = formula_tex(*object);
    // Every copy of a formula's TeX is charged to the document's allowance; past it the frame
    // goes on to its replacement picture.
    if (tex && math_allowance.take(tex->size())) {
      out.push_back(ast::Math(ast::MathType::DisplayMath, *tex));
      return;
    }
  }
  if (first_child(frame, "image")) {
    std::string title;
    if (const Element* t = first_child(frame, "title")) title = ast::slug(t->text());
    if (auto img = image_from_frame(frame, {}, std::move(title))) out.push_back(std::move(*img));
    return;
  }
  if (const Element* tb = first_child(frame, "text-box")) {
    if (auto found = figure_image(*tb)) {
      if (auto img = image_from_frame(*found->first, std::move(found->second), "fig:")) out.push_back(std::move(*img));
    }
  }
}

std::optional<ast::Inline> Converter::image_from_frame(const Element& frame, ast::Inlines description,
                                                       std::string title) {
  const Element* image = first_child(frame, "image");
  if (!image) return std::nullopt;
  std::string path(name_attr(*image, "href"));
  if (!path.empty() && !media->contains(path)) {
    if (const auto* entry = parts->find(path)) {
      std::optional<std::string> mime;
      if (auto m = brenk_core::media::image_mime_for_extension(path)) mime = std::string(*m);
      media->insert(path, std::move(mime), parts->bytes(*entry));
    }
  }
  ast::Attr attr;
  if (auto w = frame.attr("width")) attr.attrs.emplace_back("width", std::string(*w));
  if (auto h = frame.attr("height")) attr.attrs.emplace_back("height", std::string(*h));
  return ast::Image(std::move(attr), std::move(description), ast::Target{std::move(path), std::move(title)});
}

std::optional<std::pair<const Element*, ast::Inlines>> Converter::figure_image(const Element& text_box) {
  for (const auto& pn : text_box.children) {
    const Element* p = pn.element();
    if (!p || xml::local_name(p->name) != "p") continue;
    for (std::size_t i = 0; i < p->children.size(); ++i) {
      const Element* f = p->children[i].element();
      if (!f || xml::local_name(f->name) != "frame" || !first_child(*f, "image")) continue;
      ast::Inlines caption;
      for (std::size_t j = i + 1; j < p->children.size(); ++j) {
        if (const std::string_view* t = p->children[j].text_node()) push_text(caption, *t);
        else if (const Element* e = p->children[j].element()) convert_inline_element(*e, caption);
      }
      coalesce_text(caption);
      return std::make_pair(f, std::move(caption));
    }
  }
  return std::nullopt;
}

}  // namespace brenk_readers::odt
