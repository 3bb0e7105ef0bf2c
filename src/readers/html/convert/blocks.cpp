// The block walk: block-level elements by their class, loose inline content as Plain runs.
#include <utility>

#include "base/stack/segment.hpp"
#include "readers/html/convert/converter.hpp"
#include "readers/html/convert/helpers.hpp"

namespace brenk_readers::html::convert {

namespace {

using brenk_core::extensions::Extension;
using classify::BlockKind;

// Decides whether a block makes its Plain neighbours into paragraphs. A nested list does so under
// Promote but not under PromoteInItem, so an item holding text and then a sublist keeps its text
// as Plain.
bool triggers(const ast::Block& b, ParaMode mode) {
  if (b.is<ast::Para>() || b.is<ast::CodeBlock>() || b.is<ast::BlockQuote>() || b.is<ast::Header>())
    return true;
  return mode == ParaMode::Promote && (b.is<ast::OrderedList>() || b.is<ast::BulletList>());
}

// Two passes, because a trigger at the end of the list must also change Plain blocks that stand
// before it. Only this list's own blocks change, not those nested inside them.
void apply_mode(ast::Blocks& out, ParaMode mode) {
  if (mode == ParaMode::Keep) return;
  bool any = false;
  for (const ast::Block& b : out) any = any || triggers(b, mode);
  if (!any) return;
  // p points into b, so the content is moved into the new Para before the assignment replaces the
  // Plain it came from.
  for (ast::Block& b : out)
    if (ast::Plain* p = b.get_if<ast::Plain>()) b = ast::Para{std::move(p->content)};
}

void append_all(ast::Blocks& out, ast::Blocks more) {
  for (ast::Block& b : more) out.push_back(std::move(b));
}

// The lines of a line block: split at every LineBreak, each line trimmed.
std::vector<ast::Inlines> line_block_lines(ast::Inlines inlines) {
  // Begins with one line, so n breaks give n + 1 lines: a, break, break, b yields three with an
  // empty middle one, and empty input yields one empty line. A LineBreak nested inside another
  // inline does not split.
  std::vector<ast::Inlines> lines(1);
  for (ast::Inline& i : inlines) {
    if (i.is<ast::LineBreak>()) lines.emplace_back();
    else lines.back().push_back(std::move(i));
  }
  for (ast::Inlines& l : lines) l = helpers::trim_inlines(std::move(l));
  return lines;
}

// Whether every node of e other than `inner` is a comment or white-space text (at any depth).
bool only_blank_besides(const Element& e, const Element& inner) {
  for (const Node& n : e.children) {
    // Compared by address, so a second element of the same name still counts as content when it
    // has text.
    if (n.element() == &inner) continue;
    std::string text;
    if (const tree::TextNode* t = n.text()) text = t->text;
    else if (const Element* ce = n.element()) text = tree::collect_text(*ce);
    for (char c : text)
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  }
  return true;
}

}  // namespace

bool Converter::raw_mode() const { return keep_raw_ || has(Extension::raw_html); }

bool has_role(const Element& e, std::string_view role) {
  const auto* r = tree::find_attr(e, "role");
  return r && *r == role;
}

ast::Blocks Converter::blocks(const NodeRefs& nodes, ParaMode mode) {
  ast::Blocks out;
  ast::Inlines pending;
  for (const Node* n : nodes) block_step(*n, out, pending);
  // Loose content after the last block is still pending here. It has to be flushed before
  // apply_mode runs, or the trailing run would be lost and never promoted.
  helpers::flush(pending, out);
  apply_mode(out, mode);
  return out;
}

ast::Blocks Converter::child_blocks(const Nodes& children, ParaMode mode) {
  NodeRefs refs;
  refs.reserve(children.size());
  for (const Node& n : children) refs.push_back(&n);
  return blocks(refs, mode);
}

// Shares the caller's out and pending and does not flush, so loose text before, inside and after a
// transparent wrapper ends up in one run.
void Converter::process(const Nodes& nodes, ast::Blocks& out, ast::Inlines& pending) {
  for (const Node& n : nodes) block_step(n, out, pending);
}

bool Converter::is_block_level(const Element& e) const {
  return classify::block_kind(e.name).has_value() || (raw_mode() && classify::is_raw_block_tag(e.name));
}

// The order of the tests matters: special elements come before the general classes, and block
// branches flush pending before they emit, which keeps loose text ahead of the block that follows
// it.
void Converter::block_step(const Node& node, ast::Blocks& out, ast::Inlines& pending) {
  if (const tree::TextNode* t = node.text()) {
    helpers::push_text(pending, t->text);
    return;
  }
  const Element* e = node.element();
  if (!e) {
    append_inline(pending, node);
    return;
  }
  // The walk recurses once or more per nesting level, hence the wrapper. A return inside the
  // lambda leaves only the lambda, which still ends the step because nothing follows it.
  brenk_base::stack::grow([&] {
    if (e->is("head")) return;
    // With inline content pending, a style element falls through to append_inline further down, so
    // it does not cut the running text in two.
    if (e->is("style") && pending.empty()) {
      if (raw_mode()) out.push_back(ast::RawBlock{"html", tree::serialize_element(*e)});
      return;
    }
    // Flushes even when the script itself is dropped, so the text on either side becomes separate
    // runs. Math scripts go on to the inline branch.
    if (e->is("script") && !helpers::math_script_type(*e)) {
      helpers::flush(pending, out);
      if (raw_mode()) out.push_back(ast::RawBlock{"html", tree::serialize_element(*e)});
      return;
    }
    // Must come before the block test, which would turn a section with this role into an ordinary
    // division. Its notes reach the output through the references instead.
    if (has_role(*e, "doc-endnotes")) {
      helpers::flush(pending, out);
      return;
    }
    // Only direct children are looked at. An anchor without a block among them is handled as an
    // inline below.
    if (e->is("a")) {
      for (const Node& c : e->children)
        if (const Element* ce = c.element(); ce && is_block_level(*ce)) {
          emit_block_anchor(*e, out, pending);
          return;
        }
    }
    if (auto kind = classify::block_kind(e->name)) {
      helpers::flush(pending, out);
      emit_block(*kind, *e, out);
      return;
    }
    if (raw_mode() && classify::is_raw_block_tag(e->name)) {
      helpers::flush(pending, out);
      emit_raw_block(*e, out);
      return;
    }
    if (classify::inline_kind(e->name).kind != classify::InlineKind::Other) {
      append_inline(pending, node);
      return;
    }
    // Names no table claimed, and outside raw mode the raw block names too, vanish while their
    // children stay: an article around one paragraph leaves just the paragraph.
    if (!raw_mode() || e->is("main")) process(e->children, out, pending);
    else append_inline(pending, node);
  });
}

ast::Inlines Converter::paragraph_inlines(const Element& e) {
  ast::Inlines in = build_inlines(e.children);
  helpers::trim(in);
  return in;
}

// Appends straight to out, so the caller must have flushed its pending inlines first.
void Converter::emit_block(BlockKind kind, const Element& e, ast::Blocks& out) {
  switch (kind.kind) {
    case BlockKind::Paragraph: {
      ast::Inlines in = paragraph_inlines(e);
      if (in.empty()) return;
      bool checkbox = false;
      if (page_has_input_)
        for (const Node& c : e.children) checkbox = checkbox || helpers::contains_checkbox(c);
      // Staying Plain also keeps a checkbox paragraph from triggering promotion of its neighbours
      // in apply_mode.
      if (checkbox) out.push_back(ast::Plain{std::move(in)});
      else out.push_back(ast::Para{std::move(in)});
      return;
    }
    case BlockKind::Heading: emit_heading(kind.level, e, out); return;
    case BlockKind::BulletList: out.push_back(ast::BulletList{list_items(e.children)}); return;
    case BlockKind::OrderedList:
      out.push_back(ast::OrderedList{helpers::list_attributes(e), list_items(e.children)});
      return;
    case BlockKind::DefinitionList: {
      std::vector<ast::DefinitionItem> items;
      std::optional<ast::DefinitionItem> open;
      collect_definitions(e.children, items, open);
      // The last item has no successor to close it, so it is added here.
      if (open) items.push_back(std::move(*open));
      out.push_back(ast::DefinitionList{std::move(items)});
      return;
    }
    case BlockKind::Table: emit_table(e, out); return;
    case BlockKind::BlockQuote:
      out.push_back(ast::BlockQuote{child_blocks(e.children, ParaMode::Promote)});
      return;
    case BlockKind::Preformatted: emit_code_block(e, out); return;
    case BlockKind::Rule: out.push_back(ast::HorizontalRule{}); return;
    case BlockKind::Division: emit_division(kind.sectioning, e, out); return;
    case BlockKind::Figure: emit_figure(e, out); return;
  }
}

void Converter::emit_heading(int level, const Element& e, ast::Blocks& out) {
  ast::Header h;
  h.level = level;
  h.content = paragraph_inlines(e);
  ast::Attr attr = helpers::extract_attr(e);
  // An explicit id is kept even if already taken, but registering it steers later generated ones
  // away: after an explicit "intro", a heading "Intro" gets "intro-1".
  if (!attr.id.empty()) {
    ids_.reserve_native(attr.id);
  } else if (has(Extension::auto_identifiers)) {
    std::string text = ast::to_plain_text(h.content);
    std::string base = has(Extension::gfm_auto_identifiers) ? ast::slug_gfm(text) : ast::slug(text);
    attr.id = ids_.assign_with_separator(std::move(base), '-');
  }
  h.attr = std::move(attr);
  out.push_back(std::move(h));
}

void Converter::emit_code_block(const Element& e, ast::Blocks& out) {
  ast::Attr attr = helpers::extract_attr(e);
  const Element* code = nullptr;
  for (const Node& c : e.children)
    if (const Element* ce = c.element(); ce && ce->is("code")) {
      code = ce;
      break;
    }
  std::string text;
  if (code) {
    ast::Attr ca = helpers::extract_attr(*code);
    // The prefix is nine characters long: "language-cpp" becomes "cpp".
    for (std::string& cls : ca.classes)
      if (cls.rfind("language-", 0) == 0) cls.erase(0, 9);
    helpers::merge_attr(attr, std::move(ca));
  }
  // The code element's text alone only when nothing but white space stands beside it, so
  // a `pre` that marks up a few words with `code` keeps all of its lines.
  if (code && only_blank_besides(e, *code)) tree::gather_text(code->children, text, true);
  else tree::gather_text(e.children, text, true);
  // Drops one newline only, so a block ending in two keeps one.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  out.push_back(ast::CodeBlock{std::move(attr), std::move(text)});
}

void Converter::emit_division(bool sectioning, const Element& e, ast::Blocks& out) {
  if (!sectioning && has(Extension::line_blocks)) {
    ast::Attr a = helpers::extract_attr(e);
    // Any id, other attribute or second class makes it an ordinary division again.
    if (a.id.empty() && a.attrs.empty() && a.classes.size() == 1 && a.classes[0] == "line-block") {
      ast::Inlines all;
      for (const Node& c : e.children) append_inline(all, c);
      out.push_back(ast::LineBlock{line_block_lines(std::move(all))});
      return;
    }
  }
  if (has(Extension::native_divs)) {
    out.push_back(ast::Div{helpers::div_attr(e, sectioning), child_blocks(e.children, ParaMode::Keep)});
    return;
  }
  // Without native_divs the wrapper and its attributes go, and the children join the surrounding
  // blocks.
  append_all(out, child_blocks(e.children, ParaMode::Keep));
}

void Converter::emit_figure(const Element& e, ast::Blocks& out) {
  ast::Figure fig;
  fig.attr = helpers::extract_attr(e);
  NodeRefs body;
  for (const Node& c : e.children) {
    // The caption may stand anywhere among the children; with several, the last one replaces the
    // others.
    if (const Element* ce = c.element(); ce && ce->is("figcaption"))
      fig.caption = ast::Caption{std::nullopt, child_blocks(ce->children, ParaMode::Keep)};
    else
      body.push_back(&c);
  }
  fig.content = blocks(body, ParaMode::Keep);
  out.push_back(std::move(fig));
}

void Converter::emit_raw_block(const Element& e, ast::Blocks& out) {
  if (e.stray) {
    out.push_back(ast::RawBlock{"html", helpers::close_tag(e.name)});
    return;
  }
  out.push_back(ast::RawBlock{"html", helpers::open_tag(e)});
  if (e.void_) return;
  // A separate run, flushed before the closing tag, so loose text inside the element stays between
  // the two raw blocks.
  ast::Inlines pending;
  process(e.children, out, pending);
  helpers::flush(pending, out);
  if (e.closed) out.push_back(ast::RawBlock{"html", helpers::close_tag(e.name)});
}

void Converter::emit_block_anchor(const Element& e, ast::Blocks& out, ast::Inlines& pending) {
  std::size_t first = 0;
  while (first < e.children.size()) {
    const Element* ce = e.children[first].element();
    if (ce && is_block_level(*ce)) break;
    ++first;
  }
  ast::Inlines before;
  for (std::size_t i = 0; i < first; ++i) append_inline(before, e.children[i]);
  // Only the inlines before the first block become the link, and it joins the text already
  // pending. For an anchor holding x, a paragraph y and then z, the link covers x alone; y and z
  // follow as unlinked siblings.
  pending.push_back(anchor_link(e, helpers::trim_inlines(std::move(before))));
  for (std::size_t i = first; i < e.children.size(); ++i) block_step(e.children[i], out, pending);
  if (raw_mode()) pending.push_back(ast::RawInline{"html", helpers::close_tag("a")});
}

}  // namespace brenk_readers::html::convert
