/*
 * Rewrites one chapter's block tree by its epub:type values and raw HTML navigation tags.
 * drop_toc_nav cuts out a contents list found between raw nav tags; transform_blocks then walks
 * blocks and inlines with a Transformer, which opens or drops divisions, qualifies identifiers and
 * replaces note references with copies from the NoteMap. A division's role has to be read before
 * normalize runs on it, since normalize moves the epub:type value into the classes. Recursion
 * carries a depth, and content past kMaxNesting is returned untouched.
 */
#include "readers/epub/transform.hpp"

#include "readers/note_copies.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::epub {

namespace {

// Calls f with views into value, so f has to copy whatever it keeps. A start of npos means that no
// token is open.
template <class F>
void for_each_token(std::string_view value, F&& f) {
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < value.size()) {
    std::size_t len = 1;
    char32_t c = brenk_base::utf8::decode_at(value, pos, &len);
    if (len == 0) len = 1;
    if (brenk_base::utf8::is_white_space(c)) {
      if (start != std::string_view::npos) f(value.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += len;
  }
  // The last token has no white space after it to close it, so it is handed over here.
  if (start != std::string_view::npos) f(value.substr(start));
}

const ast::Text* epub_type(const Pairs& pairs) {
  for (const auto& [k, v] : pairs)
    if (k == "epub:type") return &v;
  return nullptr;
}

bool is_space_byte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_toc_nav_open(const ast::RawBlock& raw) {
  if (raw.format() != "html" || !is_nav_open_tag(raw.text())) return false;
  std::string_view text = raw.text();
  std::size_t at = text.find("epub:type=\"");
  if (at == std::string_view::npos) return false;
  // The searched text is 11 characters long, so this looks just past the opening quote. Including
  // the closing quote means the value has to be "toc" alone: "toc landmarks" does not match.
  return text.substr(at + 11, 4) == "toc\"";
}

// Surrounding white space and ASCII case are ignored, so " </NAV> " counts as a close.
bool is_nav_close(const ast::RawBlock& raw) {
  if (raw.format() != "html") return false;
  std::string_view t = raw.text();
  while (!t.empty() && is_space_byte(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space_byte(t.back())) t.remove_suffix(1);
  if (t.size() != 6) return false;
  constexpr std::string_view kClose = "</nav>";
  for (std::size_t i = 0; i < 6; ++i) {
    char c = t[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kClose[i]) return false;
  }
  return true;
}

std::string_view first_class(const ast::Attr& attr) {
  return attr.classes.empty() ? std::string_view() : std::string_view(attr.classes.front());
}

// Touches the attributes only where they change: a span's may be shared with other spans.
template <class AttrBox>
void normalize_box(std::string_view chapter, AttrBox& attr) {
  if (!attr.is_default() && (!attr->id.empty() || epub_type(attr->attrs))) normalize(chapter, attr.mut());
}

class Transformer {
 public:
  explicit Transformer(const TransformContext& c) : c_(c) {}

  // Only a div that is opened up or left out changes a list's shape; every other block is
  // rewritten where it lies, and a list is made anew only from the first such div on.
  ast::Blocks blocks(ast::Blocks in, std::size_t depth) {
    if (depth > kMaxNesting) return in;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const ast::Div* div = in[i].get_if<ast::Div>();
      if (!div || reshaping(*div->attr) == Reshape::Keep) {
        rewrite(in[i], depth);
        continue;
      }
      // The blocks before i are already rewritten and are only moved. Sending them through into
      // would rewrite them again and prefix their identifiers twice.
      ast::Blocks out;
      out.reserve(in.size());
      for (std::size_t k = 0; k < i; ++k) out.push_back(std::move(in[k]));
      for (; i < in.size(); ++i) into(out, std::move(in[i]), depth);
      return out;
    }
    return in;
  }

 private:
  void items(std::vector<ast::Blocks>& xs, std::size_t depth) {
    for (ast::Blocks& x : xs) x = blocks(std::move(x), depth + 1);
  }
  void inlines(ast::Inlines& xs, std::size_t depth) {
    if (depth > kMaxNesting) return;
    for (ast::Inline& x : xs) {
      // Words and spaces, most of a book's inlines, hold nothing to rewrite.
      if (x.is<ast::Str>() || x.is<ast::Space>()) continue;
      // Depth grows by one per inline level here; inline_ passes its own depth on unchanged.
      inline_(x, depth + 1);
    }
  }
  void rows(std::vector<ast::Row>& rs, std::size_t depth) {
    for (ast::Row& r : rs)
      for (ast::Cell& cell : r.cells) cell.content = blocks(std::move(cell.content), depth + 1);
  }

  enum class Reshape { Keep, Open, Drop };
  // What becomes of a div in its list: kept, replaced by its content, or left out.
  static Reshape reshaping(const ast::Attr& attr) {
    std::string_view cls = first_class(attr);
    if (has_any_role(attr.attrs, {"chapter", "subchapter"})) {
      if (cls == "aside" || cls == "section") return Reshape::Open;
    } else if (has_any_role(attr.attrs, {"toc"})) {
      return Reshape::Drop;
    } else if (has_any_role(attr.attrs, {"titlepage", "halftitlepage"})) {
      if (cls != "aside") return Reshape::Drop;
    }
    return Reshape::Keep;
  }

  // Appends what becomes of one block. Opened divisions recurse into the same list, so a chapter
  // section holding a header and a subchapter section with one paragraph yields just the header
  // and the paragraph.
  void into(ast::Blocks& out, ast::Block&& block, std::size_t depth) {
    if (ast::Div* div = block.get_if<ast::Div>()) {
      switch (reshaping(*div->attr)) {
        case Reshape::Open:
          for (ast::Block& b : div->content) {
            // Past the limit the children still reach the list, but unrewritten, so no text is
            // lost.
            if (depth + 1 > kMaxNesting) out.push_back(std::move(b));
            else into(out, std::move(b), depth + 1);
          }
          return;
        case Reshape::Drop: return;
        case Reshape::Keep: break;
      }
    }
    rewrite(block, depth);
    out.push_back(std::move(block));
  }

  // There is no catch-all handler, so a block type added to the variant fails to compile until it
  // is given one here. The inline visitor does have one and lets unlisted types through unchanged.
  void rewrite(ast::Block& block, std::size_t depth) {
    std::visit(ast::overloaded{
        [&](ast::Plain& x) { inlines(x.content, depth); },
        [&](ast::Para& x) { inlines(x.content, depth); },
        [&](ast::LineBlock& x) { for (auto& l : x.lines) inlines(l, depth); },
        [&](ast::CodeBlock& x) { normalize_box(c_.chapter_name, x.attr); },
        [&](ast::RawBlock&) {},
        [&](ast::HorizontalRule&) {},
        [&](ast::BlockQuote& x) { x.content = blocks(std::move(x.content), depth + 1); },
        [&](ast::OrderedList& x) { items(x.items, depth); },
        [&](ast::BulletList& x) { items(x.items, depth); },
        [&](ast::DefinitionList& x) {
          for (auto& item : x.items) {
            inlines(item.term, depth);
            items(item.definitions, depth);
          }
        },
        [&](ast::Header& x) {
          normalize_box(c_.chapter_name, x.attr);
          inlines(x.content, depth);
        },
        [&](ast::TableBlock& x) {
          ast::Table& t = x.table.mut();
          normalize(c_.chapter_name, t.attr);
          rows(t.head.rows, depth);
          for (auto& body : t.bodies) {
            rows(body.head, depth);
            rows(body.body, depth);
          }
          rows(t.foot.rows, depth);
        },
        [&](ast::Figure& x) {
          normalize_box(c_.chapter_name, x.attr);
          if (!x.caption.is_default()) {
            ast::Caption& cap = x.caption.mut();
            if (cap.short_caption) inlines(*cap.short_caption, depth);
            cap.long_caption = blocks(std::move(cap.long_caption), depth + 1);
          }
          x.content = blocks(std::move(x.content), depth + 1);
        },
        [&](ast::Div& x) {
          normalize_box(c_.chapter_name, x.attr);
          x.content = blocks(std::move(x.content), depth + 1);
        },
    }, block.v);
  }

  // Links are handled ahead of the visit because a note reference replaces x itself, which must
  // not happen while a visitor holds a reference into it.
  void inline_(ast::Inline& x, std::size_t depth) {
    if (ast::Link* link = x.get_if<ast::Link>()) {
      const ast::Attr& attr = link->attr();
      const std::string& url = link->target().url;
      // Only a fragment within the same chapter is expanded, since the map holds that chapter's
      // notes. Other links fall through and are normalized like the rest.
      if (has_any_role(attr.attrs, {"noteref"}) && !url.empty() && url[0] == '#') {
        // The view into url stays valid here: the note is built completely before the assignment
        // destroys the link.
        x = note_reference(std::string_view(url).substr(1), depth);
        return;
      }
      normalize(c_.chapter_name, link->attr());
      inlines(link->content, depth);
      return;
    }
    std::visit(ast::overloaded{
        [&](ast::Emph& y) { inlines(y.content, depth); },
        [&](ast::Underline& y) { inlines(y.content, depth); },
        [&](ast::Strong& y) { inlines(y.content, depth); },
        [&](ast::Strikeout& y) { inlines(y.content, depth); },
        [&](ast::Superscript& y) { inlines(y.content, depth); },
        [&](ast::Subscript& y) { inlines(y.content, depth); },
        [&](ast::SmallCaps& y) { inlines(y.content, depth); },
        [&](ast::Quoted& y) { inlines(y.content, depth); },
        [&](ast::Cite& y) {
          if (!y.citations().empty())
            for (auto& cit : y.citations()) {
              inlines(cit.prefix, depth);
              inlines(cit.suffix, depth);
            }
          inlines(y.content, depth);
        },
        [&](ast::Code& y) {
          const ast::Attr& a = static_cast<const ast::Code&>(y).attr();
          // Looks through the const accessor first and asks for the mutable attributes only when
          // there is an identifier or a key to process.
          if (!a.id.empty() || !a.attrs.empty()) normalize(c_.chapter_name, y.attr());
        },
        [&](ast::Image& y) {
          const ast::Attr& a = static_cast<const ast::Image&>(y).attr();
          if (!a.id.empty() || !a.attrs.empty()) normalize(c_.chapter_name, y.attr());
          inlines(y.content, depth);
        },
        [&](ast::Note& y) { y.content = blocks(std::move(y.content), depth + 1); },
        [&](ast::Span& y) {
          normalize_box(c_.chapter_name, y.attr);
          inlines(y.content, depth);
        },
        [&](auto&) {},
    }, x.v);
  }

  ast::Inline note_reference(std::string_view id, std::size_t depth) {
    // Inside a note, references stay raw. This ends the recursion: a note that refers to itself,
    // or two that refer to each other, would otherwise expand without end.
    if (!c_.expand_notes) return ast::RawInline("noteref", std::string(id));
    ast::Blocks copy;
    if (c_.notes) {
      auto it = c_.notes->find(id);
      if (it != c_.notes->end()) {
        // Charged before the copy is made, so a refused note costs no copying.
        if (c_.note_allowance && !note_copies::charge_copy(*c_.note_allowance, it->second))
          return ast::RawInline("noteref", std::string(id));
        // Copied rather than moved, because several references may name the same note. The stored
        // blocks are still untransformed, so each copy gets its identifiers prefixed exactly once.
        // An unknown identifier leaves the copy empty and gives an empty note.
        copy = it->second;
      }
    }
    TransformContext inner = c_;
    inner.expand_notes = false;
    // The Transformer keeps only a reference to its context, so inner has to outlive t.
    Transformer t(inner);
    return ast::Note{t.blocks(std::move(copy), depth + 1)};
  }

  const TransformContext& c_;
};

}  // namespace

// True when any token of the epub:type value equals one of the types. Whole tokens are compared,
// case included, so "subchapter" does not count as "chapter".
bool has_any_role(const Pairs& pairs, std::initializer_list<std::string_view> types) {
  const ast::Text* value = epub_type(pairs);
  if (!value) return false;
  bool found = false;
  for_each_token(*value, [&](std::string_view token) {
    for (std::string_view t : types)
      if (token == t) found = true;
  });
  return found;
}

// In chapter "ch1.xhtml", an identifier "s2" with epub:type "footnote z" becomes "ch1.xhtml_s2"
// with the classes "footnote" and "z" appended. It must run once per attribute set, as a second
// call would add the prefix again.
void normalize(std::string_view chapter_name, ast::Attr& attr) {
  for (auto it = attr.attrs.begin(); it != attr.attrs.end(); ++it) {
    if (it->first != "epub:type") continue;
    // The value is moved out before the erase destroys it. The erase also invalidates the
    // iterator, which is why the loop has to end after this pair.
    std::string value = std::move(it->second);
    attr.attrs.erase(it);
    for_each_token(value, [&](std::string_view token) { attr.classes.emplace_back(token); });
    break;
  }
  if (!attr.id.empty()) {
    std::string id;
    id.reserve(chapter_name.size() + 1 + attr.id.size());
    id.append(chapter_name);
    id += '_';
    id.append(attr.id);
    attr.id = std::move(id);
  }
}

// The fifth character has to end the tag name, so "<navigation>" is refused. The length test makes
// reading it possible.
bool is_nav_open_tag(std::string_view text) {
  if (text.size() <= 4 || text.substr(0, 4) != "<nav") return false;
  char c = text[4];
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '>';
}

ast::Blocks drop_toc_nav(ast::Blocks blocks, std::size_t depth) {
  if (depth > kMaxNesting) return blocks;
  // Blocks stay in their list; those inside a table of contents leave it, and the blocks after
  // them move up.
  std::size_t kept = 0;
  // Number of nav elements open at this list level, counted from the contents nav. For toc nav,
  // list, nav, end, end it goes 1, 1, 2, 1, 0; those five blocks go and the next is kept. Without
  // a closing tag, everything to the end of the list goes.
  std::size_t open = 0;
  auto nested = [&](ast::Blocks& xs) { xs = drop_toc_nav(std::move(xs), depth + 1); };
  for (ast::Block& b : blocks) {
    const ast::RawBlock* raw = b.get_if<ast::RawBlock>();
    if (open == 0) {
      if (raw && is_toc_nav_open(*raw)) {
        open = 1;
        continue;
      }
      // Kept containers are searched with a count of their own, so a nav has to open and close
      // within one list.
      if (auto* q = b.get_if<ast::BlockQuote>()) nested(q->content);
      else if (auto* ol = b.get_if<ast::OrderedList>()) for (auto& i : ol->items) nested(i);
      else if (auto* ul = b.get_if<ast::BulletList>()) for (auto& i : ul->items) nested(i);
      else if (auto* f = b.get_if<ast::Figure>()) nested(f->content);
      else if (auto* d = b.get_if<ast::Div>()) nested(d->content);
      if (&b != &blocks[kept]) blocks[kept] = std::move(b);
      ++kept;
      continue;
    }
    if (raw && raw->format() == "html") {
      // Runs only while open is at least 1, so the decrement below cannot wrap around.
      if (is_nav_open_tag(raw->text())) ++open;
      else if (is_nav_close(*raw)) --open;
    }
  }
  blocks.erase(blocks.begin() + kept, blocks.end());
  return blocks;
}

// Starts the walk at the given depth. The context is held by reference and is needed only until
// this call returns.
ast::Blocks transform_blocks(ast::Blocks blocks, const TransformContext& context, std::size_t depth) {
  Transformer t(context);
  return t.blocks(std::move(blocks), depth);
}

}  // namespace brenk_readers::epub
