// Block conversion: the element dispatch, block and mixed content, attributes and identifiers.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "base/stack/segment.hpp"
#include "readers/docbook/converter.hpp"

namespace brenk_readers::docbook {

namespace {

// Sorted for binary search.
constexpr std::array<std::string_view, 24> kSkipped{
    "anchor",         "appendixinfo",  "articleinfo",  "bookinfo",      "chapterinfo",
    "colspec",        "glossaryinfo",  "index",        "info",          "partinfo",
    "refsect1info",   "refsect2info",  "refsect3info", "refsectioninfo", "sect1info",
    "sect2info",      "sect3info",     "sect4info",    "sect5info",     "sectioninfo",
    "spanspec",       "subtitle",      "title",        "titleabbrev"};
// in() answers by binary search, so an entry placed out of order could be missed without any sign;
// the assertion turns that slip into a build error.
static_assert(std::is_sorted(kSkipped.begin(), kSkipped.end()));

// Element names that end the current text run in mixed(). The skipped names are here too: a title
// or info between two pieces of text still splits them, although block() then emits nothing for
// it.
constexpr std::array<std::string_view, 60> kBlockSet{
    "abstract",      "answer",         "appendixinfo",  "articleinfo",      "biblioentry",
    "bibliomixed",   "blockquote",     "bookinfo",      "bridgehead",       "calloutlist",
    "caution",       "chapterinfo",    "colspec",       "epigraph",         "example",
    "figure",        "formalpara",     "glossaryinfo",  "glossdiv",         "glosslist",
    "glosssee",      "glossseealso",   "important",     "index",            "info",
    "informalexample", "informalfigure", "informaltable", "itemizedlist",   "literallayout",
    "mediaobject",   "note",           "orderedlist",   "para",             "partinfo",
    "procedure",     "programlisting", "question",      "refsect1info",     "refsect2info",
    "refsect3info",  "refsectioninfo", "screen",        "sect1info",        "sect2info",
    "sect3info",     "sect4info",      "sect5info",     "sectioninfo",      "simpara",
    "spanspec",      "stepalternatives", "substeps",    "subtitle",         "table",
    "tip",           "title",          "titleabbrev",   "variablelist",     "warning"};
static_assert(std::is_sorted(kBlockSet.begin(), kBlockSet.end()));

// Names that block() hands to list_block(). Each is also in kBlockSet, so a list inside a para is
// pulled out of the text as a block of its own.
constexpr std::array<std::string_view, 9> kLists{
    "calloutlist", "glossdiv",  "glosslist",        "itemizedlist", "orderedlist",
    "procedure",   "stepalternatives", "substeps",  "variablelist"};
static_assert(std::is_sorted(kLists.begin(), kLists.end()));

// N is deduced from the argument, which lets one function serve sets of different lengths. The set
// must be sorted.
template <std::size_t N>
bool in(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::binary_search(set.begin(), set.end(), name);
}

// The content may be empty: an admonition without a title still gets this division.
ast::Block title_division(ast::Blocks content) {
  ast::Attr a;
  a.classes.push_back("title");
  return ast::Div{a, std::move(content)};
}

}  // namespace

// The role goes in as a key-value pair rather than a class, and that pair is what later makes
// wrap_blocks() add a Div. With neither attribute present the result is empty.
ast::Attr attr_of(const Element& e) {
  ast::Attr a;
  if (auto id = e.attr("id")) a.id = *id;
  if (auto role = e.attr("role")) a.attrs.emplace_back("role", *role);
  return a;
}

// Keeps just the key-value pairs; the id and any earlier classes are dropped. An informalexample
// with id "x" and role "r" ends up with the class informalexample and role=r.
ast::Attr classed(ast::Attr attr, std::string cls) {
  ast::Attr a;
  a.classes.push_back(std::move(cls));
  a.attrs = std::move(attr.attrs);
  return a;
}

// The wrapper=1 marker comes first, followed by the pairs in their given order.
ast::Attr wrapper_attr(const Pairs& pairs) {
  ast::Attr a;
  a.attrs.emplace_back("wrapper", "1");
  for (const auto& p : pairs) a.attrs.push_back(p);
  return a;
}

// Without pairs the blocks pass through untouched. Otherwise they share one Div, even when there
// are no blocks: a para with role "lead" becomes a Div with wrapper=1 and role=lead around its
// paragraphs. Callers hand over only the pairs, so an id does not reach the wrapper.
ast::Blocks wrap_blocks(const Pairs& pairs, ast::Blocks blocks) {
  if (pairs.empty()) return blocks;
  ast::Blocks out;
  out.push_back(ast::Div{wrapper_attr(pairs), std::move(blocks)});
  return out;
}

// The inline counterpart of wrap_blocks(), with a Span in place of the Div.
ast::Inlines wrap_inlines(const Pairs& pairs, ast::Inlines inlines) {
  if (pairs.empty()) return inlines;
  ast::Inlines out;
  out.push_back(ast::Span{wrapper_attr(pairs), std::move(inlines)});
  return out;
}

// Gives an empty list when math_source() finds nothing; the equation cases in block() then still
// emit a paragraph, with no content.
ast::Inlines display_math(Nodes nodes) {
  ast::Inlines out;
  if (auto src = math_source(nodes)) out.push_back(ast::Math(ast::MathType::DisplayMath, std::move(*src)));
  return out;
}

// The index holds plain pointers into the tree, so the tree must outlive it and its child lists
// must not be changed meanwhile.
void index_ids(const Element& root, std::map<std::string, const Element*, std::less<>>& index) {
  // Pre-order without recursion: children are pushed in reverse.
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    std::string key(e->attr("id").value_or(std::string_view()));
    // try_emplace leaves an existing entry alone, so for a duplicate id the first element in
    // document order wins. Elements without an id all compete for the empty key in the same way.
    index.try_emplace(std::move(key), e);
    // The stack pops its last entry first, so pushing the children from last to first makes the
    // first child come out next, ahead of its siblings.
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
      if (const Element* c = it->element()) stack.push_back(c);
  }
}

ast::Blocks Converter::blocks(Nodes nodes, Context ctx) const {
  ast::Blocks out;
  blocks_into(nodes, ctx, out);
  return out;
}

// Every child element goes to block() here, including inline ones, whereas mixed() keeps unknown
// elements within the text run.
void Converter::blocks_into(Nodes nodes, Context ctx, ast::Blocks& out) const {
  ast::Inlines run;
  for (const Node& n : nodes) {
    if (const std::string_view* t = n.text_node()) {
      push_text(*t, run);
    } else {
      // Text gathered so far has to go out before the element's blocks, or it would land after
      // them.
      flush(FlushKind::Plain, run, out);
      block(*n.element(), ctx, out);
    }
  }
  flush(FlushKind::Plain, run, out);
}

// Splits content such as a para's into blocks: text and inline elements gather in one run, and a
// block element ends it. Text, a list and more text give a paragraph, the list and a second
// paragraph when kind is Para.
ast::Blocks Converter::mixed(Nodes nodes, Context ctx, FlushKind kind) const {
  ast::Blocks out;
  ast::Inlines run;
  for (const Node& n : nodes) {
    if (const std::string_view* t = n.text_node()) {
      push_text(*t, run);
      continue;
    }
    const Element& e = *n.element();
    std::string_view name = e.local();
    // block() has cases for these three as well, but inside mixed content they stay in the run and
    // do not break the paragraph.
    if (name == "sidebar" || name == "equation" || name == "informalequation") {
      inline_(e, 0, false, run);
    } else if (section_level(name, Context{}, false) || in(kBlockSet, name)) {
      // Only whether the name is a section matters in the test above, so a default context will
      // do; block() works out the real level from ctx.
      flush(kind, run, out);
      block(e, ctx, out);
    } else {
      inline_(e, 0, false, run);
    }
  }
  flush(kind, run, out);
  return out;
}

void Converter::block(const Element& e, Context ctx, ast::Blocks& out) const {
  // The body is a lambda, so each return below leaves only the lambda. block() calls itself
  // through blocks() and mixed(), and the depth of the calls follows the nesting of the elements.
  brenk_base::stack::grow([&] {
    std::string_view name = e.local();
    // Parents fetch their title themselves with child() or section_title_of(), so skipping it here
    // keeps it from appearing a second time when they convert their children.
    if (in(kSkipped, name)) return;
    ast::Attr attr = attr_of(e);
    // Sections are flattened: the header and the section's content are appended to the same list,
    // and nesting survives only in the heading level and in the context passed down.
    if (auto sec = section_level(name, ctx, has_part)) {
      // A book or article adds no header of its own, only its content. Any other section gets one
      // even without a title, which keeps its id in the document.
      if (name != "book" && name != "article") {
        if (name == "simplesect") attr.classes.push_back("unnumbered");
        const Element* title = section_title_of(e);
        ast::Inlines text = title ? inlines_trimmed(title->children, 0, false) : ast::Inlines{};
        out.push_back(ast::Header{sec->heading, std::move(attr), std::move(text)});
      }
      blocks_into(e.children, sec->children, out);
      return;
    }
    // A reference into attr, so a branch that moves attr away must not read pairs afterwards.
    const Pairs& pairs = attr.attrs;
    auto append = [&](ast::Blocks bs) {
      for (ast::Block& b : bs) out.push_back(std::move(b));
    };
    if (name == "note" || name == "tip" || name == "warning" || name == "caution" ||
        name == "important" || name == "sidebar" || name == "example" || name == "formalpara") {
      // These carry the id, the role and their own name as a class directly on the Div, so no
      // wrapper is needed.
      ast::Attr div = attr;
      div.classes.push_back(std::string(name));
      ast::Blocks body;
      const Element* title = e.child("title");
      // True for note, tip, warning, caution and important, which get a title division even when
      // untitled; the other three get one only if a title exists.
      bool always = name != "sidebar" && name != "example" && name != "formalpara";
      if (title || always) {
        ast::Blocks tb;
        if (title) tb.push_back(ast::Plain{inlines_trimmed(title->children, 0, false)});
        body.push_back(title_division(std::move(tb)));
      }
      for (ast::Block& b : blocks(e.children, ctx)) body.push_back(std::move(b));
      out.push_back(ast::Div{std::move(div), std::move(body)});
      return;
    }
    if (name == "biblioentry" || name == "bibliomixed") {
      // One entry is one paragraph of its fields, its titles among them.
      ast::Inlines run;
      fields(e, 0, true, run);
      ast::Inlines content = trim(normalize(std::move(run)));
      ast::Blocks b;
      // An entry without content yields no paragraph, though one with a role still yields its
      // empty wrapper.
      if (!content.empty()) b.push_back(ast::Para{std::move(content)});
      append(wrap_blocks(pairs, std::move(b)));
    } else if (name == "para" || name == "simpara") {
      append(wrap_blocks(pairs, mixed(e.children, ctx, FlushKind::Para)));
    } else if (name == "bridgehead") {
      ast::Blocks b;
      // Set as a bold paragraph and not a Header, so it does not take part in the section levels.
      b.push_back(ast::Para{ast::Inlines{ast::Strong{inlines_trimmed(e.children, 0, false)}}});
      append(wrap_blocks(pairs, std::move(b)));
    } else if (name == "equation") {
      ast::Blocks b;
      b.push_back(ast::Para{display_math(e.children)});
      append(wrap_blocks(pairs, std::move(b)));
    } else if (name == "informalequation") {
      attr.classes.push_back("informalequation");
      ast::Blocks b;
      b.push_back(ast::Para{display_math(e.children)});
      out.push_back(ast::Div{std::move(attr), std::move(b)});
    } else if (name == "informalexample") {
      out.push_back(ast::Div{classed(std::move(attr), "informalexample"), blocks(e.children, ctx)});
    } else if (name == "abstract") {
      ast::Blocks b;
      b.push_back(ast::BlockQuote{blocks(e.children, ctx)});
      append(wrap_blocks(pairs, std::move(b)));
    } else if (name == "epigraph" || name == "blockquote") {
      // Only a blockquote shows its title; an epigraph's title is dropped as a skipped element.
      if (name == "blockquote" && e.child("title")) {
        out.push_back(titled_quotation(e, std::move(attr), ctx));
      } else {
        ast::Blocks b;
        b.push_back(quotation(e, ctx));
        append(wrap_blocks(pairs, std::move(b)));
      }
    } else if (name == "answer" || name == "question") {
      ast::Blocks b = blocks(e.children, ctx);
      label_first_paragraph(b, name == "answer" ? "A:" : "Q:");
      append(std::move(b));
    } else if (name == "glosssee" || name == "glossseealso") {
      ast::Inlines run;
      push_text(name == "glosssee" ? "See " : "See also ", run);
      // A glosssee holding "SGML" reads "See SGML." The full stop is added after the trimmed
      // content, so no space comes before it.
      for (ast::Inline& i : inlines_trimmed(e.children, 0, false)) run.push_back(std::move(i));
      run.push_back(ast::Str{"."});
      out.push_back(ast::Para{normalize(std::move(run))});
    } else if (name == "mediaobject") {
      out.push_back(ast::Para{ast::Inlines{image(e)}});
    } else if (name == "figure" || name == "informalfigure") {
      // Copied because figure() takes attr by move and pairs refers into it. figure() itself uses
      // only the id, so the role goes to the wrapper.
      Pairs p = pairs;
      ast::Blocks b;
      b.push_back(figure(e, std::move(attr), ctx));
      append(wrap_blocks(p, std::move(b)));
    } else if (name == "screen" || name == "programlisting" || name == "literallayout") {
      out.push_back(verbatim_block(e, name, std::move(attr)));
    } else if (name == "table" || name == "informaltable") {
      out.push_back(ast::TableBlock{table(e, std::move(attr), ctx)});
    } else if (in(kLists, name)) {
      list_block(e, name, attr, ctx, out);
    } else {
      // Any other element is transparent: its children are converted in place and its own
      // attributes are dropped.
      append(blocks(e.children, ctx));
    }
  });
}

// ---- Verbatim blocks, quotations, figures, media ----------------------------------------

namespace {

// CR LF and a lone CR each become one LF: "a\r\nb\rc" turns into "a\nb\nc".
std::string lf_only(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// Each space becomes a no-break space, and k line feeds give k breaks between k + 1 strings, some
// perhaps empty. "a\n\nb" gives "a", break, "", break, "b", so blank lines survive.
void push_verbatim(std::string_view text, ast::Inlines& run) {
  std::string t = lf_only(text);
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t end = t.find('\n', start);
    std::string_view piece = std::string_view(t).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!first) run.push_back(ast::LineBreak{});
    first = false;
    std::string s;
    s.reserve(piece.size());
    for (char c : piece) {
      if (c == ' ') s += "\xC2\xA0";
      else s += c;
    }
    run.push_back(ast::Str{std::move(s)});
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

ast::Block Converter::verbatim_block(const Element& e, std::string_view name, ast::Attr attr) const {
  auto cls = e.attr("class");
  // A literallayout becomes a line block, which keeps inline markup but not attr, unless its class
  // is monospaced; the other cases become a code block.
  bool line_block = name == "literallayout" && (!cls || *cls != "monospaced");
  if (!line_block) {
    if (auto lang = e.attr("language")) attr.classes.emplace_back(*lang);
    if (auto ln = e.attr("linenumbering"); ln && *ln == "numbered") attr.classes.push_back("numberLines");
    std::string text = lf_only(e.text());
    // Only line feeds are trimmed at the ends, so the first line keeps its indentation. For "\n
    // x\n\n", a is 1 and the last kept index is 3, which leaves the three characters "  x".
    std::size_t a = text.find_first_not_of('\n');
    if (a == std::string::npos) text.clear();
    else text = text.substr(a, text.find_last_not_of('\n') + 1 - a);
    return ast::CodeBlock{std::move(attr), std::move(text)};
  }
  ast::Inlines run;
  for (const Node& n : e.children) {
    if (const std::string_view* t = n.text_node()) push_verbatim(*t, run);
    else inline_(*n.element(), 0, true, run);
  }
  run = normalize(std::move(run));
  ast::LineBlock lb;
  // The first line must exist before the loop, since back() on an empty vector is undefined. Each
  // top-level break then opens another line; one nested inside an inline element does not split.
  lb.lines.emplace_back();
  for (ast::Inline& i : run) {
    if (i.is<ast::LineBreak>()) lb.lines.emplace_back();
    else lb.lines.back().push_back(std::move(i));
  }
  return lb;
}

ast::Block Converter::quotation(const Element& e, Context ctx) const {
  ast::Blocks body;
  ast::Inlines run;
  for (const Node& n : e.children) {
    if (const std::string_view* t = n.text_node()) {
      push_text(*t, run);
      continue;
    }
    const Element& c = *n.element();
    // Skipped without a flush, so text on either side of the attribution stays in one run. It is
    // added below as the last paragraph, after an em dash, wherever it stood in the source.
    if (c.local() == "attribution") continue;
    flush(FlushKind::Plain, run, body);
    block(c, ctx, body);
  }
  flush(FlushKind::Plain, run, body);
  if (const Element* a = e.child("attribution")) {
    ast::Inlines r;
    r.push_back(ast::Str{"\xE2\x80\x94 "});
    for (ast::Inline& i : inlines_trimmed(a->children, 0, false)) r.push_back(std::move(i));
    body.push_back(ast::Para{normalize(std::move(r))});
  }
  return ast::BlockQuote{std::move(body)};
}

// The title child must exist, as it is dereferenced unchecked; block() tests for it before
// calling. The id and role stay on the outer Div.
ast::Block Converter::titled_quotation(const Element& e, ast::Attr attr, Context ctx) const {
  attr.classes.clear();
  ast::Blocks tb;
  tb.push_back(ast::Plain{inlines_trimmed(e.child("title")->children, 0, false)});
  ast::Blocks body;
  body.push_back(title_division(std::move(tb)));
  body.push_back(quotation(e, ctx));
  return ast::Div{std::move(attr), std::move(body)};
}

ast::Block Converter::figure(const Element& e, ast::Attr attr, Context ctx) const {
  ast::Attr fa;
  fa.id = std::move(attr.id);
  ast::Caption cap;
  // The title is preferred as the caption, and the caption element serves only when there is no
  // title. The loop below leaves both out of the content.
  const Element* src = e.child("title");
  if (!src) src = e.child("caption");
  if (src) cap.long_caption.push_back(ast::Plain{inlines_trimmed(src->children, 0, false)});
  ast::Blocks content;
  for (const Node& n : e.children) {
    const Element* c = n.element();
    // Text directly inside the figure is ignored; only child elements contribute.
    if (!c) continue;
    std::string_view name = c->local();
    if (name == "info" || name == "title" || name == "caption" || name == "titleabbrev") continue;
    // block() has no case for inlinemediaobject and would merely unwrap it, so the image is built
    // here.
    if (name == "mediaobject" || name == "inlinemediaobject")
      content.push_back(ast::Para{ast::Inlines{image(*c)}});
    else
      block(*c, ctx, content);
  }
  return ast::Figure{std::move(fa), std::move(cap), std::move(content)};
}

// Without an imageobject or imagedata the result is still an Image, with an empty target. The
// element's own role stays a pair, while the role of imagedata becomes a class and its depth is
// stored as height.
ast::Inline Converter::image(const Element& e) const {
  ast::Attr attr = attr_of(e);
  const Element* obj = e.child("imageobject");
  const Element* data = obj ? obj->child("imagedata") : nullptr;
  std::string url;
  if (data) {
    if (auto r = data->attr("role")) attr.classes.emplace_back(*r);
    if (auto w = data->attr("width")) attr.attrs.emplace_back("width", *w);
    if (auto d = data->attr("depth")) attr.attrs.emplace_back("height", *d);
    url = data->attr("fileref").value_or(std::string_view());
  }
  // The first of alt, textobject and caption that exists supplies the description, even if it
  // turns out to be empty.
  const Element* desc = e.child("alt");
  if (!desc) desc = e.child("textobject");
  if (!desc) desc = e.child("caption");
  ast::Inlines description = desc ? inlines_trimmed(desc->children, 0, false) : ast::Inlines{};
  // Only text directly inside the objectinfo title is joined; text within nested markup is left
  // out.
  std::string title;
  if (obj)
    if (const Element* info = obj->child("objectinfo"))
      if (const Element* t = info->child("title"))
        for (const Node& n : t->children)
          if (const std::string_view* s = n.text_node()) title += *s;
  return ast::Image(std::move(attr), std::move(description), ast::Target{std::move(url), std::move(title)});
}

}  // namespace brenk_readers::docbook
