// Blocks: paragraphs, verse, code, quotes, admonitions, lists, headings, figures.
#include <algorithm>
#include <limits>

#include "base/budget.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/common/raw.hpp"
#include "writers/asciidoc/state.hpp"
#include "base/saturating.hpp"

namespace brenk_writers::asciidoc {

using namespace helpers;

namespace {

// Past this much copying of nested text the render stops as too large.
constexpr std::size_t kMaxCopyWork = std::size_t{1} << 30;

// Delimiters grow with nesting: they are charged as they are written.
std::string delimiter(std::size_t length, char c) {
  // Charged twice over because the callers write the same string as the opening and as the closing
  // line of a block.
  brenk_base::budget::charge(2 * length);
  return std::string(length, c);
}

// Nested text that ends in line feeds would leave blank lines above the closing delimiter, which
// the caller puts after a line feed of its own.
void trim_line_feeds(std::string& s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
}

// Prefixes added to nested text are charged as they are added; "" once the budget is spent.
std::string charged_indent(std::string_view text, std::string_view prefix) {
  // Checked before the charge, so that a spent budget saves even the count of the lines, and again
  // after it, so that the indented copy is not built when this charge was the last one.
  if (brenk_base::budget::exhausted()) return {};
  // One more line than there are line feeds: "a\nb" counts 2, and with a prefix of two blanks 4
  // bytes are charged.
  std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  brenk_base::budget::charge(lines * prefix.size());
  if (brenk_base::budget::exhausted()) return {};
  return indent(text, prefix);
}

}  // namespace

// The stack holds pairs of heading level and written level, with the heading levels strictly
// rising. A heading first drops the entries at its own level or deeper; what is left on top is its
// parent. Levels 1, 3, 3, 2 are thus written as 1, 2, 2, 2: the jump from 1 to 3 leaves no gap.
std::int64_t State::section_level(std::int64_t level) {
  while (!sections.empty() && sections.back().first >= level) sections.pop_back();
  // Without a parent the level is 1. Below the fifth level the result stays at 5, so deeper
  // headings become siblings.
  std::int64_t out = std::min<std::int64_t>(sections.empty() ? 1 : sections.back().second + 1, 5);
  // The pair is pushed even when the level was capped, so the headings that follow still find
  // their parent by its own level.
  sections.emplace_back(level, out);
  return out;
}

// Wraps only in Auto mode, where a width of 0 counts as 1; the other modes put no limit on the
// line, and Preserve is passed on to the filler as a flag.
std::string State::fill(const Pieces& p, std::size_t width, std::size_t start_column, bool after_marker) {
  std::size_t w = wrap == brenk_core::WrapMode::Auto ? std::max<std::size_t>(width, 1) : common::fill::kUnlimited;
  std::string out;
  common::fill::LineSink sink(out);
  common::fill::fill_pieces(p, sink, w, start_column, wrap == brenk_core::WrapMode::Preserve, false);
  // Has to come after the filling: only then is it known which word begins a line. In "a - b" the
  // "-" does no harm until a wrap puts it first. Text behind a list marker does not begin its
  // line, so its first line is exempt.
  guard_line_starts(out, after_marker);
  return out;
}

// Display math cannot stay inside running text here. The inlines are cut at each display formula,
// the runs between are filled as text of their own, and each formula becomes a delimited block.
std::string State::paragraph(const ast::Inlines& inlines, std::size_t width, bool after_marker) {
  bool has_math = false;
  for (const ast::Inline& i : inlines)
    if (const auto* m = i.get_if<ast::Math>(); m && m->math_type() == ast::MathType::DisplayMath) has_math = true;
  // The usual case: without display math nothing is cut or copied, and the inlines are filled as
  // one piece.
  if (!has_math) return fill(pieces(inlines), width, 0, after_marker);
  std::string out;
  std::size_t run = 0;
  // Writes the inlines from `run` up to `end`, without the blanks at either side. For text, space,
  // formula, space, text the first call gets the range 0 to 2 and writes item 0, the last one gets
  // 3 to 5 and writes item 4.
  auto flush = [&](std::size_t end) {
    std::size_t b = run, e = end;
    auto blank = [&](std::size_t k) { return inlines[k].is<ast::Space>() || inlines[k].is<ast::SoftBreak>(); };
    while (b < e && blank(b)) ++b;
    while (e > b && blank(e - 1)) --e;
    if (b < e) {
      ast::Inlines part(inlines.begin() + static_cast<std::ptrdiff_t>(b), inlines.begin() + static_cast<std::ptrdiff_t>(e));
      // Only the first text shares its line with the marker; once anything is written, a run
      // begins a line and needs the guard.
      std::string text = fill(pieces(part), width, 0, after_marker && out.empty());
      if (!text.empty()) {
        // One line feed is enough after a formula, since its closing delimiter already ends that
        // block.
        if (!out.empty()) out.push_back('\n');
        out += text;
      }
    }
  };
  for (std::size_t i = 0; i < inlines.size(); ++i) {
    const auto* m = inlines[i].get_if<ast::Math>();
    if (!m || m->math_type() != ast::MathType::DisplayMath) continue;
    flush(i);
    // The next run begins behind the formula, which is written here and must not reach the filler.
    run = i + 1;
    // The attribute line of the formula has to follow a blank line, or it would be read as part of
    // the paragraph.
    if (!out.empty()) out += "\n\n";
    out += delimited("[latexmath]", '+', m->text());
  }
  flush(inlines.size());
  return out;
}

// Calls block() for each child and is called back by it for quotes, divs and figures, so the depth
// of the recursion is that of the document; hence the growing stack.
std::string State::blocks(const ast::Blocks& bs, std::size_t width) {
  return brenk_base::stack::grow([&] {
    std::string out;
    const ast::Block* prev = nullptr;
    for (const ast::Block& b : bs) {
      if (brenk_base::budget::exhausted()) break;
      std::string text = block(b, width);
      if (brenk_base::budget::exhausted()) return std::string();
      // A block without output adds no separator and does not become `prev`: two bullet lists with
      // such a block between them still count as neighbours.
      if (text.empty()) continue;
      // Two lists of one kind with only a blank line between them would read as one.
      bool same_lists = prev && ((prev->is<ast::BulletList>() && b.is<ast::BulletList>()) ||
                                 (prev->is<ast::OrderedList>() && b.is<ast::OrderedList>()));
      if (!out.empty()) out += same_lists ? "\n\n//-\n\n" : "\n\n";
      out += text;
      prev = &b;

    }
    return out;
  });
}

// Text goes on the marker's line; each later block is attached with a line holding only "+", and a
// nested list follows directly below. The caller sets `nested` and the marker, whose length gives
// the depth.
std::string State::list_item(const ast::Blocks& bs, const std::string& marker, bool checkable, std::size_t width) {
  // A marker with nothing after it is no list item: "{empty}" stands for the missing text.
  if (bs.empty()) return marker + " {empty}";
  std::string out;
  const ast::Block& first = bs[0];
  auto is_list = [](const ast::Block& b) { return b.is<ast::OrderedList>() || b.is<ast::BulletList>(); };
  // A nested list with an attribute line is attached as a block, or the line reads as text.
  auto list_joint = [](const std::string& text) { return !text.empty() && text[0] == '[' ? "\n+\n" : "\n"; };
  // The nested list cannot share the marker's line, so the item keeps "{empty}" as its text and
  // the list starts on the next line.
  if (is_list(first)) {
    std::string text = block(first, width);
    out = marker + " {empty}";
    if (!text.empty()) out += list_joint(text) + text;
  } else if (auto box = checkable ? task_checkbox(first) : std::nullopt) {
    // task_checkbox() has removed the box and the blank after it from the inlines, so both are
    // written here: "* [x] done".
    out = marker + " " + std::string(box->first) + " " + paragraph(box->second, width, true);
  } else if (first.is<ast::Plain>() || first.is<ast::Para>()) {
    const auto& inl = first.is<ast::Plain>() ? first.as<ast::Plain>().content : first.as<ast::Para>().content;
    out = marker + " " + paragraph(inl, width, true);
  } else {
    // Only text may share the marker's line: other blocks follow as a continuation.
    std::string text = block(first, width);
    out = marker + " {empty}";
    if (!text.empty()) out += "\n+\n" + text;
  }
  for (std::size_t i = 1; i < bs.size(); ++i) {
    std::string text = block(bs[i], width);
    // An ordered list that begins with "[arabic]" is joined by "\n+\n", a bullet list that begins
    // with "**" by a single line feed.
    out += is_list(bs[i]) ? list_joint(text) : "\n+\n";
    out += text;
  }
  return out;
}

std::string State::list_items(const std::vector<ast::Blocks>& items, const std::string& marker,
                              const std::optional<std::string>& attribute_line, bool checkable,
                              std::size_t width) {
  std::string out;
  if (attribute_line) out = *attribute_line;
  for (const auto& item : items) {
    // Gives up the items written so far: block() drops the text of a list anyway once the budget
    // is spent.
    if (brenk_base::budget::exhausted()) return {};
    // Markers grow with depth: they are charged as they are written.
    brenk_base::budget::charge(marker.size());
    if (!out.empty()) out.push_back('\n');
    // While `nested` is above 0, block() writes headings as discrete ones and leaves the section
    // stack alone.
    ++nested;
    out += list_item(item, marker, checkable, width);
    --nested;
  }
  return out;
}

// Blocks of one definition are joined by "+" lines first and indented together afterwards, so
// these lines come to match the "  +" that separates two definitions.
std::string State::definition_body(const ast::Blocks& bs, std::size_t width) {
  std::string out;
  for (const ast::Block& b : bs) {
    ++nested;
    // Leaves room for the two blanks added at the end: a width of 80 becomes 78. Below 2 the
    // subtraction would wrap around, so 0 is passed and fill() raises it to 1.
    std::string text = block(b, width >= 2 ? width - 2 : 0);
    --nested;
    if (text.empty()) continue;
    if (!out.empty()) out += "\n+\n";
    out += text;
  }
  return charged_indent(out, "  ");
}

std::optional<std::string> render_caption(const ast::Blocks& caption, State& st, std::size_t) {
  // A block title is one line: the caption is never wrapped, and its blocks are joined by blanks.
  std::string out;
  // Only Plain and Para blocks give text to a title. When none of them does, the result is nullopt
  // and the caller writes no title line.
  for (const ast::Block& b : caption) {
    const ast::Inlines* inl = nullptr;
    if (const auto* p = b.get_if<ast::Plain>()) inl = &p->content;
    if (const auto* p = b.get_if<ast::Para>()) inl = &p->content;
    if (!inl) continue;
    std::string text = one_line(st.inline_string(*inl));
    if (text.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out += text;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Every block passes through here, which makes it the place where stack, budget and copying are
// watched. An empty result means either a block without output or a spent budget; blocks() tells
// them apart by asking the budget.
std::string State::block(const ast::Block& b, std::size_t width) {
  if (brenk_base::budget::exhausted()) return {};
  std::string out = brenk_base::stack::grow([&] {
    return std::visit(
        ast::overloaded{
            [&](const ast::Plain& p) { return paragraph(p.content, width); },
            [&](const ast::Para& p) { return paragraph(p.content, width); },
            [&](const ast::LineBlock& lb) {
              std::string lines;
              for (std::size_t i = 0; i < lb.lines.size(); ++i) {
                // Each line is filled by itself, so the line feeds of the verse remain. A line
                // that is just "--" gets "{empty}" in front from fill() and cannot close the
                // block.
                if (i) lines.push_back('\n');
                lines += fill(pieces(lb.lines[i]), width, 0);
              }
              return "[verse]\n--\n" + lines + "\n--";
            },
            [&](const ast::CodeBlock& c) { return code_block(*c.attr, c.text); },
            [&](const ast::RawBlock& r) {
              return common::raw_passthrough(r.format(), r.text(), "asciidoc", common::RawTrim::OneNewline)
                  .value_or(std::string());
            },
            [&](const ast::BlockQuote& q) {
              // A quote inside a quote takes a longer delimiter, so the inner one cannot close it.
              ++quote_depth;
              // Counted up before the content is rendered, so that headings inside the quote come
              // out as discrete ones.
              ++nested;
              std::string content = blocks(q.content, width);
              --nested;
              --quote_depth;
              trim_line_feeds(content);
              // The depth is back to the number of quotes around this one: 0 gives four
              // underscores, 1 gives five.
              std::string delim = delimiter(3 + quote_depth + 1, '_');
              return delim + "\n" + content + "\n" + delim;
            },
            [&](const ast::OrderedList& l) {
              // Counts ordered lists only, so one inside a bullet list inside an ordered list is
              // marked "..". The count stops at the maximum, as wrapping to 0 would give an empty
              // marker.
              ordered_depth = ordered_depth == std::numeric_limits<std::size_t>::max() ? ordered_depth : ordered_depth + 1;
              std::string marker(ordered_depth, '.');
              std::optional<std::string> attr;
              const auto& la = l.list_attrs;
              // An example list gets no attribute line. Styles the switch does not name keep
              // "arabic".
              if (la.style != ast::ListNumberStyle::Example) {
                std::string style = "arabic";
                switch (la.style) {
                  case ast::ListNumberStyle::LowerRoman: style = "lowerroman"; break;
                  case ast::ListNumberStyle::UpperRoman: style = "upperroman"; break;
                  case ast::ListNumberStyle::LowerAlpha: style = "loweralpha"; break;
                  case ast::ListNumberStyle::UpperAlpha: style = "upperalpha"; break;
                  default: break;
                }
                // A start of 1 is left out as the normal case: "[loweralpha]", but "[loweralpha,
                // start=3]".
                attr = la.start == 1 ? "[" + style + "]" : "[" + style + ", start=" + std::to_string(la.start) + "]";
              }
              std::string out = list_items(l.items, marker, attr, false, width);
              if (ordered_depth) --ordered_depth;
              return out;
            },
            [&](const ast::BulletList& l) {
              bullet_depth = bullet_depth == std::numeric_limits<std::size_t>::max() ? bullet_depth : bullet_depth + 1;
              std::string out = list_items(l.items, std::string(bullet_depth, '*'), std::nullopt, true, width);
              if (bullet_depth) --bullet_depth;
              return out;
            },
            [&](const ast::DefinitionList& dl) {
              std::string out;
              for (const auto& item : dl.items) {
                std::string text = fill(pieces(item.term), width, 0) + "::";
                std::string defs;
                for (const auto& d : item.definitions) {
                  std::string body = definition_body(d, width);
                  // A definition without output is skipped before its separator is written, so no
                  // "+" line stands without text.
                  if (body.empty()) continue;
                  if (!defs.empty()) defs += "\n  +\n";
                  defs += body;
                }
                if (!defs.empty()) text += "\n" + defs;
                if (!out.empty()) out.push_back('\n');
                out += text;
              }
              return out;
            },
            [&](const ast::Header& h) {
              // Sections nest one level at a time and only at the top of the document; AsciiDoc
              // has five section levels. A heading inside another block is a discrete one.
              std::int64_t level = nested ? std::clamp<std::int64_t>(h.level, 1, 5) : section_level(h.level);
              // A heading ends with its line, so line feeds within its text become blanks.
              std::string text = one_line(inline_string(h.content));
              // A single "=" is the document title in AsciiDoc, so level 1 is written "==" and
              // level 5 with six signs.
              std::string out(static_cast<std::size_t>(level + 1), '=');
              out += " " + text;
              if (nested) out = "[discrete]\n" + out;
              const std::string& id = h.attr->id;
              // The anchor is left out when the identifier is just the slug of the heading's text
              // and no link refers to it. It is put on last, so it stands above "[discrete]".
              if (!id.empty() && (id != ast::slug(ast::to_plain_text(h.content)) || referenced.count(id)))
                out = "[[" + anchor_id(id) + "]]\n" + out;
              return out;
            },
            [&](const ast::HorizontalRule&) { return std::string("'''''"); },
            [&](const ast::TableBlock& t) { return table(*t.table, width); },
            [&](const ast::Figure& f) {
              std::string out;
              const ast::Image* img = nullptr;
              // Only a single Plain or Para that holds nothing but one image becomes a block
              // image; other contents are rendered as ordinary blocks.
              if (f.content.size() == 1) {
                const ast::Inlines* inl = nullptr;
                if (const auto* p = f.content[0].get_if<ast::Plain>()) inl = &p->content;
                if (const auto* p = f.content[0].get_if<ast::Para>()) inl = &p->content;
                if (inl && inl->size() == 1) img = (*inl)[0].get_if<ast::Image>();
              }
              if (img) {
                // A "title" argument would replace the caption line as the figure's title.
                auto cap = render_caption(f.caption->long_caption, *this, width);
                // A copy, because the title may be cleared and the document must stay as it is.
                ast::Target target = img->target();
                if (cap) target.title.clear();
                out = "image::" + escape_url(target.url) + "[" +
                      image_args(img->attr(), target, ast::to_plain_text(img->content)) + "]";
                if (cap) out = "." + *cap + "\n" + out;
              } else {
                out = blocks(f.content, width);
              }
              // Added after the caption, so the order is anchor, title line, image.
              if (!f.attr->id.empty()) out = "[[" + anchor_id(f.attr->id) + "]]\n" + out;
              return out;
            },
            [&](const ast::Div& d) {
              auto name = admonition(d.attr->classes);
              std::string out;
              if (name) {
                ++admonition_depth;
                ++nested;
                std::string content = blocks(d.content, width);
                --nested;
                --admonition_depth;
                trim_line_feeds(content);
                // Computed after the depth is back down: four signs for an outer admonition, five
                // for one directly inside it.
                std::string delim = delimiter(3 + admonition_depth + 1, '=');
                out = "[" + std::string(*name) + "]\n" + delim + "\n" + content + "\n" + delim;
              } else {
                // Other divs leave no trace but their identifier. `nested` is not raised, so
                // headings inside them still take part in the sections.
                out = blocks(d.content, width);
              }
              if (!d.attr->id.empty()) out = "[[" + anchor_id(d.attr->id) + "]]\n" + out;
              return out;
            },
        },
        b.v);
  });
  // Every block is copied into its parent: the copying is bounded, and once the budget is
  // spent nothing more is built.
  copy_work = brenk_base::saturating_add(copy_work, out.size());
  // A text is counted again in each block around it: 1 KiB inside ten nested blocks adds over 10
  // KiB. The largest possible charge is the signal to stop, since the loops of this writer watch
  // only the budget.
  if (copy_work > kMaxCopyWork) brenk_base::budget::charge(std::numeric_limits<std::size_t>::max());
  if (brenk_base::budget::exhausted()) return {};
  return out;
}

}  // namespace brenk_writers::asciidoc
