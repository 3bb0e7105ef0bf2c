// Document metadata from the head: the title and named `meta` elements.
#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"

namespace brenk_readers::html::convert {

// Only direct children of the head are read. Assigning through the key means the last entry wins:
// a second title replaces the first, and a `meta` named "title" shares its key with the title
// element.
ast::MetaMap extract_meta(const Element& head) {
  ast::MetaMap meta;
  for (const Node& n : head.children) {
    const Element* e = n.element();
    if (!e) continue;
    if (e->is("title")) {
      ast::Inlines in;
      for (const Node& c : e->children)
        if (const tree::TextNode* t = c.text()) helpers::push_text(in, t->text);
      meta["title"] = helpers::trim_inlines(std::move(in));
    } else if (e->is("meta")) {
      const auto* name = tree::find_attr(*e, "name");
      const auto* content = tree::find_attr(*e, "content");
      // A `meta` with empty content still gets an entry; one without a usable name does not.
      if (!name || !content || name->empty()) continue;
      ast::Inlines in;
      helpers::push_text(in, *content);
      meta[tree::own(*name)] = std::move(in);
    }
  }
  return meta;
}

}  // namespace brenk_readers::html::convert
