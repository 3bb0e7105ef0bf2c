// The passes that tidy every inline list after reading: text runs merged, separators collapsed,
// references resolved, citations merged and, when asked, breaks between wide characters removed.
//
// Trees may be far deeper than the markup reader builds (a fold in code wraps once per item), so
// every recursion here runs on a grown stack.
#include "base/stack/segment.hpp"
#include "readers/typst/parser.hpp"
#include "readers/typst/show.hpp"
#include "base/text/utf8.hpp"

namespace brenk_readers::typst {

namespace {

template <class Pass>
void walk_inlines(ast::Blocks& blocks, const Pass& pass, int& depth, bool line_blocks = true);

// The inlines that hold a list the walks go into; most inlines (words and spaces) hold none.
constexpr std::uint64_t kHoldsList =
    show::inline_bits<ast::Emph, ast::Underline, ast::Strong, ast::Strikeout, ast::Superscript, ast::Subscript,
                      ast::SmallCaps, ast::Quoted, ast::Cite, ast::Link, ast::Image, ast::Span, ast::Note>();

// The first pass over the lists (see its visit_inlines below).
struct Tidying {
  std::set<std::string>* labels;
  bool* links;
};
void visit_inlines(ast::Inlines& list, const Tidying& pass, int& depth, bool children_first);
template <class Pass>
void visit_inlines(ast::Inlines& list, const Pass& pass, int& depth, bool children_first = false);

// The lists inside one inline (none for text and separators), each visited with `pass`.
template <class Pass>
void visit_children(ast::Inline& in, const Pass& pass, int& depth, bool children_first) {
  std::visit(
      [&](auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                      std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                      std::is_same_v<T, ast::Image> || std::is_same_v<T, ast::Span>) {
          visit_inlines(node.content, pass, depth, children_first);
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          walk_inlines(node.content, pass, depth, !children_first);
        }
      },
      in.v);
}

template <class Pass>
void visit_inlines(ast::Inlines& list, const Pass& pass, int& depth, bool children_first) {
  grow_every(depth, [&] {
    if (!children_first) pass(list);
    for (auto& in : list) {
      if (((std::uint64_t{1} << in.v.index()) & kHoldsList) == 0) continue;  // holds no list
      visit_children(in, pass, depth, children_first);
    }
    if (children_first) pass(list);
  });
}

// The inline lists of one block, in the order walk_inlines visits them.
template <class Pass>
void walk_block_inlines(ast::Block& b, const Pass& pass, int& depth, bool line_blocks) {
  // line_blocks false marks the wide-break pass, which visits children before parents.
  bool children_first = !line_blocks;
  std::visit(
      [&](auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                      std::is_same_v<T, ast::Header>) {
          visit_inlines(node.content, pass, depth, children_first);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          if (line_blocks)
            for (auto& line : node.lines) visit_inlines(line, pass, depth, children_first);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div>) {
          walk_inlines(node.content, pass, depth, line_blocks);
        } else if constexpr (std::is_same_v<T, ast::BulletList> || std::is_same_v<T, ast::OrderedList>) {
          for (auto& item : node.items) walk_inlines(item, pass, depth, line_blocks);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (auto& item : node.items) {
            visit_inlines(item.term, pass, depth, children_first);
            for (auto& d : item.definitions) walk_inlines(d, pass, depth, line_blocks);
          }
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          auto& cap = node.caption.mut();
          if (cap.short_caption) visit_inlines(*cap.short_caption, pass, depth, children_first);
          walk_inlines(cap.long_caption, pass, depth, line_blocks);
          walk_inlines(node.content, pass, depth, line_blocks);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          auto& t = node.table.mut();
          if (t.caption.short_caption) visit_inlines(*t.caption.short_caption, pass, depth, children_first);
          walk_inlines(t.caption.long_caption, pass, depth, line_blocks);
          auto rows = [&](auto& list) {
            for (auto& row : list)
              for (auto& cell : row.cells) walk_inlines(cell.content, pass, depth, line_blocks);
          };
          rows(t.head.rows);
          for (auto& body : t.bodies) {
            rows(body.head);
            rows(body.body);
          }
          rows(t.foot.rows);
        }
      },
      b.v);
}

template <class Pass>
void walk_inlines(ast::Blocks& blocks, const Pass& pass, int& depth, bool line_blocks) {
  grow_every(depth, [&] {
    for (auto& b : blocks) walk_block_inlines(b, pass, depth, line_blocks);
  });
}

const std::string* reference_name(const ast::Inline& in) {
  const auto* link = in.get_if<ast::Link>();
  if (!link) return nullptr;
  bool is_ref = false;
  for (const auto& c : link->attr().classes) is_ref = is_ref || c == "ref";
  const auto& url = link->target().url;
  if (!is_ref || url.empty() || url[0] != '#') return nullptr;
  return &url;
}

// Adjacent texts joined and runs of separators made one (a soft break when the run holds one),
// in place: most lists need neither, and none is built again. The ids of the anchors met (empty
// spans with an id) go into `labels` on the way, and `links` is set when a list holds a
// reference or two citations. Each list is tidied in one walk that also visits the lists inside
// its elements.
void visit_inlines(ast::Inlines& list, const Tidying& pass, int& depth, bool children_first) {
  grow_every(depth, [&] {
    const std::size_t n = list.size();
    std::size_t w = 0;
    std::size_t cites = 0;
    bool links = false;
    for (std::size_t r = 0; r < n; ++r) {
      ast::Inline& in = list[r];
      const bool plain = in.is<ast::Str>() || in.is<ast::Space>() || in.is<ast::SoftBreak>();
      if (!plain) {
        if (const auto* s = in.get_if<ast::Span>(); s && s->content.empty() && !s->attr->id.empty())
          pass.labels->insert(s->attr->id);
      } else if (w > 0) {
        ast::Inline& prev = list[w - 1];
        if (auto* s = in.get_if<ast::Str>(); s && prev.is<ast::Str>()) {
          prev.as<ast::Str>().text += s->text;
          continue;
        }
        if (is_sep(in) && is_sep(prev)) {
          if (in.is<ast::SoftBreak>()) prev = ast::SoftBreak{};
          continue;
        }
      }
      if (w != r) list[w] = std::move(in);
      ++w;
      if (plain) continue;
      ast::Inline& kept = list[w - 1];
      if (!links) links = (kept.is<ast::Cite>() && ++cites >= 2) || reference_name(kept);
      visit_children(kept, pass, depth, children_first);
    }
    while (list.size() > w) list.pop_back();
    if (links) *pass.links = true;
  });
}

// `cites` is how many citations the list holds: only a list with two has any to merge.
void merge_citations(ast::Inlines& list, std::size_t cites) {
  if (cites < 2) return;
  ast::Inlines out;
  out.reserve(list.size());
  bool held_space = false;
  for (auto& in : list) {
    bool after_cite = !out.empty() && out.back().is<ast::Cite>();
    if (in.is<ast::Space>() && after_cite && !held_space) {
      held_space = true;
      continue;
    }
    if (auto* c = in.get_if<ast::Cite>(); c && after_cite) {
      auto& prev = out.back().as<ast::Cite>();
      for (const auto& citation : c->citations()) prev.citations().push_back(citation);
      for (auto& x : c->content) prev.content.push_back(std::move(x));
      held_space = false;
      continue;
    }
    if (held_space) {
      out.push_back(ast::Space{});
      held_space = false;
    }
    out.push_back(std::move(in));
  }
  if (held_space) out.push_back(ast::Space{});
  list = std::move(out);
}

bool is_east_asian_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x2F00 && c <= 0x2FDF) ||
         (c >= 0x2FF0 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1B000 && c <= 0x1B16F) || (c >= 0x1F200 && c <= 0x1F2FF) ||
         (c >= 0x20000 && c <= 0x2FFFD) || (c >= 0x30000 && c <= 0x3FFFD);
}

const ast::Inlines* children(const ast::Inline& in) {
  return std::visit(
      [](const auto& node) -> const ast::Inlines* {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Emph> || std::is_same_v<T, ast::Underline> ||
                      std::is_same_v<T, ast::Strong> || std::is_same_v<T, ast::Strikeout> ||
                      std::is_same_v<T, ast::Superscript> || std::is_same_v<T, ast::Subscript> ||
                      std::is_same_v<T, ast::SmallCaps> || std::is_same_v<T, ast::Quoted> ||
                      std::is_same_v<T, ast::Cite> || std::is_same_v<T, ast::Link> ||
                      std::is_same_v<T, ast::Span>) {
          return &node.content;
        } else {
          return nullptr;
        }
      },
      in.v);
}

// The first (or last) character of an inline, searched without recursion: a stack of lists.
std::optional<char32_t> edge_char(const ast::Inline& start, bool last) {
  auto own_text = [](const ast::Inline& in) -> std::optional<std::string_view> {
    if (const auto* s = in.get_if<ast::Str>()) return s->text.view();
    if (const auto* m = in.get_if<ast::Math>()) return std::string_view(m->text());
    if (const auto* c = in.get_if<ast::Code>()) return std::string_view(c->text());
    return std::nullopt;
  };
  struct Frame {
    const ast::Inlines* list;
    std::size_t next;
  };
  auto text_char = [&](std::string_view t) -> std::optional<char32_t> {
    if (t.empty()) return std::nullopt;
    return last ? brenk_base::utf8::decode_at(t, brenk_base::utf8::prev_start(t, t.size())) : brenk_base::utf8::decode_at(t, 0);
  };
  if (const auto t = own_text(start)) return text_char(*t);
  const ast::Inlines* kids = children(start);
  if (!kids) return std::nullopt;
  std::vector<Frame> stack{{kids, 0}};
  while (!stack.empty()) {
    auto& f = stack.back();
    if (f.next >= f.list->size()) {
      stack.pop_back();
      continue;
    }
    const ast::Inline& in = last ? (*f.list)[f.list->size() - 1 - f.next] : (*f.list)[f.next];
    ++f.next;
    if (const auto t = own_text(in)) {
      if (auto c = text_char(*t)) return c;
      continue;
    }
    if (const auto* k = children(in)) stack.push_back({k, 0});
  }
  return std::nullopt;
}

void strip_wide_in_inlines(ast::Inlines& list) {
  if (list.size() < 3) return;
  ast::Inlines out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].is<ast::SoftBreak>() && i > 0 && i + 1 < list.size() && !out.empty()) {
      auto before = edge_char(out.back(), true);
      auto after = edge_char(list[i + 1], false);
      if (before && after && is_east_asian_wide(*before) && is_east_asian_wide(*after)) continue;
    }
    out.push_back(std::move(list[i]));
  }
  list = std::move(out);
}

}  // namespace

void run_passes(ast::Blocks& blocks, std::set<std::string> labels, bool east_asian_line_breaks) {
  // Each pass works on one list at a time and looks at nothing outside it but the label set, so
  // passes that need no complete label set share a walk: texts and separators are tidied and
  // anchors collected in the first, references resolved and citations merged in the second.
  //
  // The second pass changes only lists that hold a reference or two citations; the first notes
  // which top-level blocks hold such a list (tidying neither makes nor removes one), and the
  // second walks only those.
  int depth = 0;
  std::vector<char> linked(blocks.size(), 0);
  grow_every(depth, [&] {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      bool any = false;
      walk_block_inlines(blocks[i], Tidying{&labels, &any}, depth, true);
      linked[i] = any ? 1 : 0;
    }
  });
  const auto resolve = [&](ast::Inlines& list) {
    constexpr std::uint64_t kLinkOrCite = show::inline_bits<ast::Link, ast::Cite>();
    std::size_t cites = 0;
    for (auto& in : list) {
      if (((std::uint64_t{1} << in.v.index()) & kLinkOrCite) == 0) continue;
      if (in.is<ast::Cite>()) ++cites;
      const std::string* url = reference_name(in);
      if (!url) continue;
      std::string name = url->substr(1);
      if (labels.count(name)) continue;
      ast::Citation citation;
      citation.id = name;
      ast::Inlines content;
      content.push_back(ast::Str{"[" + name + "]"});
      in = ast::Cite({std::move(citation)}, std::move(content));
      ++cites;
    }
    merge_citations(list, cites);
  };
  grow_every(depth, [&] {
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (linked[i]) walk_block_inlines(blocks[i], resolve, depth, true);
  });
  if (east_asian_line_breaks) walk_inlines(blocks, strip_wide_in_inlines, depth, false);
}

}  // namespace brenk_readers::typst
