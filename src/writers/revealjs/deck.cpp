/*
 * Builds the slide deck as one string of section elements, then fills its lines. render_deck cuts
 * the blocks into slides and section headings, finds the smallest section level and feeds the
 * entries in order to a Deck, which tracks the open vertical stack and the section levels met.
 * Deck gets its markup from one SlideRenderer, whose HTML state lives as long as the deck, so the
 * footnote section can be asked for only after the last slide. Entries must be rendered in
 * document order, because both objects carry state from one to the next.
 */
#include "writers/revealjs/deck.hpp"

#include <algorithm>

#include "writers/html/escape.hpp"
#include "writers/html/helpers/helpers.hpp"
#include "writers/html/pipeline.hpp"
#include "writers/html/render/guard.hpp"
#include "writers/slides/slides.hpp"

namespace brenk_writers::revealjs {

namespace ast = brenk_ast::ast;
using slides::Slide;

SlideRenderer::SlideRenderer(html::HighlighterHandle highlighter) {
  state_.flavor = html::HtmlFlavor::Revealjs;
  state_.katex = false;
  state_.highlighter = std::move(highlighter);
}

// The id is written on the section and left off the heading by title, so it does not appear twice.
// Classes and key-value pairs go on both elements.
std::string SlideRenderer::section_open(const ast::Attr& attr,
                                        const std::vector<std::string>& classes) {
  std::string out = "<section";
  html::helpers::render_id_into(out, attr.id);
  std::vector<std::string> all = classes;
  all.insert(all.end(), attr.classes.begin(), attr.classes.end());
  html::helpers::render_class_into(out, all);
  html::helpers::render_keyvals_into(out, attr.attrs, html::HtmlFlavor::Revealjs);
  out.push_back('>');
  return out;
}

std::string SlideRenderer::title(std::int64_t level, const ast::Attr& attr,
                                 const ast::Inlines& inlines) {
  // The clamp keeps the digit a valid heading level: 0 gives h1 and 9 gives h6.
  const char tag[] = {'h', static_cast<char>('0' + std::clamp<std::int64_t>(level, 1, 6)), '\0'};
  std::string out = "<";
  out += tag;
  html::helpers::render_class_into(out, attr.classes);
  html::helpers::render_keyvals_into(out, attr.attrs, html::HtmlFlavor::Revealjs);
  out.push_back('>');
  html::guarded([&] {
    for (const ast::Inline& in : inlines) state_.inline_node(out, in);
  });
  out += "</";
  out += tag;
  out.push_back('>');
  return out;
}

std::string SlideRenderer::blocks(std::span<const ast::Block> bs) {
  std::string out;
  html::guarded([&] {
    bool wrote = false;
    for (const ast::Block& b : bs) {
      // The line feed is written before it is known whether the block yields anything. If nothing
      // follows it, the resize takes it back, so "a", an empty block and "b" give "a\nb".
      std::size_t mark = out.size();
      if (wrote) out.push_back('\n');
      std::size_t start = out.size();
      state_.block(out, b);
      if (out.size() == start) out.resize(mark);
      else wrote = true;
    }
  });
  return out;
}

// Text that is empty or holds just line feeds counts as no footnotes, which spares the caller an
// empty trailing section.
std::optional<std::string> SlideRenderer::footnote_section() {
  std::string out;
  state_.push_footnote_section(out);
  std::size_t lead = out.find_first_not_of('\n');
  if (lead == std::string::npos) return std::nullopt;
  out.erase(0, lead);
  return out;
}

namespace deck_detail {

// render_deck initialises this aggregate by position, so the order of the fields must match the
// list there.
struct Deck {
  SlideRenderer renderer;
  std::string out;
  std::int64_t slide_level;
  // Levels rise strictly from bottom to top, because section removes equal and deeper ones before
  // it pushes.
  std::vector<std::int64_t> stack;  // levels of the sections met
  // True from the writing of an outer "<section>" until its end tag.
  bool vertical_open = false;
  bool nothing_written = true;

  std::string level_class(std::int64_t level) const { return "level" + std::to_string(level); }

  std::string section_marker(std::int64_t level, const ast::Attr& attr,
                             const ast::Inlines& title) {
    std::string open = renderer.section_open(attr, {"title-slide", "slide", level_class(level)});
    std::string heading = renderer.title(level, attr, title);
    return open + "\n" + heading + "\n\n</section>";
  }

  // The heading is rendered before the body, so the shared state meets notes in reading order. A
  // slide without a heading has no attributes to show and gets a fixed opening tag.
  void slide(const Slide& s) {
    if (!nothing_written) out.push_back('\n');
    nothing_written = false;
    if (s.heading) {
      std::string open =
          renderer.section_open(*s.heading->attr, {"slide", level_class(slide_level)});
      std::string heading = renderer.title(slide_level, *s.heading->attr, *s.heading->inlines);
      out += open;
      out.push_back('\n');
      out += heading;
      if (!s.body.empty()) {
        out.push_back('\n');
        out += renderer.blocks(s.body);
      }
      out += "\n</section>";
    } else {
      out += "<section class=\"slide " + level_class(slide_level) + "\">";
      if (!s.body.empty()) {
        out += "\n\n";
        out += renderer.blocks(s.body);
        out += "\n</section>";
      } else {
        out += "\n\n</section>";
      }
    }
  }

  // The count becomes line feeds in section: with 1, 2, 3 on the stack, level 2 pops two entries.
  std::size_t pop_at_or_above(std::int64_t level) {
    std::size_t popped = 0;
    while (!stack.empty() && stack.back() >= level) {
      stack.pop_back();
      ++popped;
    }
    return popped;
  }

  std::size_t deeper_than(std::int64_t level) const {
    return static_cast<std::size_t>(
        std::count_if(stack.begin(), stack.end(), [&](std::int64_t l) { return l > level; }));
  }

  // The feeds are counted before the stack is cleared: with 1, 2, 3 on it and level 1, two are
  // written ahead of the end tag.
  void close_vertical(std::int64_t level) {
    out.append(deeper_than(level), '\n');
    out += "</section>";
    stack.clear();
    vertical_open = false;
  }

  void section(const Slide& s, bool top, const Slide* next, std::int64_t top_level) {
    std::size_t line_feeds;
    // A new top-level section ends the vertical stack before it. close_vertical has then written
    // the feeds for the deeper levels, so one more is enough; otherwise it is one plus the number
    // of levels popped.
    if (top && vertical_open) {
      close_vertical(s.level);
      line_feeds = 1;
    } else {
      line_feeds = pop_at_or_above(s.level) + 1;
    }
    if (!nothing_written) out.append(line_feeds, '\n');
    nothing_written = false;
    stack.push_back(s.level);
    // A wrapper is opened if something follows that belongs under this section. Of two top-level
    // sections in a row followed by a slide, the first stays flat and the second is wrapped with
    // the slide.
    if (top && next &&
        !(next->kind == Slide::Kind::Section && next->level == top_level)) {
      out += "<section>\n";
      vertical_open = true;
    }
    out += section_marker(s.level, *s.heading->attr, *s.heading->inlines);
  }
};

}  // namespace deck_detail

std::string render_deck(const ast::Blocks& blocks, html::HighlighterHandle highlighter) {
  const std::int64_t level = slides::slide_level(blocks);
  std::vector<Slide> deck_slides = slides::segment(blocks, level);
  deck_detail::Deck deck{SlideRenderer(std::move(highlighter)), {}, level, {}, false, true};
  if (deck_slides.empty()) {
    return "<section class=\"slide level" + std::to_string(level) + "\">\n\n</section>";
  }
  // The smallest level among the sections, so levels 2, 1, 3 give 1. The starting value is
  // replaced by the first section found.
  std::int64_t top = 6;
  bool any_section = false;
  for (const Slide& s : deck_slides)
    if (s.kind == Slide::Kind::Section) {
      top = any_section ? std::min(top, s.level) : s.level;
      any_section = true;
    }
  for (std::size_t k = 0; k < deck_slides.size(); ++k) {
    const Slide& s = deck_slides[k];
    const Slide* next = k + 1 < deck_slides.size() ? &deck_slides[k + 1] : nullptr;
    if (s.kind == Slide::Kind::Slide)
      deck.slide(s);
    else
      deck.section(s, s.level == top, next, top);
  }
  // The last vertical stack has no later top-level section to close it, so its end tag is written
  // here.
  if (deck.vertical_open) {
    // Closed after the levels the stack holds below its bottom one.
    deck.out.append(deck.stack.empty() ? 0 : deck.deeper_than(deck.stack.front()), '\n');
    deck.out += "</section>";
  }
  if (auto notes = deck.renderer.footnote_section()) {
    if (deck.out.empty()) return std::move(*notes);
    deck.out.push_back('\n');
    deck.out += *notes;
  }
  // A member of a local is not moved implicitly on return; without std::move the whole deck would
  // be copied.
  return std::move(deck.out);
}

std::string fill_slides(std::string_view text, brenk_core::WrapMode wrap, std::uint32_t columns) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 16);
  html::reflow_into(text, wrap, columns, out);
  // Restoring works on the reflowed text, so it must follow reflow_into, and the final line feeds
  // are trimmed last.
  html::restore_tail(out, 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace brenk_writers::revealjs
