// Footnotes: numbers, references in the text, the collected items and the footnote section.
#include <string>

#include "writers/html/escape.hpp"
#include "writers/html/render/guard.hpp"
#include "writers/html/render/state.hpp"

namespace brenk_writers::html {

using namespace std::string_view_literals;

namespace notes_detail {

using namespace brenk_ast::ast;

// Writes each footnote in two halves: a numbered link goes straight into the running text, while
// the rendered body is stored in `notes`. `State::note` produces both when the walk meets a note
// and picks the markup by flavour; for EPUB 2 it gets the body from `note_body_epub2`.
// `push_footnote_section` joins the stored items, so it lists just the notes rendered before it is
// called. The number ties the halves together: the link for note 2 has the id fnref2 and points to
// fn2, the id of its item.
inline constexpr std::string_view kBackArrow = "\xE2\x86\xA9\xEF\xB8\x8E";  // U+21A9 U+FE0E

}  // namespace notes_detail

using namespace notes_detail;

// Literals that hold NUL bytes go through `append_literal`, since appending them as plain C
// strings would stop at the first NUL.
void State::note(std::string& out, const Note& x) {
  // The number and the item's place are taken before the body is rendered, so notes met inside
  // this note's body get later numbers and items of their own.
  const std::size_t slot = notes.size();
  // The empty string holds the place: once slot 0 is taken, a note inside this body sees a size of
  // 1 and becomes number 2. The finished item is stored by index, because nested notes can grow
  // the vector and move its elements.
  notes.emplace_back();
  const std::string n = std::to_string(slot + 1);
  const Blocks& bs = x.content;
  std::string item;

  // EPUB 3 items carry no back link, so the body goes through `blocks` whole.
  if (flavor == HtmlFlavor::Epub3) {
    append_literal(out, "<a\0href=\"#fn");
    out.append(n);
    append_literal(out, "\"\0class=\"footnote-ref\"\0id=\"fnref");
    out.append(n);
    append_literal(out, "\"\0epub:type=\"noteref\"\0role=\"doc-noteref\">");
    out.append(n);
    out.append("</a>"sv);
    append_literal(item, "<aside\0epub:type=\"footnote\"\0role=\"doc-footnote\"\0id=\"fn");
    item.append(n);
    item.append("\">\n"sv);
    blocks(item, bs);
    item.append("\n</aside>"sv);
    notes[slot] = std::move(item);
    return;
  }
  if (flavor == HtmlFlavor::Epub2) {
    append_literal(out, "<a\0href=\"#fn");
    out.append(n);
    append_literal(out, "\"\0class=\"footnote-ref\"\0id=\"fnref");
    out.append(n);
    out.append("\">"sv);
    out.append(n);
    out.append("</a>"sv);
    // The number itself is the link back here: note 3 opens with a linked 3, then a full stop and
    // a space.
    std::string label;
    append_literal(label, "<a\0href=\"#fnref");
    label.append(n);
    append_literal(label, "\"\0class=\"footnote-back\">");
    label.append(n);
    label.append("</a>. "sv);
    append_literal(item, "<div\0id=\"fn");
    item.append(n);
    item.append("\">\n"sv);
    item.append(note_body_epub2(label, bs));
    item.append("\n</div>"sv);
    notes[slot] = std::move(item);
    return;
  }

  // The prefix goes into both links but not into the ids: for reveal.js, note 2 is reached by
  // #/fn2 and left by #/fnref2.
  const std::string_view prefix = flavor == HtmlFlavor::Revealjs ? "#/" : "#";
  const bool roles = flavor != HtmlFlavor::Html4;
  append_literal(out, "<a\0href=\"");
  out.append(prefix);
  out.append("fn"sv);
  out.append(n);
  append_literal(out, "\"\0class=\"footnote-ref\"\0id=\"fnref");
  out.append(n);
  out.push_back('"');
  if (roles) append_literal(out, "\0role=\"doc-noteref\"");
  out.append("><sup>"sv);
  out.append(n);
  out.append("</sup></a>"sv);

  std::string back;
  append_literal(back, "<a\0href=\"");
  back.append(prefix);
  back.append("fnref"sv);
  back.append(n);
  append_literal(back, "\"\0class=\"footnote-back\"");
  if (roles) append_literal(back, "\0role=\"doc-backlink\"");
  back.push_back('>');
  back.append(kBackArrow);
  back.append("</a>"sv);

  append_literal(item, "<li\0id=\"fn");
  item.append(n);
  item.append("\">"sv);
  // A closing Plain or Para is held back from the block walk, so that the back link can stand
  // inside it after its last inline. Any other last block leaves the pointer null.
  const Inlines* last_inlines = nullptr;
  bool last_para = false;
  if (!bs.empty()) {
    if (const auto* p = bs.back().get_if<Plain>()) last_inlines = &p->content;
    else if (const auto* q = bs.back().get_if<Para>()) { last_inlines = &q->content; last_para = true; }
  }
  guard([&] {
    std::size_t before = item.size();
    const Block* end = bs.data() + bs.size() - (last_inlines ? 1 : 0);
    blocks_range(item, bs.data(), end);
    // Blocks may write nothing, so the size decides whether a line feed is due. For Paras A and B
    // the walk writes A, then comes the line feed, then B with the arrow before its closing tag.
    if (item.size() != before) item.push_back('\n');
    if (last_inlines) {
      if (last_para) item.append("<p>"sv);
      inlines(item, *last_inlines);
      item.append(back);
      if (last_para) item.append("</p>"sv);
    } else {
      // An empty note becomes just the link; one ending in, say, a code block has the link on the
      // line after it.
      item.append(back);
    }
  });
  item.append("</li>"sv);
  notes[slot] = std::move(item);
}

// Puts the label inside the first Plain or Para, ahead of its text, and renders the other blocks
// after it.
std::string State::note_body_epub2(std::string_view label, const Blocks& bs) {
  std::string body;
  const Inlines* first = nullptr;
  bool para = false;
  if (!bs.empty()) {
    if (const auto* p = bs.front().get_if<Plain>()) first = &p->content;
    else if (const auto* q = bs.front().get_if<Para>()) { first = &q->content; para = true; }
  }
  guard([&] {
    if (first) {
      if (para) body.append("<p>"sv);
      body.append(label);
      inlines(body, *first);
      if (para) body.append("</p>"sv);
      if (bs.size() > 1) {
        body.push_back('\n');
        blocks_range(body, bs.data() + 1, bs.data() + bs.size());
      }
      return;
    }
    // Without a leading paragraph the label gets one of its own, where its trailing space would be
    // left dangling. An empty note takes this path too.
    std::string_view trimmed = label;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\n'))
      trimmed.remove_suffix(1);
    body.append("<p>"sv);
    body.append(trimmed);
    body.append("</p>\n"sv);
    blocks_range(body, bs.data(), bs.data() + bs.size());
  });
  return body;
}

void State::push_footnote_section(std::string& out) {
  if (notes.empty()) return;
  // A list is opened just for the flavours whose items are list elements; EPUB items are asides or
  // divs. The closing switch below has to match this one case by case.
  switch (flavor) {
    case HtmlFlavor::Html5:
    case HtmlFlavor::Revealjs:
      append_literal(out,
                     "\n<section\0id=\"footnotes\"\0class=\"footnotes footnotes-end-of-document\"\0"
                     "role=\"doc-endnotes\">\n<hr />\n<ol>\n");
      break;
    case HtmlFlavor::Html4:
      append_literal(out, "\n<div\0class=\"footnotes footnotes-end-of-document\">\n<hr />\n<ol>\n");
      break;
    case HtmlFlavor::Epub3:
      append_literal(out,
                     "\n<section\0id=\"footnotes\"\0class=\"footnotes footnotes-end-of-document\"\0"
                     "epub:type=\"footnotes\">\n<hr />\n");
      break;
    case HtmlFlavor::Epub2:
      append_literal(out, "\n<div\0class=\"footnotes footnotes-end-of-document\">\n<hr />\n");
      break;
  }
  // Slot order is number order, so a note nested in another is listed after it.
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i) out.push_back('\n');
    out.append(notes[i]);
  }
  switch (flavor) {
    case HtmlFlavor::Html5:
    case HtmlFlavor::Revealjs: out.append("\n</ol>\n</section>"sv); break;
    case HtmlFlavor::Html4: out.append("\n</ol>\n</div>"sv); break;
    case HtmlFlavor::Epub3: out.append("\n</section>"sv); break;
    case HtmlFlavor::Epub2: out.append("\n</div>"sv); break;
  }
}

}  // namespace brenk_writers::html
