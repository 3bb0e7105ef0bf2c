// The document, its sections and metadata, and the removal of breaks between wide characters.
#include <limits>
#include <string>
#include <utility>

#include "base/stack/segment.hpp"
#include "readers/docbook/converter.hpp"
#include "readers/docbook/docbook.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::docbook {

namespace {

// Turns a parsed DocBook tree into an ast::Document. read() parses, fills a Converter with the id
// index and the has_part flag, converts the blocks, gathers metadata and, if the extension asks
// for it, runs a last pass that drops soft breaks between wide characters. That order matters,
// because the const Converter methods only read ids and has_part. section_level() is pure
// arithmetic over a Context, whose two numbers pass heading depth down to nested elements. The
// walks that recurse do so inside stack::grow, since their depth follows the nesting of the input.
std::int32_t sat(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The number after "sect" or "refsect": a signed decimal from 1 to 5.
std::optional<std::int32_t> sect_number(std::string_view s) {
  // A name that is just "sect" or "refsect" leaves nothing to read and is no section.
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') { neg = s[0] == '-'; i = 1; }
  // A lone sign has no digits; without this test it would come out of the loop as 0.
  if (i == s.size()) return std::nullopt;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // Stopping here keeps v at 10009 or less however many digits follow, so it cannot overflow.
    // Leading zeros pass: "02" gives 2.
    if (v > 1000) return std::nullopt;
  }
  if (neg) v = -v;
  if (v < 1 || v > 5) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Searches everything below root, but not root itself, with an explicit stack instead of
// recursion, so deep input costs heap and not call stack. The order of visits does not matter
// because one hit settles the answer.
bool contains_part(const Element& root) {
  std::vector<const Element*> stack{&root};
  while (!stack.empty()) {
    const Element* e = stack.back();
    stack.pop_back();
    for (const Node& n : e->children)
      if (const Element* c = n.element()) {
        if (c->local() == "part") return true;
        stack.push_back(c);
      }
  }
  return false;
}

// Both ends of each range count as inside. The ranges are scanned one by one, so their order has
// no effect on the result.
bool is_wide(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},   {0x17000, 0x187FF}, {0x1B000, 0x1B2FF}, {0x1F200, 0x1F2FF},
      {0x20000, 0x3FFFD},
  };
  for (const auto& [lo, hi] : kRanges)
    if (c >= lo && c <= hi) return true;
  return false;
}

std::optional<char32_t> text_edge(std::string_view t, bool last) {
  // The size() - 1 further down would wrap around on an empty string, so this test has to come
  // first.
  if (t.empty()) return std::nullopt;
  std::size_t n = 0;
  if (!last) return brenk_base::utf8::decode_at(t, 0, &n);
  // The last character is found by stepping back over UTF-8 continuation bytes (10xxxxxx) to its
  // lead byte. For the three bytes E4 B8 AD, i goes from 2 to 0 and the whole character is decoded
  // there. The search stops at index 0 even if no lead byte turns up.
  std::size_t i = t.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  return brenk_base::utf8::decode_at(t, i, &n);
}

std::optional<char32_t> edge_char(const ast::Inline& in, bool last);

// Looks inward from one end for the first inline that has an edge character. Inlines without one,
// such as an empty Str or a Space, are passed over, so the answer may come from deeper in the
// list.
std::optional<char32_t> edge_of(const ast::Inlines& list, bool last) {
  if (last) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (auto c = edge_char(*it, true)) return c;
  } else {
    for (const ast::Inline& i : list)
      if (auto c = edge_char(i, false)) return c;
  }
  return std::nullopt;
}

// Recurses with edge_of() through containers, so in Emph around Strong around a Str the characters
// of the Str decide. Types not named here, Quoted and Note among them, give nullopt, and a soft
// break beside one of them therefore stays.
std::optional<char32_t> edge_char(const ast::Inline& in, bool last) {
  return brenk_base::stack::grow([&]() -> std::optional<char32_t> {
    return std::visit(
        [&](const auto& x) -> std::optional<char32_t> {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Str>) return text_edge(x.text, last);
          else if constexpr (std::is_same_v<T, ast::Code> || std::is_same_v<T, ast::Math>)
            return text_edge(x.text(), last);
          else if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                             std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                             std::is_same_v<T, ast::Superscript> ||
                             std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps> ||
                             std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                             std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>)
            return edge_of(x.content, last);
          else
            return std::nullopt;
        },
        in.v);
  });
}

// No edge character counts as not wide, which keeps the break.
bool wide_edge(const ast::Inline& in, bool last) {
  auto c = edge_char(in, last);
  return c && is_wide(*c);
}

}  // namespace

// Gives the heading level of a section element and the Context for its children, or nullopt if the
// name opens no section here. Most levels are relative: level is the depth reached so far, base is
// the depth from which numbered sections count.
std::optional<SectionLevel> section_level(std::string_view name, Context ctx, bool has_part) {
  // The sums are done in 64 bits and cut back by sat(), so extreme levels cannot overflow a 32-bit
  // integer.
  const std::int64_t L = ctx.level, B = ctx.base, P = has_part ? 1 : 0;
  if (name == "book") {
    // An outermost book has heading 1 and children {1, 1}, or {1, 2} when the document has parts.
    // A nested book is placed by its distance from the base: level 2, base 1 and no parts give 2 -
    // 1 + 0 + 1 = 2.
    if (L == 0 && B == 0) return SectionLevel{1, {1, sat(P + 1)}};
    std::int32_t h = sat(L - B + P + 1);
    return SectionLevel{h, {h, sat(P + 1)}};
  }
  if (name == "article") {
    // An outermost article gets no heading of its own, and its sections start from the Context it
    // was given.
    if (L == 0 && B == 0) return std::nullopt;
    std::int32_t h = sat(L - B + P);
    return SectionLevel{h, {h, sat(P)}};
  }
  if (name == "part") return SectionLevel{1, {2, 2}};
  // A chapter has a fixed level whatever surrounds it: 1 without parts, 2 with them. Its children
  // start with level equal to base.
  if (name == "chapter") return SectionLevel{sat(P + 1), {sat(P + 1), sat(P + 1)}};
  // Same heading as a chapter, but the children take the incoming base for both numbers. In a book
  // without parts the Context is {1, 1}, so a preface is 1 and a section inside it is 2.
  if (name == "preface" || name == "appendix" || name == "glossary" || name == "bibliography")
    return SectionLevel{sat(P + 1), {ctx.base, ctx.base}};
  // Unnumbered sections go one deeper than their parent and leave base alone: at {2, 1} the
  // heading is 3 and the children get {3, 1}.
  if (name == "section" || name == "simplesect" || name == "refsection" || name == "qandadiv")
    return SectionLevel{sat(L + 1), {sat(L + 1), ctx.base}};
  if (name == "bibliodiv") return SectionLevel{1, {ctx.level, ctx.base}};
  std::string_view rest;
  // The plain name "section" has already returned above, so only numbered forms should get a
  // number from here on.
  if (name.substr(0, 7) == "refsect") rest = name.substr(7);
  else if (name.substr(0, 4) == "sect") rest = name.substr(4);
  else return std::nullopt;
  auto n = sect_number(rest);
  if (!n) return std::nullopt;
  // Numbered sections count from base and not from level, so a sect2 under base 1 is heading 3
  // even if no sect1 encloses it.
  std::int32_t h = sat(B + *n);
  return SectionLevel{h, {h, ctx.base}};
}

// A direct title wins over one inside info. The result is null if neither exists, so callers must
// test it.
const Element* section_title_of(const Element& e) {
  if (const Element* t = e.child("title")) return t;
  if (const Element* info = e.child("info")) return info->child("title");
  return nullptr;
}

// Joins the trimmed text of each child element with single spaces; text lying directly between the
// elements is ignored. A firstname of " Rob " and a surname of "Pike" give "Rob Pike".
ast::Inlines person_name(const Element& e) {
  std::string buf;
  for (const Node& n : e.children) {
    const Element* c = n.element();
    if (!c) continue;
    std::string t = c->text();
    std::size_t a = 0, b = t.size();
    // The window [a, b) shrinks from both ends by whole characters, because Unicode white space
    // can take several bytes.
    while (a < b) {
      std::size_t m;
      if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(t, a, &m))) break;
      a += m;
    }
    while (b > a) {
      // Steps back to the lead byte but never below a, so the character examined lies within what
      // the front trim left.
      std::size_t i = b - 1;
      while (i > a && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
      std::size_t m;
      if (!brenk_base::utf8::is_white_space(brenk_base::utf8::decode_at(t, i, &m))) break;
      b = i;
    }
    if (!buf.empty()) buf += ' ';
    buf.append(t, a, b - a);
  }
  ast::Inlines run;
  push_text(buf, run);
  return trim(normalize(std::move(run)));
}

// A title "open" with volume "2" gives "open(2)". A missing part is left out, and with both
// missing the result is empty.
std::string manual_page(const Element& e) {
  std::string out;
  if (const Element* t = e.child("refentrytitle")) out = t->text();
  if (const Element* v = e.child("manvolnum")) out += "(" + v->text() + ")";
  return out;
}

void label_first_paragraph(ast::Blocks& blocks, std::string_view label) {
  if (blocks.empty()) return;
  // The label is added only when the first block is a Para. With any other first block, or no
  // block, the label is dropped and the list stays as it was.
  auto* p = blocks.front().get_if<ast::Para>();
  if (!p) return;
  ast::Inlines run;
  run.reserve(p->content.size() + 2);
  run.push_back(ast::Strong{ast::Inlines{ast::Str{std::string(label)}}});
  run.push_back(ast::Str{" "});
  for (ast::Inline& i : p->content) run.push_back(std::move(i));
  p->content = normalize(std::move(run));
}

// Visits the elements below e but never tests e itself, so read() can pass the tree root. Fields
// are stored by assignment, so a later or nested book or article replaces values with the same
// key.
void Converter::gather_meta(const Element& e, ast::MetaMap& meta) const {
  brenk_base::stack::grow([&] {
    for (const Node& n : e.children) {
      const Element* c = n.element();
      if (!c) continue;
      std::string_view name = c->local();
      if (name == "book" || name == "article") {
        for (const Node& m : c->children) {
          const Element* d = m.element();
          if (!d) continue;
          std::string_view dn = d->local();
          // The info wrappers are opened one level, so their fields are handled like fields
          // written directly under the book or article.
          if (dn == "info" || dn == "bookinfo" || dn == "articleinfo") {
            for (const Node& k : d->children)
              if (const Element* f = k.element()) meta_field(*f, meta);
          } else {
            meta_field(*d, meta);
          }
        }
      }
      // The descent comes after this element's own fields, which is why an inner title overwrites
      // an outer one.
      gather_meta(*c, meta);
    }
  });
}

// Stores one recognised field and ignores other names, which lets gather_meta() hand it body
// elements too.
void Converter::meta_field(const Element& e, ast::MetaMap& meta) const {
  std::string_view name = e.local();
  if (name == "title" || name == "subtitle" || name == "date" || name == "address" ||
      name == "copyright" || name == "releaseinfo") {
    meta[std::string(name)] = ast::MetaValue(inlines_trimmed(e.children, 0, false));
  } else if (name == "author") {
    // A single author is stored as inlines, so of several author elements the last one remains. An
    // authorgroup keeps all its authors as a list, even if there is just one.
    meta["author"] = ast::MetaValue(person_name(e));
  } else if (name == "authorgroup") {
    ast::MetaList list;
    for (const Node& n : e.children)
      if (const Element* a = n.element(); a && a->local() == "author")
        list.push_back(ast::MetaValue(person_name(*a)));
    meta["author"] = ast::MetaValue(std::move(list));
  } else if (name == "abstract") {
    ast::Blocks b = blocks(e.children, Context{});
    // One lone Plain is unwrapped to inlines. Anything else, including an empty result, is stored
    // as blocks.
    if (b.size() == 1 && b.front().is<ast::Plain>())
      meta["abstract"] = ast::MetaValue(std::move(b.front().as<ast::Plain>().content));
    else
      meta["abstract"] = ast::MetaValue(std::move(b));
  }
}

// One compaction pass: every removable break is skipped while the list is copied down in place.
void drop_wide_breaks_in(ast::Inlines& inlines) {
  brenk_base::stack::grow([&] {
    for (ast::Inline& in : inlines) {
      std::visit(
          [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Children are finished before this list is compacted. Quoted is entered here although
            // edge_char() finds no edge in it, so breaks inside a quotation can still go.
            if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                          std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                          std::is_same_v<T, ast::Superscript> ||
                          std::is_same_v<T, ast::Subscript> || std::is_same_v<T, ast::SmallCaps> ||
                          std::is_same_v<T, ast::Quoted> || std::is_same_v<T, ast::Cite> ||
                          std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image> ||
                          std::is_same_v<T, ast::Span>)
              drop_wide_breaks_in(x.content);
            else if constexpr (std::is_same_v<T, ast::Note>)
              drop_wide_breaks(x.content);
          },
          in.v);
    }
    // Removing a break makes its two neighbours adjacent; the kept previous inline is always the
    // one written last, so the test matches examining the same position again.
    std::size_t w = 0;
    const std::size_t n = inlines.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A break at either end of the list has only one neighbour and stays. The left neighbour is
      // read at w - 1 because slots from w up to i may already be moved from. For wide text,
      // break, wide text, i = 1 is skipped, i = 2 moves to slot 1, and the list ends with w = 2.
      if (w > 0 && i + 1 < n && inlines[i].is<ast::SoftBreak>() && wide_edge(inlines[w - 1], true) &&
          wide_edge(inlines[i + 1], false))
        continue;
      // The test avoids moving an element onto itself while nothing has been dropped yet.
      if (w != i) inlines[w] = std::move(inlines[i]);
      ++w;
    }
    inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(w), inlines.end());
  });
}

// Walks down to every inline list held by the block types named here and calls
// drop_wide_breaks_in() on it; the two call each other because a Note holds blocks. Other block
// types are left untouched, so a new type with inline content needs its own branch.
void drop_wide_breaks(ast::Blocks& blocks) {
  brenk_base::stack::grow([&] {
    for (ast::Block& b : blocks) {
      std::visit(
          [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                          std::is_same_v<T, ast::Header>) {
              drop_wide_breaks_in(x.content);
            } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
              for (auto& l : x.lines) drop_wide_breaks_in(l);
            } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
              for (auto& it : x.items) {
                drop_wide_breaks_in(it.term);
                for (auto& d : it.definitions) drop_wide_breaks(d);
              }
            } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
              drop_wide_breaks(x.content);
            } else if constexpr (std::is_same_v<T, ast::BulletList> ||
                                 std::is_same_v<T, ast::OrderedList>) {
              for (auto& it : x.items) drop_wide_breaks(it);
            } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
              ast::Table& t = x.table.mut();
              drop_wide_breaks(t.caption.long_caption);
              auto rows = [](std::vector<ast::Row>& rs) {
                for (auto& r : rs)
                  for (auto& c : r.cells) drop_wide_breaks(c.content);
              };
              rows(t.head.rows);
              for (auto& body : t.bodies) { rows(body.head); rows(body.body); }
              rows(t.foot.rows);
            } else if constexpr (std::is_same_v<T, ast::Figure>) {
              // A default caption is skipped, so mut() is called only when there is something to
              // walk.
              if (!x.caption.is_default()) drop_wide_breaks(x.caption.mut().long_caption);
              drop_wide_breaks(x.content);
            }
          },
          b.v);
    }
  });
}

// Maps and lists are followed down to their inlines or blocks. Other value types are left
// unchanged, as are the map keys.
void drop_wide_breaks_in_meta(ast::MetaValue& value) {
  brenk_base::stack::grow([&] {
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::MetaMap>) {
            for (auto& [k, v] : x) drop_wide_breaks_in_meta(v);
          } else if constexpr (std::is_same_v<T, ast::MetaList>) {
            for (auto& v : x) drop_wide_breaks_in_meta(v);
          } else if constexpr (std::is_same_v<T, ast::Inlines>) {
            drop_wide_breaks_in(x);
          } else if constexpr (std::is_same_v<T, ast::Blocks>) {
            drop_wide_breaks(x);
          }
        },
        value.v);
  });
}

ast::Document DocbookReader::read(std::string_view text,
                                  const brenk_core::ReaderOptions& options) const {
  // The Python entry reads with a tab stop of 4; convert() has no option to change it.
  constexpr std::size_t kTabStop = 4;
  xml::Tree tree = parse_document(text, kTabStop);
  const Element& root = tree.root();
  // conv.ids holds raw pointers into tree, so tree must outlive conv; declaring it first ensures
  // that.
  Converter conv;
  for (const Node& n : root.children)
    if (const Element* e = n.element()) index_ids(*e, conv.ids);
  conv.has_part = contains_part(root);
  ast::Document doc;
  // The zero Context is what section_level() recognises as the outermost book or article.
  doc.blocks = conv.blocks(root.children, Context{});
  conv.gather_meta(root, doc.meta);
  // This runs after both blocks and metadata are complete, because a break can be judged only when
  // both neighbours are in place.
  if (options.extensions.has(brenk_core::extensions::Extension::east_asian_line_breaks)) {
    drop_wide_breaks(doc.blocks);
    for (auto& [k, v] : doc.meta) drop_wide_breaks_in_meta(v);
  }
  return doc;
}

}  // namespace brenk_readers::docbook
