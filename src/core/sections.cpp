// Tables of contents and section numbers.
//
// Only headings at the top level and inside divisions (at any depth) take part. The walks over
// division and inline nesting continue on a grown stack when little remains, so hostile depth
// can neither crash them nor make them skip headings.
#include "core/sections.hpp"

#include <algorithm>

#include "base/stack/segment.hpp"

namespace brenk_core::sections {

namespace ast = brenk_ast::ast;

namespace sections_detail {

constexpr std::string_view kUnnumbered = "unnumbered";
constexpr std::string_view kTocNumberClass = "toc-section-number";
constexpr std::string_view kHeaderNumberClass = "header-section-number";
constexpr std::string_view kNumberKey = "number";

// Maps any level to 1..6, so that the result less one is a valid index into Counters::counts. Zero
// and negative levels give 1, 7 up to UINT32_MAX give 6, and anything larger gives 1.
int clamp_level(std::int64_t level) {
  if (level < 1) return 1;
  if (level <= 6) return static_cast<int>(level);
  if (level <= static_cast<std::int64_t>(UINT32_MAX)) return 6;
  return 1;
}

// Compares levels after clamping, and includes headings marked unnumbered. `best` stays empty when
// there is no heading.
void min_level_walk(const ast::Blocks& blocks, std::optional<int>& best) {
  for (const auto& b : blocks) {
    if (auto* h = b.get_if<ast::Header>()) {
      int l = clamp_level(h->level);
      if (!best || l < *best) best = l;
    } else if (auto* d = b.get_if<ast::Div>()) {
      brenk_base::stack::grow([&] { min_level_walk(d->content, best); });
    }
  }
}

// The smallest level in use becomes the base: where headings start at level 2, the first is
// numbered "1" and not "0.1". Without headings the base is 1.
Counters fresh_counters(const ast::Blocks& blocks) {
  Counters c;
  c.base = std::clamp(min_heading_level(blocks).value_or(1), 1, 6);
  return c;
}

ast::Inline number_span(std::string_view cls, std::string text) {
  ast::Attr attr;
  attr.classes.emplace_back(cls);
  ast::Inlines content;
  content.push_back(ast::Str{std::move(text)});
  return ast::Span{std::move(attr), std::move(content)};
}

// Declared ahead because cleaned() and clean_into() call each other, once for each level of
// nesting.
void clean_into(const ast::Inlines& in, ast::Inlines& out);

// Starts from an empty node and fills it with cleaned content, so notes and links are dropped at
// every depth. The `requires` tests carry over the fields that only some node types have; a field
// not named here is lost from the entry.
template <class T>
ast::Inline cleaned(const T& node) {
  T copy;
  if constexpr (requires { copy.quote_type; }) copy.quote_type = node.quote_type;
  if constexpr (std::is_same_v<T, ast::Cite>) copy.citations() = node.citations();
  if constexpr (requires { copy.attr; }) {
    copy.attr = node.attr;
    // An entry stands beside its heading: an id of its own would be a second one.
    if (!copy.attr->id.empty()) copy.attr.mut().id.clear();
  }
  brenk_base::stack::grow([&] { clean_into(node.content, copy.content); });
  return copy;
}

// Appends to `out` without clearing it, so a section number already there stays in front. A link
// vanishes but its content is spliced in at the same place: Emph[Link[a], Note] becomes Emph[a].
// The last, generic case copies a node as it is, so a new inline kind with nested content needs a
// case of its own.
void clean_into(const ast::Inlines& in, ast::Inlines& out) {
  for (const auto& il : in) {
    std::visit(ast::overloaded{
                   [&](const ast::Note&) {},
                   [&](const ast::Link& l) { brenk_base::stack::grow([&] { clean_into(l.content, out); }); },
                   [&](const ast::Emph& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Underline& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Strong& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Strikeout& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Superscript& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Subscript& x) { out.push_back(cleaned(x)); },
                   [&](const ast::SmallCaps& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Quoted& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Cite& x) { out.push_back(cleaned(x)); },
                   [&](const ast::Span& x) { out.push_back(cleaned(x)); },
                   // Raw markup of the heading (an anchor, a tag pair) would repeat its ids
                   // and nest its links in the entry's.
                   [&](const ast::RawInline&) {},
                   [&](const ast::Code& x) {
                     ast::Inline copy = x;
                     if (!x.attr().id.empty()) copy.as<ast::Code>().attr().id.clear();
                     out.push_back(std::move(copy));
                   },
                   [&](const ast::Image& x) {
                     ast::Inline copy = x;
                     if (!x.attr().id.empty()) copy.as<ast::Image>().attr().id.clear();
                     out.push_back(std::move(copy));
                   },
                   [&](const auto&) { out.push_back(il); },
               },
               il.v);
  }
}

// Holds references to the counters and the entry list, so both must outlive the walk.
struct Collect {
  std::uint32_t depth;
  bool number_sections;
  bool link_anchors;
  Counters& counters;
  std::vector<Entry>& entries;

  void walk(const ast::Blocks& blocks) {
    for (const auto& b : blocks) {
      if (auto* h = b.get_if<ast::Header>()) {
        heading(*h);
      } else if (auto* d = b.get_if<ast::Div>()) {
        brenk_base::stack::grow([&] { walk(d->content); });
      }
    }
  }

  void heading(const ast::Header& h) {
    // The counters advance before the level test, so a heading that gets no entry still uses up
    // its number. A heading of level 0 counts as level 1 and is left out, and the next level 1
    // heading is then 2.
    auto number = counters.advance(h.level, h.attr->classes);
    // This tests the level as written, not the clamped one: with a depth of 6, a level 7 heading
    // is left out although it counts as level 6.
    if (h.level < 1 || h.level > static_cast<std::int64_t>(depth)) return;
    ast::Inlines inlines;
    if (number && number_sections) {
      inlines.push_back(number_span(kTocNumberClass, std::move(*number)));
      inlines.push_back(ast::Space{});
    }
    clean_into(h.content, inlines);
    const auto& id = h.attr->id;
    // An id of "intro" gives a link to "#intro", which itself has the id "toc-intro" when
    // link_anchors is set. A heading without an id has nothing to point at, so its entry stays
    // unlinked.
    if (!id.empty()) {
      ast::Link link;
      if (link_anchors) {
        ast::Attr a;
        a.id = "toc-" + id;
        link.attr() = std::move(a);
      }
      link.content = std::move(inlines);
      link.target() = ast::Target{"#" + id, ""};
      inlines = ast::Inlines{};
      inlines.push_back(std::move(link));
    }
    entries.push_back(Entry{h.level, std::move(inlines)});
  }
};

// Calls advance() in the same order as Collect, which keeps the counted numbers of body and
// contents equal. Each run puts another number span before the heading's text, so run it once per
// document.
void number_walk(ast::Blocks& blocks, Counters& counters) {
  for (auto& b : blocks) {
    if (auto* h = b.get_if<ast::Header>()) {
      auto number = counters.advance(h->level, h->attr->classes);
      if (!number) continue;
      auto& attr = h->attr.mut();
      std::string shown;
      auto existing = std::find_if(attr.attrs.begin(), attr.attrs.end(),
                                   [](const auto& kv) { return kv.first == kNumberKey; });
      // A number attribute already present is shown in place of the counted one. The counter has
      // moved on all the same, so later headings still count this one.
      if (existing != attr.attrs.end()) {
        shown = existing->second;
      } else {
        // The attribute takes a copy first; only then may the string be moved into `shown`.
        attr.attrs.emplace_back(std::string(kNumberKey), *number);
        shown = std::move(*number);
      }
      ast::Inlines content;
      content.reserve(h->content.size() + 2);
      content.push_back(number_span(kHeaderNumberClass, std::move(shown)));
      content.push_back(ast::Space{});
      for (auto& il : h->content) content.push_back(std::move(il));
      h->content = std::move(content);
    } else if (auto* d = b.get_if<ast::Div>()) {
      brenk_base::stack::grow([&] { number_walk(d->content, counters); });
    }
  }
}

}  // namespace sections_detail

// An unnumbered heading returns before any count changes, so it neither uses a number nor restarts
// the deeper ones. With base 2, levels 2, 3, 3, 2 give "1", "1.1", "1.2", "2".
std::optional<std::string> Counters::advance(std::int64_t level, const std::vector<std::string>& classes) {
  for (const auto& c : classes)
    if (c == sections_detail::kUnnumbered) return std::nullopt;
  int l = sections_detail::clamp_level(level);
  counts[l - 1] += 1;
  for (int k = l; k < 6; ++k) counts[k] = 0;
  std::string number;
  // A skipped level shows as 0: with base 1, level 1 followed by level 3 gives "1" and "1.0.1".
  // The min() keeps at least one component when a heading lies above the base.
  for (int k = std::min(base, l); k <= l; ++k) {
    if (!number.empty()) number += '.';
    number += std::to_string(counts[k - 1]);
  }
  return number;
}

std::optional<int> min_heading_level(const ast::Blocks& blocks) {
  std::optional<int> best;
  sections_detail::min_level_walk(blocks, best);
  return best;
}

ast::Inlines clean_toc_inlines(const ast::Inlines& inlines) {
  ast::Inlines out;
  sections_detail::clean_into(inlines, out);
  return out;
}

std::vector<ast::Blocks> nest(std::vector<Entry> entries) {
  // Iterative: an explicit stack of open lists keeps deep level runs off the call stack.
  struct Open {
    // The level of the entry that owns this list, not of the items in it.
    std::int64_t level;
    std::vector<ast::Blocks> items;
  };
  std::vector<Open> open;
  // The root list has the lowest possible level and is never closed, since the loops below stop at
  // size 1.
  open.push_back(Open{INT64_MIN, {}});
  // Closes the innermost open list into the last item of its parent.
  auto close_one = [&] {
    // The parent has an item to receive the list, because every list but the root is opened right
    // after its owner was added to the parent. The move must precede pop_back(), which destroys
    // the element.
    Open top = std::move(open.back());
    open.pop_back();
    open.back().items.back().push_back(ast::BulletList{std::move(top.items)});
  };
  // Levels 1, 2, 2, 1 give two outer items, the first holding a list of two. Levels 1, 3, 2 put
  // both later entries side by side under the first, as a skipped level adds no empty list.
  for (auto& e : entries) {
    // The entry belongs to the innermost open list whose owner has a smaller level.
    while (open.size() > 1 && open.back().level >= e.level) {
      // An entry without children leaves its list empty; dropping it avoids an empty bullet list
      // under the item.
      if (open.back().items.empty()) open.pop_back();
      else close_one();
    }
    ast::Blocks item;
    item.push_back(ast::Plain{std::move(e.inlines)});
    open.back().items.push_back(std::move(item));
    open.push_back(Open{e.level, {}});
  }
  while (open.size() > 1) {
    if (open.back().items.empty()) open.pop_back();
    else close_one();
  }
  return std::move(open.back().items);
}

// Spans survive the cleaning, so headings already numbered in place bring their number span into
// the entries.
std::optional<ast::Block> build_toc(const ast::Blocks& blocks, std::uint32_t depth, bool number_sections,
                                    bool link_anchors) {
  Counters counters = sections_detail::fresh_counters(blocks);
  std::vector<Entry> entries;
  sections_detail::Collect{depth, number_sections, link_anchors, counters, entries}.walk(blocks);
  if (entries.empty()) return std::nullopt;
  return ast::Block{ast::BulletList{nest(std::move(entries))}};
}

void number_sections(ast::Blocks& blocks) {
  Counters counters = sections_detail::fresh_counters(blocks);
  sections_detail::number_walk(blocks, counters);
}

}  // namespace brenk_core::sections
