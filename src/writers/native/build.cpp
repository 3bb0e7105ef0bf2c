// The native writer's builder: every piece of the tree to its layout Doc, in the token order
// of the native form.
#include <string>

#include "writers/native/doc.hpp"
#include "ast/codec/names.hpp"
#include "base/stack/segment.hpp"

namespace brenk_writers::native {

namespace ast = brenk_ast::ast;
namespace codec = brenk_ast::codec;

using namespace brenk_ast::ast;

namespace {

// Turns the document tree into layout Docs for the native form. block_doc and standalone_doc are
// the ways in; they lead to the build functions, which pick a case by node type and put its
// arguments together with the small builders. blocks, inlines and meta_pairs call back into the
// build functions, which is why those are declared first. Arguments are told apart by position
// alone, so their order in each call is part of the format. Parentheses are added by whoever
// places a Doc as an argument, not by its builder.
Doc build_block(const Block& b);
Doc build_inline(const Inline& i);
Doc build_meta(const MetaValue& m);

Doc name(std::string_view n) { return Doc::text(std::string(n)); }
// Text from the document goes through literal to become a string literal; name above is for fixed
// words, which are written bare.
Doc text_atom(std::string_view t) { return Doc::text(literal(t)); }

// Moves its arguments into the vector. A braced initializer list would copy each Doc, as its
// elements are const.
template <class... Docs>
std::vector<Doc> docs(Docs&&... ds) {
  std::vector<Doc> v;
  v.reserve(sizeof...(ds));
  (v.push_back(std::forward<Docs>(ds)), ...);
  return v;
}

// `head "text"`, with the text as a string literal.
Doc cons_literal(std::string_view head, std::string_view text) {
  std::string flat;
  // Room for the blank and the two quotes; escapes in the text can make the string grow further.
  flat.reserve(head.size() + text.size() + 3);
  flat.append(head).push_back(' ');
  append_literal(text, flat);
  // The second argument tells where the head ends: for `Str "a"` it is 3.
  return Doc::pair(std::move(flat), head.size());
}

// `head word`, the word written as it is.
Doc cons_word(std::string_view head, std::string_view word) {
  std::string flat;
  flat.reserve(head.size() + word.size() + 1);
  flat.append(head).push_back(' ');
  flat.append(word);
  return Doc::pair(std::move(flat), head.size());
}

Doc cons(std::string_view head, std::vector<Doc> args) {
  return Doc::cons(std::string(head), std::move(args));
}

Doc field(std::string_view field_name, Doc value) {
  // The equals sign belongs to the head, so the value is laid out as its one argument, as in
  // `citationId = "x"`, and needs no parentheses.
  std::string head(field_name);
  head.append(" =");
  return Doc::cons(std::move(head), docs(std::move(value)));
}

// Bracketed-negative rule: a negative value stands in parentheses.
Doc integer(std::int64_t n) {
  std::string s = std::to_string(n);
  // For arguments of a constructor, where a bare minus would read as a subtraction: -1 gives
  // "(-1)".
  if (n < 0) s = "(" + s + ")";
  return Doc::text(std::move(s));
}

// For tuple parts and record fields, which are set off by commas, so a negative number stands
// there without parentheses.
Doc plain_integer(std::int64_t n) { return Doc::text(std::to_string(n)); }

// Every descent to the blocks or inlines of a node passes through one of these two: the stack
// left is checked once a list, not once a node.
Doc blocks(const Blocks& bs) {
  return brenk_base::stack::grow([&] {
    std::vector<Doc> items;
    items.reserve(bs.size());
    for (const Block& b : bs) items.push_back(build_block(b));
    return Doc::list(std::move(items));
  });
}

// Words and blanks, most of the inlines, are written into the list's one string; the other
// inlines get a Doc each.
Doc inlines(const Inlines& is) {
  return brenk_base::stack::grow([&] {
    // Items refer to this string by offset and length, never by pointer, because it may move as it
    // grows. `Str "a"`, Space and `Str "b"` are appended with nothing between them: they begin at
    // 0, 7 and 12 and are 7, 5 and 7 long.
    std::string flat;
    std::vector<Doc::Item> items;
    std::vector<Doc> docs;
    items.reserve(is.size());
    for (const Inline& i : is) {
      Doc::Item& item = items.emplace_back();
      item.begin = flat.size();
      if (const auto* s = i.get_if<Str>()) {
        flat.append("Str ");
        append_literal(s->text, flat);
        // The length of "Str", the same head size that cons_literal passes on for its pair.
        item.head_size = 3;
      } else if (i.is<Space>()) {
        flat.append("Space");
      } else if (i.is<SoftBreak>()) {
        flat.append("SoftBreak");
      } else {
        // The index is taken before the push, so it names the Doc about to be added. The local
        // vector hides the docs function within this lambda.
        item.doc = static_cast<std::uint32_t>(docs.size());
        docs.push_back(build_inline(i));
      }
      // An inline with its own Doc has added nothing to the string, so its size comes out as 0.
      item.size = flat.size() - item.begin;
    }
    return Doc::inlines(std::move(flat), std::move(items), std::move(docs));
  });
}

Doc block_lists(const std::vector<Blocks>& lists) {
  std::vector<Doc> items;
  items.reserve(lists.size());
  for (const Blocks& b : lists) items.push_back(blocks(b));
  return Doc::list(std::move(items));
}

// All three parts are written even when empty: an id "a" with no classes and one pair gives `("a",
// [], [("k", "v")])`, apart from the spacing.
Doc attr(const Attr& a) {
  std::vector<Doc> classes;
  classes.reserve(a.classes.size());
  for (const auto& c : a.classes) classes.push_back(text_atom(c));
  std::vector<Doc> pairs;
  pairs.reserve(a.attrs.size());
  for (const auto& [k, v] : a.attrs) pairs.push_back(Doc::tuple(docs(text_atom(k), text_atom(v))));
  return Doc::tuple(docs(text_atom(a.id), Doc::list(std::move(classes)), Doc::list(std::move(pairs))));
}

Doc target(const Target& t) { return Doc::tuple(docs(text_atom(t.url), text_atom(t.title))); }

// Comes with its parentheses, since both raw node types use it as an argument.
Doc format_argument(const Format& f) { return Doc::parens(cons_literal("Format", f)); }

Doc caption_argument(const Caption& c) {
  // Only the present case is an application and needs parentheses; "Nothing" is a single word. The
  // long caption brings the brackets of its list.
  Doc short_caption = c.short_caption
                          ? Doc::parens(cons("Just", docs(inlines(*c.short_caption))))
                          : name("Nothing");
  return Doc::parens(cons("Caption", docs(std::move(short_caption), blocks(c.long_caption))));
}

Doc col_spec(const ColSpec& cs) {
  // A width that is not set has a constructor of its own and is not written as zero. Neither form
  // needs parentheses, as it stands in a tuple.
  Doc width = cs.width.width ? cons("ColWidth", docs(Doc::text(show_double(*cs.width.width))))
                             : name("ColWidthDefault");
  return Doc::tuple(docs(name(codec::names::of(cs.align)), std::move(width)));
}

Doc cell(const Cell& c) {
  // The parentheses around the spans belong to their place as arguments; a negative count would
  // get a second pair from integer.
  return cons("Cell", docs(attr(*c.attr), name(codec::names::of(c.align)),
                           Doc::parens(cons("RowSpan", docs(integer(c.row_span)))),
                           Doc::parens(cons("ColSpan", docs(integer(c.col_span)))),
                           blocks(c.content)));
}

Doc row(const Row& r) {
  std::vector<Doc> cells;
  cells.reserve(r.cells.size());
  for (const Cell& c : r.cells) cells.push_back(cell(c));
  return cons("Row", docs(attr(*r.attr), Doc::list(std::move(cells))));
}

Doc rows(const std::vector<Row>& rs) {
  std::vector<Doc> items;
  items.reserve(rs.size());
  for (const Row& r : rs) items.push_back(row(r));
  return Doc::list(std::move(items));
}

// Two lists of rows follow each other here, the body's own head rows first. Exchanging them would
// still compile and give a well-formed but different table.
Doc table_body(const TableBody& b) {
  return cons("TableBody",
              docs(attr(b.attr), Doc::parens(cons("RowHeadColumns", docs(integer(b.row_head_columns)))),
                   rows(b.head), rows(b.body)));
}

Doc table(const Table& t) {
  std::vector<Doc> specs;
  specs.reserve(t.col_specs.size());
  for (const ColSpec& cs : t.col_specs) specs.push_back(col_spec(cs));
  std::vector<Doc> bodies;
  bodies.reserve(t.bodies.size());
  for (const TableBody& b : t.bodies) bodies.push_back(table_body(b));
  // Head and foot are arguments and stand in parentheses, while column specs and bodies are list
  // elements and do without. The foot comes after the bodies.
  return cons("Table", docs(attr(t.attr), caption_argument(t.caption), Doc::list(std::move(specs)),
                            Doc::parens(cons("TableHead", docs(attr(t.head.attr), rows(t.head.rows)))),
                            Doc::list(std::move(bodies)),
                            Doc::parens(cons("TableFoot", docs(attr(t.foot.attr), rows(t.foot.rows))))));
}

Doc citation(const Citation& c) {
  // Fields are named but still written in a fixed order. The two numbers are field values, hence
  // plain_integer: a hash of -5 is written as -5.
  std::vector<Doc> fields = docs(
      field("citationId", text_atom(c.id)), field("citationPrefix", inlines(c.prefix)),
      field("citationSuffix", inlines(c.suffix)),
      field("citationMode", name(codec::names::of(c.mode))),
      field("citationNoteNum", plain_integer(c.note_num)), field("citationHash", plain_integer(c.hash)));
  return cons("Citation", docs(Doc::delimited('{', '}', std::move(fields))));
}

Doc meta_pairs(const MetaMap& m) {
  std::vector<Doc> pairs;
  pairs.reserve(m.size());
  for (const auto& [k, v] : m) pairs.push_back(Doc::tuple(docs(text_atom(k), build_meta(v))));
  // Returned without parentheses because it has two uses: the unMeta field takes it as it is, and
  // a nested map wraps it as an argument.
  return cons("fromList", docs(Doc::list(std::move(pairs))));
}

Doc build_block_here(const Block& block) {
  // There is a case for each block type and no catch-all, so a type added to the variant fails to
  // compile until it is handled here.
  return std::visit(
      overloaded{
          [](const Plain& n) { return cons("Plain", docs(inlines(n.content))); },
          [](const Para& n) { return cons("Para", docs(inlines(n.content))); },
          [](const LineBlock& n) {
            std::vector<Doc> lines;
            lines.reserve(n.lines.size());
            for (const Inlines& l : n.lines) lines.push_back(inlines(l));
            return cons("LineBlock", docs(Doc::list(std::move(lines))));
          },
          [](const CodeBlock& n) { return cons("CodeBlock", docs(attr(*n.attr), text_atom(n.text))); },
          [](const RawBlock& n) {
            return cons("RawBlock", docs(format_argument(n.format()), text_atom(n.text())));
          },
          [](const BlockQuote& n) { return cons("BlockQuote", docs(blocks(n.content))); },
          [](const OrderedList& n) {
            const ListAttributes& la = n.list_attrs;
            // The start number is part of a tuple and so goes without parentheses, unlike the
            // level of a Header below, which is an argument.
            Doc attrs = Doc::tuple(docs(plain_integer(la.start),
                                        name(codec::names::of(la.style)),
                                        name(codec::names::of(la.delim))));
            return cons("OrderedList", docs(std::move(attrs), block_lists(n.items)));
          },
          [](const BulletList& n) { return cons("BulletList", docs(block_lists(n.items))); },
          [](const DefinitionList& n) {
            std::vector<Doc> items;
            items.reserve(n.items.size());
            for (const DefinitionItem& it : n.items)
              items.push_back(Doc::tuple(docs(inlines(it.term), block_lists(it.definitions))));
            return cons("DefinitionList", docs(Doc::list(std::move(items))));
          },
          [](const Header& n) {
            return cons("Header", docs(integer(n.level), attr(*n.attr), inlines(n.content)));
          },
          [](const HorizontalRule&) { return name("HorizontalRule"); },
          [](const TableBlock& n) { return table(*n.table); },
          [](const Figure& n) {
            return cons("Figure", docs(attr(*n.attr), caption_argument(*n.caption), blocks(n.content)));
          },
          [](const Div& n) { return cons("Div", docs(attr(*n.attr), blocks(n.content))); },
      },
      block.v);
}

Doc build_inline_here(const Inline& inl) {
  // Str, Space and SoftBreak have cases because the visitor must accept each type of the variant.
  // inlines writes these three by itself, so a change to their form has to be made in both places.
  return std::visit(
      overloaded{
          [](const Str& n) { return cons_literal("Str", n.text); },
          [](const Emph& n) { return cons("Emph", docs(inlines(n.content))); },
          [](const Underline& n) { return cons("Underline", docs(inlines(n.content))); },
          [](const Strong& n) { return cons("Strong", docs(inlines(n.content))); },
          [](const Strikeout& n) { return cons("Strikeout", docs(inlines(n.content))); },
          [](const Superscript& n) { return cons("Superscript", docs(inlines(n.content))); },
          [](const Subscript& n) { return cons("Subscript", docs(inlines(n.content))); },
          [](const SmallCaps& n) { return cons("SmallCaps", docs(inlines(n.content))); },
          [](const Quoted& n) {
            return cons("Quoted",
                        docs(name(n.quote_type == QuoteType::SingleQuote ? "SingleQuote" : "DoubleQuote"),
                             inlines(n.content)));
          },
          [](const Cite& n) {
            // The citations are a list of records and come before the inlines that show the
            // citation in the text.
            std::vector<Doc> cs;
            cs.reserve(n.citations().size());
            for (const Citation& c : n.citations()) cs.push_back(citation(c));
            return cons("Cite", docs(Doc::list(std::move(cs)), inlines(n.content)));
          },
          [](const Code& n) { return cons("Code", docs(attr(n.attr()), text_atom(n.text()))); },
          [](const Space&) { return name("Space"); },
          [](const SoftBreak&) { return name("SoftBreak"); },
          [](const LineBreak&) { return name("LineBreak"); },
          [](const Math& n) {
            return cons("Math",
                        docs(name(n.math_type() == MathType::InlineMath ? "InlineMath" : "DisplayMath"),
                             text_atom(n.text())));
          },
          [](const RawInline& n) {
            return cons("RawInline", docs(format_argument(n.format()), text_atom(n.text())));
          },
          [](const Link& n) {
            return cons("Link", docs(attr(n.attr()), inlines(n.content), target(n.target())));
          },
          [](const Image& n) {
            return cons("Image", docs(attr(n.attr()), inlines(n.content), target(n.target())));
          },
          [](const Note& n) { return cons("Note", docs(blocks(n.content))); },
          [](const Span& n) { return cons("Span", docs(attr(*n.attr), inlines(n.content))); },
      },
      inl.v);
}

Doc build_meta_here(const MetaValue& m) {
  switch (m.kind()) {
    // A nested map is the argument of MetaMap, so the `fromList` application gets its parentheses
    // here.
    case MetaValue::kMap: return cons("MetaMap", docs(Doc::parens(meta_pairs(*m.map()))));
    case MetaValue::kList: {
      std::vector<Doc> items;
      items.reserve(m.list()->size());
      // Goes through build_meta and not build_meta_here, so that each level of nesting passes the
      // stack check.
      for (const MetaValue& v : *m.list()) items.push_back(build_meta(v));
      return cons("MetaList", docs(Doc::list(std::move(items))));
    }
    // The value is a bare word; cons_literal would put quotes around it and make it a string.
    case MetaValue::kBool: return cons_word("MetaBool", *m.boolean_value() ? "True" : "False");
    case MetaValue::kString: return cons_literal("MetaString", *m.string_value());
    case MetaValue::kInlines: return cons("MetaInlines", docs(inlines(*m.inlines())));
    case MetaValue::kBlocks: return cons("MetaBlocks", docs(blocks(*m.blocks())));
  }
  return name("MetaBool");
}

// No stack check of its own: nested blocks and inlines are reached through the two list builders,
// which make it.
Doc build_block(const Block& b) { return build_block_here(b); }
Doc build_inline(const Inline& i) { return build_inline_here(i); }
Doc build_meta(const MetaValue& m) {
  // Maps and lists of metadata can nest without passing through blocks or inlines, so the check is
  // made here for each value.
  return brenk_base::stack::grow([&] { return build_meta_here(m); });
}

}  // namespace

Doc block_doc(const Block& b) {
  // A single block comes in without the list builder around it, so the check that blocks would
  // make is made here.
  return brenk_base::stack::grow([&] { return build_block(b); });
}

Doc standalone_doc(const Document& doc) {
  // The record braces bind closer than an application in Haskell notation, so Meta with its field
  // can be the first argument without parentheses.
  Doc meta = cons("Meta", docs(Doc::delimited('{', '}', docs(field("unMeta", meta_pairs(doc.meta))))));
  return cons("Roruzu", docs(std::move(meta), blocks(doc.blocks)));
}

}  // namespace brenk_writers::native
