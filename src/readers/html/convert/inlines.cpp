// Inline conversion: formatting containers, spans, breaks, raw tags and the text of elements.
#include <algorithm>
#include <utility>

#include "base/stack/segment.hpp"
#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"
#include "readers/mathml/mathml.hpp"

namespace brenk_readers::html::convert {

namespace {

using brenk_core::extensions::Extension;
using classify::InlineKind;

inline constexpr std::string_view kBallotBox = "\u2610";
inline constexpr std::string_view kBallotBoxWithX = "\u2612";

// Gives push_spaced the callable that puts the trimmed content inside a T. T is named at the call
// because nothing in the arguments could deduce it.
template <class T>
auto wrap() {
  return [](ast::Inlines in) { return ast::Inline(T{std::move(in)}); };
}

}  // namespace

// Appends what one node yields to out. The caller's list is passed straight through, so new
// content can merge with the node the list already ends with.
void Converter::append_inline(ast::Inlines& out, const Node& node) {
  if (const tree::TextNode* t = node.text()) {
    append_text(out, t->text);
  } else if (const tree::CommentNode* c = node.comment()) {
    if (raw_mode()) out.push_back(ast::RawInline{"html", tree::own(c->markup)});
  } else {
    // An element with no element below it goes one level deeper at most: the stack check is
    // for the ones that nest.
    const Element& e = *node.element();
    if (tree::has_element_child(e)) brenk_base::stack::grow([&] { append_element(out, e); });
    else append_element(out, e);
  }
}

// Attributes for a Span, remembered by class value. Only an element whose sole attribute is class
// may use the memory, since the value alone is the key; an id or a second attribute would make two
// equal keys mean different results.
ast::SharedBox<ast::Attr> Converter::span_attr(const Element& e) {
  if (e.attributes.size() != 1 || !tree::same_text(e.attributes.front().first, "class")) return helpers::extract_attr(e);
  const std::string_view value = e.attributes.front().second;
  // The first eight bytes packed into one integer, byte i at bit 8*i: "ab" gives 0x6261. Together
  // with an equal length this settles values of up to eight bytes, so holds compares the full text
  // only for longer ones.
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < value.size() && i < 8; ++i)
    head |= std::uint64_t{static_cast<unsigned char>(value[i])} << (8 * i);
  // span_classes_made_ counts every entry ever stored, so it is capped here to the number of slots
  // really filled; holds must not be asked about a slot beyond that.
  const std::size_t kept = std::min(span_classes_made_, kSpanClassesKept);
  auto holds = [&](std::size_t i) {
    return span_class_heads_[i] == head && span_classes_[i].first.size() == value.size() &&
           (value.size() <= 8 || tree::same_text(span_classes_[i].first, value));
  };
  // Runs of spans with the same class hit the last used slot without a search.
  if (kept != 0 && holds(span_class_last_)) return span_classes_[span_class_last_].second;
  for (std::size_t i = 0; i < kept; ++i)
    if (holds(i)) {
      span_class_last_ = i;
      return span_classes_[i].second;
    }
  // Slots are filled in turn and, once all are taken, the oldest entry is overwritten. The head,
  // the text and the attributes of a slot must change together, or a later lookup would return
  // another class's attributes.
  const std::size_t at = span_classes_made_++ % kSpanClassesKept;
  span_class_last_ = at;
  auto& slot = span_classes_[at];
  span_class_heads_[at] = head;
  slot.first.assign(value.data(), value.size());
  slot.second = helpers::extract_attr(e);
  return slot.second;
}

// Builds a separate list, so nothing in it merges with what surrounds the element until the caller
// places it.
ast::Inlines Converter::build_inlines(const Nodes& nodes) {
  ast::Inlines out;
  // Elements side by side (a word processor's paragraph of spans) mostly make one inline each:
  // room for them all at once, rather than the list doubling its way up. A text makes room for
  // its own words, so a list holding one is left to do that.
  if (nodes.size() > 1) {
    bool elements_only = true;
    for (const Node& n : nodes)
      if (!n.element()) {
        elements_only = false;
        break;
      }
    if (elements_only) out.reserve(nodes.size());
  }
  for (const Node& n : nodes) append_inline(out, n);
  return out;
}

// Formatting with its edge white space moved outside: content of Space, "a", Space in a Strong
// becomes Space, Strong["a"], Space. The white space is absorbed, so it doesn't double a break
// already in out.
template <class Make>
void Converter::push_spaced(ast::Inlines& out, const Element& e, Make make) {
  ast::Inlines inner = build_inlines(e.children);
  std::optional<ast::Inline> lead, trail;
  // Copied, not moved, because trim still has to recognise the break in the list. Content that is
  // a single Space sets both lead and trail, and leaves an empty formatting node between them.
  if (!inner.empty() && helpers::is_break(inner.front())) lead = inner.front();
  if (!inner.empty() && helpers::is_break(inner.back())) trail = inner.back();
  helpers::trim(inner);
  if (lead) helpers::absorb(out, std::move(*lead));
  // Joins a directly preceding node of the same kind: Strong["a"] then Strong["b"] become one
  // Strong. After a lead this can't happen, as out then ends with a break.
  helpers::merge_adjacent_formatting(out, make(std::move(inner)));
  if (trail) helpers::absorb(out, std::move(*trail));
}

// Tries math first, then the element's kind; kinds handled in the switch return from it, and only
// Other reaches the raw tag handling below.
void Converter::append_element(ast::Inlines& out, const Element& e) {
  if (e.is("math") && raw_mode()) {
    std::string tex = mathml::to_tex(*tree::as_xml(e), mathml::Names::Qualified);
    if (tex.empty()) return;
    const auto* display = tree::find_attr(e, "display");
    auto type = display && *display == "block" ? ast::MathType::DisplayMath : ast::MathType::InlineMath;
    out.push_back(ast::Math{type, std::move(tex)});
    return;
  }
  classify::InlineClass cls = classify::inline_kind(e.name);
  switch (cls.kind) {
    case InlineKind::Emphasis: push_spaced(out, e, wrap<ast::Emph>()); return;
    case InlineKind::Strong: push_spaced(out, e, wrap<ast::Strong>()); return;
    case InlineKind::Strikeout: push_spaced(out, e, wrap<ast::Strikeout>()); return;
    case InlineKind::Underline: push_spaced(out, e, wrap<ast::Underline>()); return;
    case InlineKind::Superscript: push_spaced(out, e, wrap<ast::Superscript>()); return;
    case InlineKind::Subscript: push_spaced(out, e, wrap<ast::Subscript>()); return;
    case InlineKind::Quote:
      push_spaced(out, e, [](ast::Inlines in) {
        return ast::Inline(ast::Quoted{ast::QuoteType::DoubleQuote, std::move(in)});
      });
      return;
    case InlineKind::Break: out.push_back(ast::LineBreak{}); return;
    case InlineKind::Span: {
      ast::Inlines content = build_inlines(e.children);
      if (!has(Extension::native_spans)) {
        // Without native spans the content is spliced in and the attributes are lost.
        for (ast::Inline& i : content) out.push_back(std::move(i));
      } else if (helpers::is_small_caps(e)) {
        out.push_back(ast::SmallCaps{std::move(content)});
      } else {
        out.emplace_back(std::in_place_type<ast::Span>, ast::Span{span_attr(e), std::move(content)});
      }
      return;
    }
    case InlineKind::DirectionalSpan: {
      ast::Inlines content = build_inlines(e.children);
      // Only dir survives; other attributes are dropped, and without dir there is no wrapper at
      // all.
      if (const auto* dir = tree::find_attr(e, "dir")) {
        ast::Attr a;
        a.attrs.emplace_back("dir", *dir);
        out.push_back(ast::Span{std::move(a), std::move(content)});
      } else {
        for (ast::Inline& i : content) out.push_back(std::move(i));
      }
      return;
    }
    case InlineKind::TaggedSpan:
      out.push_back(ast::Span{helpers::div_attr(e, true), build_inlines(e.children)});
      return;
    case InlineKind::Code: code_inline(out, e, cls.code_class); return;
    case InlineKind::Anchor: anchor(out, e); return;
    case InlineKind::Image: {
      ast::Inline& made = out.emplace_back(helpers::image(e));
      made_target(made.get_if<ast::Image>()->target().url);
      return;
    }
    case InlineKind::Style:
      // Style sheets are raw markup: kept only where raw HTML is.
      if (raw_mode()) out.push_back(ast::RawInline{"html", tree::serialize_element(e)});
      return;
    case InlineKind::Script:
      // A script that is not math leaves nothing behind, not even its text.
      if (auto type = helpers::math_script_type(e)) out.push_back(ast::Math{*type, tree::collect_text(e)});
      return;
    case InlineKind::Input:
      // Any other input, or a checkbox outside a list item, yields nothing. The mere presence of
      // checked counts, so checked="false" is still ticked.
      if (in_list_item_ && helpers::is_checkbox(e)) {
        bool checked = tree::find_attr(e, "checked") != nullptr;
        out.push_back(ast::Str{std::string(checked ? kBallotBoxWithX : kBallotBox)});
        out.push_back(ast::Space{});
      }
      return;
    case InlineKind::Other: break;
  }
  // An unclassified element that is no block keeps its tags as raw HTML around its converted
  // children. A stray one has only an end tag to write.
  if (raw_mode() && !classify::block_kind(e.name)) {
    if (e.stray) {
      out.push_back(ast::RawInline{"html", helpers::close_tag(e.name)});
      return;
    }
    out.push_back(ast::RawInline{"html", helpers::open_tag(e)});
    // A void name written "<col/>" still takes no end tag: "</col>" is no HTML.
    if (e.void_ || tree::is_void(e.name)) return;
    for (const Node& c : e.children) append_inline(out, c);
    // The end tag is written only if the element is marked closed, so the output doesn't gain one.
    if (e.closed) out.push_back(ast::RawInline{"html", helpers::close_tag(e.name)});
    return;
  }
  // The tag is dropped and its children land directly in out.
  for (const Node& c : e.children) append_inline(out, c);
}

// Uses a fresh Converter with default extensions, so no notes or flags carry over from another
// conversion. Breaks at both ends are trimmed.
ast::Inlines inlines_from_nodes(const Nodes& nodes) {
  Converter c(brenk_core::extensions::Extensions{}, true);
  ast::Inlines out;
  for (const Node& n : nodes) c.append_inline(out, n);
  return helpers::trim_inlines(std::move(out));
}

}  // namespace brenk_readers::html::convert
