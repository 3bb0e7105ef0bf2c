// Anchors (links, named anchors, note references) and inline code.
#include <utility>

#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"
#include "readers/note_copies.hpp"

namespace brenk_readers::html::convert {

namespace {

using brenk_core::extensions::Extension;

// The note id a reference points at: an `a` with the role "doc-noteref" and an href "#id".
std::optional<std::string> noteref_target(const Element& e) {
  // For "#n1" this gives "n1"; a bare "#" gives an empty id, which still counts as a reference.
  if (!e.is("a") || !has_role(e, "doc-noteref")) return std::nullopt;
  const auto* href = tree::find_attr(e, "href");
  if (!href || href->empty() || (*href)[0] != '#') return std::nullopt;
  return tree::own(std::string_view(*href).substr(1));
}

}  // namespace

void Converter::anchor(ast::Inlines& out, const Element& e) {
  auto id = noteref_target(e);
  // With keep_unindexed_noterefs_ set, a reference to an unknown note goes on as an ordinary link;
  // otherwise it becomes a Note with no blocks.
  if (id && keep_unindexed_noterefs_ && notes_.find(*id) == notes_.end()) id.reset();
  if (id) {
    // Each reference holds its own copy: past the allowance it stays an ordinary link.
    static const ast::Blocks kNoBlocks;
    auto it = notes_.find(*id);
    const ast::Blocks& blocks = it == notes_.end() ? kNoBlocks : it->second;
    if (note_copies::charge_copy(note_copies_, blocks)) {
      out.push_back(ast::Note{blocks});
      return;
    }
  }
  ast::Inlines content = build_inlines(e.children);
  // One break at each end moves outside the link. The leading one is erased before the back is
  // looked at, so content that is a single Space is moved once, not twice.
  if (!content.empty() && helpers::is_break(content.front())) {
    out.push_back(std::move(content.front()));
    content.erase(content.begin());
  }
  std::optional<ast::Inline> trail;
  if (!content.empty() && helpers::is_break(content.back())) {
    trail = std::move(content.back());
    content.pop_back();
  }
  out.push_back(anchor_link(e, std::move(content)));
  if (trail) out.push_back(std::move(*trail));
}

ast::Inline Converter::anchor_link(const Element& e, ast::Inlines content) {
  // An id wins over name; name only fills an empty id and is never kept as an attribute.
  ast::Attr attr = helpers::extract_attr(e, {"href", "title", "name"});
  if (attr.id.empty())
    if (const auto* name = tree::find_attr(e, "name")) attr.id = *name;
  // An href makes a link even when it is empty. Without one the anchor becomes a Span, and its
  // title is dropped.
  if (const auto* href = tree::find_attr(e, "href")) {
    const auto* title = tree::find_attr(e, "title");
    ast::Link link{std::move(attr), std::move(content),
                   ast::Target{helpers::escape_uri(*href), title ? tree::own(*title) : std::string()}};
    made_target(link.target().url);
    return link;
  }
  return ast::Span{std::move(attr), std::move(content)};
}

void Converter::code_inline(ast::Inlines& out, const Element& e, std::string_view cls) {
  ast::Attr attr = helpers::extract_attr(e);
  // The given class replaces all classes of the element; its id and other attributes stay.
  if (!cls.empty()) attr.classes = {std::string(cls)};
  // Plain collapsing is enough only if none of these extensions is on and no child is an element;
  // otherwise the content is built as inlines and turned into code by codify.
  bool simple = !has(Extension::smart) && !has(Extension::tex_math_dollars) &&
                !has(Extension::tex_math_single_backslash) && !has(Extension::tex_math_double_backslash);
  for (const Node& c : e.children) simple = simple && !c.element();
  if (simple) {
    // Mostly one text: read where it lies, not gathered into a string first.
    if (e.children.size() == 1)
      if (const tree::TextNode* t = e.children.front().text()) {
        out.push_back(ast::Code{std::move(attr), helpers::collapse_ws(t->text)});
        return;
      }
    std::string text;
    tree::gather_text(e.children, text);
    out.push_back(ast::Code{std::move(attr), helpers::collapse_ws(text)});
    return;
  }
  // Restored rather than cleared: after a code element nested in another, the rest of the outer
  // one is still read as code.
  bool saved = in_code_;
  in_code_ = true;
  ast::Inlines list = build_inlines(e.children);
  in_code_ = saved;
  codify(out, std::move(list), attr);
}

}  // namespace brenk_readers::html::convert
