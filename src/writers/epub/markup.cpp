#include "writers/epub/markup.hpp"

#include <utility>
#include <vector>

#include "core/media/media.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/uri.hpp"
#include "writers/common/xml_name.hpp"

namespace brenk_writers::epub::markup {

namespace ast = brenk_ast::ast;
namespace raw_xml = brenk_writers::html::raw_xml;

namespace markup_detail {

bool is_html(std::string_view format) { return format == "html" || format == "html5" || format == "html4"; }

// What the walk saw in one inline list, its own nodes only (not those nested below them).
struct Holds {
  bool links = false;
  bool raw = false;
  bool images = false;
};

// A visitor says what it changes: `kIds` (it has `id(std::string_view)`, returning the id's
// replacement, if any), `kInlines` (`inlines(ast::Inlines&)`, called on every list after the
// lists below it) and `kRawBlocks` (`raw_block(ast::RawBlock&)`). Its `inlines` may also take
// the list's Holds, so that it need not scan a list for nodes the walk has just passed over. A
// visitor that takes the contents of some links into the lists holding them says which with
// `splices(const Link&)`, and its `inlines` is then told whether the list is such a content.
// The walk is made for each visitor, so a pass pays only for what it looks at.
template <class V>
class Walker {
 public:
  explicit Walker(V& v) : v_(v) {}

  void blocks(ast::Blocks& bs) {
    brenk_base::stack::grow([&] {
      for (auto& b : bs) block(b);
    });
  }

 private:
  V& v_;

  template <class A>
  void boxed(A& attr) {
    if constexpr (V::kIds) {
      if (attr->id.empty()) return;
      if (auto r = v_.id(attr->id)) attr.mut().id = std::move(*r);
    }
  }
  void plain(ast::Attr& attr) {
    if constexpr (V::kIds) {
      if (attr.id.empty()) return;
      if (auto r = v_.id(attr.id)) attr.id = std::move(*r);
    }
  }

  // Attributes are read through const access: asking a code span, link or image for its
  // attributes the other way gives it a box of its own even when it has none.
  void inlines(ast::Inlines& xs, bool spliced = false) {
    brenk_base::stack::grow([&] {
      Holds held;
      for (auto& x : xs) {
        // Words and spaces, most of a text, hold nothing a visitor looks at.
        if (std::holds_alternative<ast::Str>(x.v) || std::holds_alternative<ast::Space>(x.v)) continue;
        std::visit(ast::overloaded{
                       [&](ast::Note& n) { blocks(n.content); },
                       [&](ast::Cite& c) {
                         for (auto& citation : c.citations()) {
                           inlines(citation.prefix);
                           inlines(citation.suffix);
                         }
                         inlines(c.content);
                       },
                       [&](ast::Code& c) {
                         if constexpr (V::kIds) {
                           if (!std::as_const(c).attr().id.empty())
                             if (auto r = v_.id(c.attr().id)) c.attr().id = std::move(*r);
                         }
                       },
                       [&](ast::Link& l) {
                         held.links = true;
                         if constexpr (V::kIds) {
                           if (!std::as_const(l).attr().id.empty())
                             if (auto r = v_.id(l.attr().id)) l.attr().id = std::move(*r);
                         }
                         if constexpr (requires { v_.splices(std::as_const(l)); })
                           inlines(l.content, v_.splices(std::as_const(l)));
                         else
                           inlines(l.content);
                       },
                       [&](ast::Image& i) {
                         held.images = true;
                         if constexpr (requires { v_.image(std::as_const(i)); }) v_.image(std::as_const(i));
                         if constexpr (V::kIds) {
                           if (!std::as_const(i).attr().id.empty())
                             if (auto r = v_.id(i.attr().id)) i.attr().id = std::move(*r);
                         }
                         inlines(i.content);
                       },
                       [&](ast::Span& s) {
                         boxed(s.attr);
                         inlines(s.content);
                       },
                       [&](ast::Str&) {}, [&](ast::Space&) {}, [&](ast::SoftBreak&) {}, [&](ast::LineBreak&) {},
                       [&](ast::Math&) {}, [&](ast::RawInline&) { held.raw = true; },
                       [&](auto& other) { inlines(other.content); },
                   },
                   x.v);
      }
      if constexpr (requires { v_.inlines(xs, spliced, held); })
        v_.inlines(xs, spliced, held);
      else if constexpr (requires { v_.inlines(xs, held); })
        v_.inlines(xs, held);
      else if constexpr (V::kInlines)
        v_.inlines(xs);
    });
  }

  void rows(std::vector<ast::Row>& rs) {
    for (auto& r : rs) {
      boxed(r.attr);
      for (auto& c : r.cells) {
        boxed(c.attr);
        blocks(c.content);
      }
    }
  }

  void caption(ast::Caption& c) {
    if (c.short_caption) inlines(*c.short_caption);
    blocks(c.long_caption);
  }

  void block(ast::Block& b) {
    std::visit(ast::overloaded{
                   [&](ast::Plain& x) { inlines(x.content); },
                   [&](ast::Para& x) { inlines(x.content); },
                   [&](ast::LineBlock& x) {
                     for (auto& line : x.lines) inlines(line);
                   },
                   [&](ast::CodeBlock& x) { boxed(x.attr); },
                   [&](ast::RawBlock& x) {
                     if constexpr (V::kRawBlocks) v_.raw_block(x);
                   },
                   [&](ast::BlockQuote& x) { blocks(x.content); },
                   [&](ast::OrderedList& x) {
                     for (auto& item : x.items) blocks(item);
                   },
                   [&](ast::BulletList& x) {
                     for (auto& item : x.items) blocks(item);
                   },
                   [&](ast::DefinitionList& x) {
                     for (auto& item : x.items) {
                       inlines(item.term);
                       for (auto& d : item.definitions) blocks(d);
                     }
                   },
                   [&](ast::Header& x) {
                     boxed(x.attr);
                     inlines(x.content);
                   },
                   [&](ast::HorizontalRule&) {},
                   [&](ast::TableBlock& x) {
                     if (x.table.is_default()) return;
                     ast::Table& t = x.table.mut();
                     plain(t.attr);
                     caption(t.caption);
                     plain(t.head.attr);
                     rows(t.head.rows);
                     for (auto& body : t.bodies) {
                       plain(body.attr);
                       rows(body.head);
                       rows(body.body);
                     }
                     plain(t.foot.attr);
                     rows(t.foot.rows);
                   },
                   [&](ast::Figure& x) {
                     boxed(x.attr);
                     if (!x.caption.is_default()) caption(x.caption.mut());
                     blocks(x.content);
                   },
                   [&](ast::Div& x) {
                     boxed(x.attr);
                     blocks(x.content);
                   },
               },
               b.v);
  }
};

// Links to nothing the book holds give way to their text.
void unwrap_links(ast::Inlines& xs, const media::IdMap& map, raw_xml::Dialect dialect) {
  std::vector<char> dangling;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    auto* link = xs[i].get_if<ast::Link>();
    if (!link) continue;
    if (auto address = book_address(link->target().url, map, dialect)) {
      if (*address != link->target().url) link->target().url = std::move(*address);
      continue;
    }
    if (dangling.empty()) dangling.resize(xs.size(), 0);
    dangling[i] = 1;
  }
  if (dangling.empty()) return;
  ast::Inlines out;
  out.reserve(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (!dangling[i]) {
      out.push_back(std::move(xs[i]));
      continue;
    }
    auto& link = xs[i].as<ast::Link>();
    const ast::Attr& attr = link.attr();
    if (attr.id.empty() && attr.classes.empty() && attr.attrs.empty()) {
      for (auto& c : link.content) out.push_back(std::move(c));
      continue;
    }
    // The link's attributes (an id another link may point at) stay on a span.
    ast::Span span;
    span.attr = attr;
    span.content = std::move(link.content);
    out.emplace_back(std::move(span));
  }
  xs = std::move(out);
}

// The public visitor, each part called when it is set.
struct FunctionVisitor {
  static constexpr bool kIds = true, kInlines = true, kRawBlocks = true;
  const Visitor& v;
  std::optional<std::string> id(std::string_view id) { return v.id ? v.id(id) : std::nullopt; }
  void inlines(ast::Inlines& xs) {
    if (v.inlines) v.inlines(xs);
  }
  void raw_block(ast::RawBlock& raw) {
    if (v.raw_block) v.raw_block(raw);
  }
};

// Each image as it is reached, and the lists that hold an image of their own; nothing else.
struct ImageVisitor {
  static constexpr bool kIds = false, kInlines = true, kRawBlocks = false;
  const std::function<void(const ast::Target&)>& on_image;
  const std::function<void(ast::Inlines&)>& on_list;
  void image(const ast::Image& i) const { on_image(i.target()); }
  void inlines(ast::Inlines& xs, const Holds& held) const {
    if (held.images) on_list(xs);
  }
};

// Ids as the dialect writes them.
struct IdMapper {
  static constexpr bool kIds = true, kInlines = false, kRawBlocks = false;
  raw_xml::Dialect dialect;
  std::optional<std::string> id(std::string_view id) const {
    std::string mapped = raw_xml::id_for(id, dialect);
    if (mapped == id) return std::nullopt;
    return mapped;
  }
};

// Raw HTML re-serialised for the dialect.
struct RawSettler {
  static constexpr bool kIds = false, kInlines = true, kRawBlocks = true;
  raw_xml::Options options;

  void raw_block(ast::RawBlock& raw) const {
    if (!is_html(raw.format())) return;
    std::string settled = raw_xml::block(raw.text(), options);
    if (settled != raw.text()) raw = ast::RawBlock(raw.format(), std::move(settled));
  }

  void inlines(ast::Inlines& xs) const {
    std::vector<raw_xml::Piece> pieces;
    std::vector<std::size_t> at;
    bool content = false;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const auto* raw = xs[i].get_if<ast::RawInline>();
      if (raw && is_html(raw->format())) {
        pieces.push_back(raw_xml::Piece{raw->text(), content});
        at.push_back(i);
        content = false;
      } else if (!raw) {
        content = true;
      }
    }
    if (pieces.empty()) return;
    // Whether a link of the tree holds this list is not known here: the renderer decides
    // again, on the settled text.
    raw_xml::InlineRun run = raw_xml::inlines(pieces, options);
    bool hides = false;
    for (std::size_t k = 0; k < at.size(); ++k) {
      const auto& raw = xs[at[k]].as<ast::RawInline>();
      if (run.texts[k] != raw.text()) xs[at[k]] = ast::RawInline(raw.format(), std::move(run.texts[k]));
      hides = hides || run.hidden_after[k];
    }
    if (!hides) return;
    // What markup left out with its content encloses goes with it.
    ast::Inlines kept;
    kept.reserve(xs.size());
    bool hidden = false;
    std::size_t k = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (k < at.size() && at[k] == i) {
        hidden = run.hidden_after[k++];
        kept.push_back(std::move(xs[i]));
      } else if (!hidden) {
        kept.push_back(std::move(xs[i]));
      }
    }
    xs = std::move(kept);
  }
  // A list without raw inlines has nothing to settle.
  void inlines(ast::Inlines& xs, const Holds& held) const {
    if (held.raw) inlines(xs);
  }
};

// Both in one walk: settling reads no id and mapping reads no raw text, so neither sees the
// other's work.
struct IdsAndRawSettler : IdMapper, RawSettler {
  static constexpr bool kIds = true, kInlines = true, kRawBlocks = true;
};

// Whether book_address gives the address an address, without writing it.
bool leads_somewhere(std::string_view url, const media::IdMap& map, raw_xml::Dialect dialect);

// Links resolved, then raw HTML settled with the links' addresses, list by list. Settling a list
// reads only that list, so each list is settled once it holds what it finally holds: the
// content of a link given way to its text is settled with the list it joins.
struct LinkResolver : RawSettler {
  static constexpr bool kIds = false, kInlines = true, kRawBlocks = true;
  const media::IdMap* map = nullptr;
  raw_xml::Dialect dialect{};

  // What unwrap_links does with the link's content: moved into the list holding the link when
  // the link leads nowhere the book holds and has no attributes to keep on a span.
  bool splices(const ast::Link& link) const {
    const ast::Attr& attr = link.attr();
    return attr.id.empty() && attr.classes.empty() && attr.attrs.empty() &&
           !leads_somewhere(link.target().url, *map, dialect);
  }
  void inlines(ast::Inlines& xs, bool spliced, const Holds& held) {
    // The contents a link gives way to may bring raw inlines into the list.
    if (held.links) unwrap_links(xs, *map, dialect);
    if (!spliced && (held.links || held.raw)) RawSettler::inlines(xs);
  }
};

template <class V>
void walk_with(ast::Blocks& blocks, V& visitor) {
  Walker<V>(visitor).blocks(blocks);
}

raw_xml::Options settle_options(raw_xml::Dialect dialect, const raw_xml::Addresses* addresses) {
  raw_xml::Options options;
  options.dialect = dialect;
  options.addresses = addresses;
  return options;
}

}  // namespace markup_detail

using namespace markup_detail;

void walk(ast::Blocks& blocks, const Visitor& visitor) {
  FunctionVisitor v{visitor};
  walk_with(blocks, v);
}

void for_each_image(ast::Blocks& blocks, const std::function<void(const ast::Target&)>& on_image,
                    const std::function<void(ast::Inlines&)>& on_list) {
  ImageVisitor v{on_image, on_list};
  walk_with(blocks, v);
}

void map_ids(ast::Blocks& blocks, raw_xml::Dialect dialect) {
  IdMapper v{dialect};
  walk_with(blocks, v);
}

void settle_raw_html(ast::Blocks& blocks, raw_xml::Dialect dialect, const raw_xml::Addresses* addresses) {
  RawSettler v{settle_options(dialect, addresses)};
  walk_with(blocks, v);
}

void map_ids_and_settle_raw_html(ast::Blocks& blocks, raw_xml::Dialect dialect,
                                 const raw_xml::Addresses* addresses) {
  IdsAndRawSettler v;
  v.dialect = dialect;
  v.options = settle_options(dialect, addresses);
  walk_with(blocks, v);
}

namespace markup_detail {

// The chapter file an in-book address leads to (end() of the map when none) and the id as
// written; for any other address, whether it is a URI a page may point at.
struct Destination {
  bool in_book = false;
  media::IdMap::const_iterator file;
  std::string id;
  bool uri = false;
};

Destination destination(std::string_view url, const media::IdMap& map, raw_xml::Dialect dialect) {
  Destination d;
  if (url.starts_with('#')) {
    d.in_book = true;
    std::string_view rest = url.substr(1);
    d.id = raw_xml::id_for(rest, dialect);
    d.file = map.find(d.id);
    if (d.file == map.end() && rest.find('%') != std::string_view::npos) {
      d.id = raw_xml::id_for(brenk_core::media::percent_decode(rest), dialect);
      d.file = map.find(d.id);
    }
    return d;
  }
  std::size_t colon = url.find(':');
  d.uri = colon != std::string_view::npos && !media::is_windows_drive_path(url) &&
          common::uri::is_uri_scheme(url.substr(0, colon));
  return d;
}

bool leads_somewhere(std::string_view url, const media::IdMap& map, raw_xml::Dialect dialect) {
  const Destination d = destination(url, map, dialect);
  return d.in_book ? d.file != map.end() : d.uri;
}

}  // namespace markup_detail

std::optional<std::string> book_address(std::string_view url, const media::IdMap& map, raw_xml::Dialect dialect) {
  const Destination d = destination(url, map, dialect);
  if (d.in_book) {
    if (d.file == map.end()) return std::nullopt;
    return common::xml_name::encode_uri(d.file->second + "#" + d.id, false);
  }
  if (!d.uri) return std::nullopt;
  return common::xml_name::encode_uri(url, false);
}

void resolve_links(ast::Blocks& blocks, const media::IdMap& map, raw_xml::Dialect dialect) {
  raw_xml::Addresses addresses;
  addresses.link = [&](std::string_view href) { return book_address(href, map, dialect); };
  addresses.picture = [](std::string_view src) -> std::optional<std::string> {
    // Raw pictures are not packaged: only those the page itself carries stay.
    if (src.starts_with("data:")) return std::string(src);
    return std::nullopt;
  };
  LinkResolver v;
  v.options = settle_options(dialect, &addresses);
  v.map = &map;
  v.dialect = dialect;
  walk_with(blocks, v);
}

}  // namespace brenk_writers::epub::markup
