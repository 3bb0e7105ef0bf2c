// Lists: bullet, ordered, procedure, variable and glossary lists.
#include <limits>
#include <string>
#include <utility>

#include "readers/docbook/converter.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::docbook {

namespace {

// Strips Unicode white space from both ends. The second loop steps back over UTF-8 continuation
// bytes to the start of the last character, so a multi-byte space goes as a whole.
std::string_view trim_list_number(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = 1;
    // A decoded length of zero would remove nothing and loop for ever, hence the second test.
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, 0, &n)) || n == 0) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    std::size_t n = 1;
    if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(s, i, &n))) break;
    s.remove_suffix(s.size() - i);
  }
  return s;
}

// Reads an optional sign and ASCII digits: "+7" gives 7 and "-3" gives -3. A missing, empty,
// malformed or out-of-range value gives 1.
std::int64_t start_number(const Element& e) {
  auto v = e.attr("startingnumber");
  if (!v) return 1;
  std::string_view s = trim_list_number(*v);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 1;
  // Accumulated as a negative number so that the smallest value reads too.
  std::int64_t acc = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 1;
    int d = c - '0';
    // Tested before the multiplication, which could overflow. Division truncates toward zero, so
    // after 922337203685477580 a last digit 8 still passes and a 9 is refused.
    if (acc < (std::numeric_limits<std::int64_t>::min() + d) / 10) return 1;
    acc = acc * 10 - d;
  }
  if (!neg) {
    // The smallest value has no positive counterpart, so negating it would overflow.
    if (acc == std::numeric_limits<std::int64_t>::min()) return 1;
    return -acc;
  }
  return acc;
}

ast::ListNumberStyle number_style(const Element& e) {
  auto v = e.attr("numeration");
  if (!v) return ast::ListNumberStyle::Decimal;
  if (*v == "loweralpha") return ast::ListNumberStyle::LowerAlpha;
  if (*v == "upperalpha") return ast::ListNumberStyle::UpperAlpha;
  if (*v == "lowerroman") return ast::ListNumberStyle::LowerRoman;
  if (*v == "upperroman") return ast::ListNumberStyle::UpperRoman;
  return ast::ListNumberStyle::Decimal;
}

}  // namespace

// Each branch builds one list block from direct children of `e` and hands it to `titled` or `one`,
// which append the wrapped result to `out`. A name not tested for takes the glossary branch.
void Converter::list_block(const Element& e, std::string_view name, const ast::Attr& attr,
                           Context ctx, ast::Blocks& out) const {
  const Pairs& pairs = attr.attrs;
  auto items = [&](std::string_view item) {
    std::vector<ast::Blocks> result;
    auto spacing = e.attr("spacing");
    bool compact = spacing && *spacing == "compact";
    for (const Node& n : e.children) {
      const Element* c = n.element();
      if (!c || c->local() != item) continue;
      ast::Blocks b = blocks(c->children, ctx);
      // Applies to the item's own top-level paragraphs; those inside a nested list or quote keep
      // their kind.
      if (compact)
        for (ast::Block& x : b)
          if (auto* p = x.get_if<ast::Para>()) x = ast::Plain{std::move(p->content)};
      result.push_back(std::move(b));
    }
    return result;
  };
  auto append = [&](ast::Blocks bs) {
    for (ast::Block& b : bs) out.push_back(std::move(b));
  };
  // With a title, the title and the list are put in one outer Div first, so that `wrap_blocks`
  // gets a single block either way.
  auto titled = [&](ast::Block list) {
    ast::Blocks bs;
    if (const Element* title = e.child("title")) {
      ast::Blocks tb;
      tb.push_back(ast::Plain{inlines_trimmed(title->children, 0, false)});
      ast::Attr ta;
      ta.classes.push_back("title");
      ast::Blocks inner;
      inner.push_back(ast::Div{std::move(ta), std::move(tb)});
      inner.push_back(std::move(list));
      bs.push_back(ast::Div{ast::Attr{}, std::move(inner)});
    } else {
      bs.push_back(std::move(list));
    }
    append(wrap_blocks(pairs, std::move(bs)));
  };
  auto one = [&](ast::Block b) {
    ast::Blocks bs;
    bs.push_back(std::move(b));
    append(wrap_blocks(pairs, std::move(bs)));
  };

  if (name == "itemizedlist") {
    titled(ast::BulletList{items("listitem")});
  } else if (name == "calloutlist") {
    titled(ast::BulletList{items("callout")});
  } else if (name == "orderedlist") {
    ast::ListAttributes la{start_number(e), number_style(e), ast::ListNumberDelimiter::DefaultDelim};
    titled(ast::OrderedList{la, items("listitem")});
  } else if (name == "procedure" || name == "substeps" || name == "stepalternatives") {
    // The list takes default attributes: start number and numeration are read for `orderedlist`
    // alone.
    one(ast::OrderedList{ast::ListAttributes{}, items("step")});
  } else if (name == "variablelist") {
    ast::DefinitionList dl;
    for (const Node& n : e.children) {
      const Element* entry = n.element();
      if (!entry || entry->local() != "varlistentry") continue;
      ast::DefinitionItem item;
      ast::Inlines term;
      for (const Node& m : entry->children) {
        const Element* c = m.element();
        if (!c) continue;
        if (c->local() == "term") {
          ast::Inlines t = inlines_trimmed(c->children, 0, false);
          // The separator goes between two non-empty terms, so an empty one leaves no stray
          // semicolon: "a", "", "b" gives "a; b".
          if (!t.empty() && !term.empty()) term.push_back(ast::Str{"; "});
          for (ast::Inline& i : t) term.push_back(std::move(i));
        } else if (c->local() == "listitem") {
          item.definitions.push_back(blocks(c->children, ctx));
        }
      }
      // Joins the text on both sides of a separator with it, since `normalize` merges neighbouring
      // `Str`s.
      item.term = normalize(std::move(term));
      dl.items.push_back(std::move(item));
    }
    one(std::move(dl));
  } else {  // glosslist, glossdiv
    ast::DefinitionList dl;
    for (const Node& n : e.children) {
      const Element* entry = n.element();
      if (!entry || entry->local() != "glossentry") continue;
      ast::DefinitionItem item;
      // An entry without a term is kept, with an empty term.
      if (const Element* t = entry->child("glossterm")) item.term = inlines_trimmed(t->children, 0, false);
      for (const Node& m : entry->children)
        if (const Element* c = m.element(); c && c->local() == "glossdef")
          item.definitions.push_back(blocks(c->children, ctx));
      dl.items.push_back(std::move(item));
    }
    one(std::move(dl));
  }
}

}  // namespace brenk_readers::docbook
