// The ODT body blocks: paragraphs and the first-paragraph rule, lists, headings, notes.
#include <charconv>
#include <cstdio>

#include "base/budget.hpp"
#include "core/container/xml.hpp"
#include "base/stack/segment.hpp"
#include "writers/common/output_bound.hpp"
#include "writers/odt/builder.hpp"

namespace brenk_writers::odt {

namespace xml = brenk_core::container::xml;

namespace block_detail {

// Turns document blocks into ODF text elements at the end of Builder::body. render_block picks the
// writer for a block and hands it a paragraph style name or null; with null, paragraphs flow and
// take their style from first_paragraph, which lists, quotes, headings and similar blocks set
// again once they end. Inline content goes through walk, which comes back here when it meets a
// note. Several writers remember the body's length before rendering children, so that they can
// tell afterwards whether anything was added. Once stopped is set, render_block adds nothing more.
const std::string kQuotations = "Quotations";
const std::string kFootnote = "Footnote";
const std::string kFigureWithCaption = "FigureWithCaption";

// An empty span counts as blank, and so does one holding only raw inlines of another format,
// because flush_run writes nothing for those. A single Str or LineBreak makes the answer false.
bool blank(std::span<const ast::Inline> inlines) {
  for (const auto& in : inlines) {
    if (in.is<ast::Space>() || in.is<ast::SoftBreak>()) continue;
    if (const auto* raw = in.get_if<ast::RawInline>(); raw && !is_opendocument(raw->format())) continue;
    return false;
  }
  return true;
}

// Looks at the top level only: display math inside an Emph or a Span is not seen, so such a
// paragraph is not split.
bool has_display_math(const ast::Inlines& inlines) {
  for (const auto& in : inlines)
    if (const auto* m = in.get_if<ast::Math>(); m && m->math_type() == ast::MathType::DisplayMath) return true;
  return false;
}

bool is_display(const ast::Inline& in) {
  const auto* m = in.get_if<ast::Math>();
  return m && m->math_type() == ast::MathType::DisplayMath;
}

bool is_blank_item(const ast::Inline& in) { return in.is<ast::Space>() || in.is<ast::SoftBreak>(); }

// Whether the first item decides for the loose style: it has blocks and the first is not Plain.
bool loose(const std::vector<ast::Blocks>& items) {
  return !items.empty() && !items.front().empty() && !items.front().front().is<ast::Plain>();
}

// The collected runs point into the document's own inlines and are valid only while the document
// lives. Quotes and divs are opened in place, which keeps reading order; blocks of other kinds,
// such as lists or code, add nothing.
void collect_caption_runs(const ast::Blocks& blocks, std::vector<const ast::Inlines*>& runs) {
  for (const auto& b : blocks) {
    if (const auto* p = b.get_if<ast::Plain>()) runs.push_back(&p->content);
    else if (const auto* p2 = b.get_if<ast::Para>()) runs.push_back(&p2->content);
    else if (const auto* q = b.get_if<ast::BlockQuote>())
      brenk_base::stack::grow([&] { collect_caption_runs(q->content, runs); });
    else if (const auto* d = b.get_if<ast::Div>())
      brenk_base::stack::grow([&] { collect_caption_runs(d->content, runs); });
  }
}

}  // namespace block_detail

using namespace block_detail;

bool is_opendocument(std::string_view format) {
  auto eq = [&](std::string_view want) {
    // The length test comes first so that format[i] stays in range below: "ODT" folds to "odt" and
    // matches, while "odt2" fails before a byte is read.
    if (format.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      char c = format[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != want[i]) return false;
    }
    return true;
  };
  return eq("opendocument") || eq("odt");
}

// The builder holds the options by reference, so they must outlive it.
Builder::Builder(const brenk_core::WriterOptions& opts) : options(opts) {
  empty_paragraphs = opts.has(brenk_core::Extension::empty_paragraphs);
}

void Builder::render_blocks(const ast::Blocks& blocks) {
  for (const auto& b : blocks) render_block(b, &kQuotations);
}

void Builder::paragraph(std::string_view style, const ast::Inlines& inlines) {
  body += "<text:p text:style-name=\"";
  xml::escape_attribute_into(body, style);
  body += "\">";
  walk(inlines, 0);
  body += "</text:p>";
}

void Builder::flowing_paragraph(std::span<const ast::Inline> inlines) {
  std::size_t at = body.size();
  walk(inlines, 0);
  // The style is read only after the walk. A note among the inlines renders blocks of its own, and
  // a code block in it, for example, sets first_paragraph, which then decides the style of this
  // paragraph too.
  std::string_view style = first_paragraph ? "First_20_paragraph" : "Text_20_body";
  first_paragraph = false;
  std::string open = "<text:p text:style-name=\"";
  open += style;
  open += "\">";
  // The opening tag goes in front of what the walk wrote. An offset is kept rather than a pointer
  // because the body may reallocate while it grows.
  body.insert(at, open);
  body += "</text:p>";
}

void Builder::paragraph_block(const ast::Inlines& inlines, const std::string* style) {
  // Cuts the paragraph into alternating stretches of display math and other inlines, each written
  // as a flowing paragraph: text, Space, display math, Space, text gives three paragraphs. The
  // given style plays no part on this branch.
  if (has_display_math(inlines)) {
    std::size_t i = 0;
    while (i < inlines.size()) {
      bool display = is_display(inlines[i]);
      std::size_t j = i;
      while (j < inlines.size() && is_display(inlines[j]) == display) ++j;
      if (display) {
        flowing_paragraph(std::span<const ast::Inline>(inlines).subspan(i, j - i));
      } else {
        // Spaces next to the formula would otherwise open or close the neighbouring paragraph, so
        // both ends are trimmed. The a < z and z > a tests let a stretch of spaces alone shrink to
        // an empty one, which blank then drops.
        std::size_t a = i, z = j;
        while (a < z && is_blank_item(inlines[a])) ++a;
        while (z > a && is_blank_item(inlines[z - 1])) --z;
        auto run = std::span<const ast::Inline>(inlines).subspan(a, z - a);
        if (!blank(run)) flowing_paragraph(run);
      }
      i = j;
    }
    return;
  }
  // With a style given, the paragraph is written even when it is blank, and first_paragraph is
  // left as it was.
  if (style) {
    paragraph(*style, inlines);
    return;
  }
  // A dropped paragraph does not use up first_paragraph, so the next one that is written still
  // gets the first-paragraph style.
  if (blank(inlines) && !empty_paragraphs) return;
  flowing_paragraph(inlines);
}

void Builder::line_block(const std::vector<ast::Inlines>& lines, const std::string* style) {
  std::string_view name;
  if (style) {
    name = *style;
  } else {
    // Unlike flowing_paragraph, this reads and clears the flag before the lines are walked, so a
    // note inside them cannot change this block's style but can set the flag for what follows.
    name = first_paragraph ? "First_20_paragraph" : "Text_20_body";
    first_paragraph = false;
  }
  body += "<text:p text:style-name=\"";
  xml::escape_attribute_into(body, name);
  body += "\">";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) body += "<text:line-break />";
    walk(lines[i], 0);
  }
  body += "</text:p>";
}

void Builder::code_block(std::string_view text) {
  // One final newline ends the last line and does not start another: "a\nb\n" gives two
  // paragraphs, "a\n\n" gives two with the second empty, and empty text still gives one empty
  // paragraph.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    body += "<text:p text:style-name=\"Preformatted_20_Text\">";
    push_verbatim(line);
    body += "</text:p>";
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// The caller must have opened the text:list element; this writes the items and closes it. The
// address of item_style is passed down through nested blocks, so the string has to live until the
// last item is rendered.
void Builder::list_items(const std::vector<ast::Blocks>& items, const std::string& item_style) {
  for (const auto& item : items) {
    body += "<text:list-item>";
    std::size_t mark = body.size();
    for (const auto& b : item) render_block(b, &item_style);
    if (body.size() == mark) {
      // Nothing was written since the mark, so the body still ends in the item's opening tag;
      // swapping its '>' for "/>" makes it an empty element.
      body.pop_back();
      body += "/>";
    } else {
      body += "</text:list-item>";
    }
  }
  body += "</text:list>";
}

void Builder::bullet_list(const std::vector<ast::Blocks>& items) {
  static const std::string kTight = "List_20_Bullet_20_Tight", kLoose = "List_20_Bullet";
  body += "<text:list text:style-name=\"List_20_1\">";
  // Inside a list the flag matters for paragraphs with display math, which flow whatever the item
  // style is.
  first_paragraph = true;
  list_items(items, loose(items) ? kLoose : kTight);
}

namespace {

std::string four_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

}  // namespace

void Builder::ordered_list(const ast::ListAttributes& attrs, const std::vector<ast::Blocks>& items) {
  static const std::string kTight = "List_20_Number_20_Tight", kLoose = "List_20_Number";
  using S = ast::ListNumberStyle;
  using D = ast::ListNumberDelimiter;
  std::string name;
  // Plain "1." numbering uses one shared style name. Any other mix of number style and delimiter
  // gets its own automatic list style, even if an earlier list had the same mix.
  if ((attrs.style == S::DefaultStyle || attrs.style == S::Decimal) &&
      (attrs.delim == D::DefaultDelim || attrs.delim == D::Period)) {
    name = "Numbering_20_1";
  } else {
    ++list_style_count;
    name = "L" + std::to_string(list_style_count);
    std::size_t before = list_styles.size();
    std::string_view format = "1";
    switch (attrs.style) {
      case S::LowerRoman: format = "i"; break;
      case S::UpperRoman: format = "I"; break;
      case S::LowerAlpha: format = "a"; break;
      case S::UpperAlpha: format = "A"; break;
      default: break;
    }
    // The suffix is a period unless the delimiter says otherwise: LowerRoman with OneParen is
    // numbered "i)", and with TwoParens "(i)".
    std::string_view prefix, suffix = ".";
    if (attrs.delim == D::TwoParens) prefix = "(", suffix = ")";
    else if (attrs.delim == D::OneParen) suffix = ")";
    list_styles += "<text:list-style style:name=\"" + name + "\">";
    // All ten levels get the same number format and differ only in indentation, which is (k - 1) *
    // 0.1972 inches: none at level 1, 0.3944 at level 3.
    for (int k = 1; k <= 10; ++k) {
      list_styles += "<text:list-level-style-number text:level=\"" + std::to_string(k) +
                     "\" text:style-name=\"Numbering_20_Symbols\" style:num-format=\"";
      list_styles += format;
      list_styles += '"';
      if (!prefix.empty()) {
        list_styles += " style:num-prefix=\"";
        list_styles += prefix;
        list_styles += '"';
      }
      list_styles += " style:num-suffix=\"";
      list_styles += suffix;
      list_styles += "\"><style:list-level-properties text:space-before=\"" + four_decimals((k - 1) * 0.1972) +
                     "in\" text:min-label-width=\"0.1965in\" text:min-label-distance=\"0.1in\" /></text:list-level-style-number>";
    }
    list_styles += "</text:list-style>";
    // Each such list adds some 3 KB of styles, far more than its markup: it counts against
    // the output budget.
    std::size_t added = list_styles.size() - before;
    if (!common::output_fits(added)) {
      // Returning before the text:list tag is opened leaves no unclosed list in the body, and
      // render_block ignores further blocks from here on.
      stopped = true;
      return;
    }
    brenk_base::budget::charge(added);
  }
  body += "<text:list text:style-name=\"";
  xml::escape_attribute_into(body, name);
  body += '"';
  if (attrs.start != 1) body += " text:start-value=\"" + std::to_string(attrs.start) + "\"";
  body += '>';
  first_paragraph = true;
  list_items(items, loose(items) ? kLoose : kTight);
}

void Builder::definition_list(const std::vector<ast::DefinitionItem>& items) {
  if (items.empty()) return;
  // The first item decides for the whole list: one definition of it that starts with something
  // other than Plain makes all terms and definitions loose.
  bool is_loose = false;
  for (const auto& d : items.front().definitions)
    if (!d.empty() && !d.front().is<ast::Plain>()) is_loose = true;
  static const std::string kTermT = "Definition_20_Term_20_Tight", kDefT = "Definition_20_Definition_20_Tight";
  static const std::string kTerm = "Definition_20_Term", kDef = "Definition_20_Definition";
  const std::string& term = is_loose ? kTerm : kTermT;
  const std::string& def = is_loose ? kDef : kDefT;
  for (const auto& item : items) {
    body += "<text:p text:style-name=\"" + term + "\">";
    walk(item.term, 0);
    body += "</text:p>";
    for (const auto& d : item.definitions) {
      std::size_t mark = body.size();
      for (const auto& b : d) render_block(b, &def);
      // A definition that rendered nothing still gets an empty paragraph, so its term is not left
      // without one.
      if (body.size() == mark) body += "<text:p text:style-name=\"" + def + "\"></text:p>";
    }
  }
}

// Joins the paragraphs found in the caption into a single paragraph with line breaks between them.
// If none are found, an empty paragraph is written.
void Builder::caption_block(std::string_view style, const ast::Blocks& blocks) {
  std::vector<const ast::Inlines*> runs;
  collect_caption_runs(blocks, runs);
  body += "<text:p text:style-name=\"";
  body += style;
  body += "\">";
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i) body += "<text:line-break />";
    walk(*runs[i], 0);
  }
  body += "</text:p>";
}

void Builder::figure(const ast::Caption& caption, const ast::Blocks& blocks) {
  for (const auto& b : blocks) render_block(b, &kFigureWithCaption);
  if (!caption.long_caption.empty()) caption_block("FigureCaption", caption.long_caption);
}

void Builder::header(const ast::Header& h) {
  // The level is raised to at least 1, but only the style name is capped at 6: a level 8 heading
  // is written with Heading_20_6 and outline level 8.
  std::int64_t level = h.level < 1 ? 1 : h.level;
  std::int64_t n = level > 6 ? 6 : level;
  const ast::Attr& attr = *h.attr;
  body += "<text:h text:style-name=\"Heading_20_" + std::to_string(n) + "\" text:outline-level=\"" +
          std::to_string(level) + "\">";
  if (!attr.id.empty()) {
    body += "<text:bookmark-start text:name=\"";
    xml::escape_attribute_into(body, attr.id);
    body += "\" />";
  }
  walk(h.content, 0);
  if (!attr.id.empty()) {
    body += "<text:bookmark-end text:name=\"";
    xml::escape_attribute_into(body, attr.id);
    body += "\" />";
  }
  body += "</text:h>";
}

void Builder::div(const ast::Div& d, const std::string* style) {
  const ast::Attr& attr = *d.attr;
  if (!attr.id.empty()) {
    body += "<text:section text:name=\"";
    xml::escape_attribute_into(body, attr.id);
    body += "\">";
  }
  // The first custom-style attribute settles the matter: a non-empty value replaces the inherited
  // style for the children, an empty one keeps it. The pointer refers to the document's own
  // attribute, which outlives the rendering. A null style stays null, so the children flow.
  const std::string* child_style = style;
  for (const auto& [k, v] : attr.attrs) {
    if (k == "custom-style") {
      if (!v.empty()) child_style = &v;
      break;
    }
  }
  for (const auto& b : d.content) render_block(b, child_style);
  if (!attr.id.empty()) body += "</text:section>";
}

void Builder::note(const ast::Blocks& blocks) {
  // A note met while another is being written is only queued. It gets no citation and no number of
  // its own, and note_count does not move.
  if (in_note_) {
    inner_notes_.push_back(&blocks);
    return;
  }
  // Ids count from 0 and the visible citation from 1: the first note is "ftn0" and shows 1.
  std::uint64_t k = note_count++;
  body += "<text:note text:id=\"ftn" + std::to_string(k) +
          "\" text:note-class=\"footnote\"><text:note-citation>" + std::to_string(k + 1) +
          "</text:note-citation><text:note-body>";
  // If the note's blocks, queued ones included, add nothing past this mark, an empty Footnote
  // paragraph is written so that the note body is not empty.
  std::size_t mark = body.size();
  in_note_ = true;
  for (const auto& b : blocks) render_block(b, &kFootnote);
  // Notes met inside this note, and inside those, in the order they were met.
  for (std::size_t i = 0; i < inner_notes_.size(); ++i)
    for (const auto& b : *inner_notes_[i]) render_block(b, &kFootnote);
  // The queue is emptied before in_note_ is lowered, so the next outer note does not repeat these
  // blocks.
  inner_notes_.clear();
  in_note_ = false;
  if (body.size() == mark) body += "<text:p text:style-name=\"Footnote\"></text:p>";
  body += "</text:note-body></text:note>";
}

void Builder::render_block(const ast::Block& block, const std::string* style) {
  // Elements already open around this call are still closed by their writers; only new blocks are
  // skipped, which keeps the tags matched.
  if (stopped) return;
  brenk_base::stack::grow([&] {
    std::visit(ast::overloaded{
                   [&](const ast::Plain& p) { paragraph_block(p.content, style); },
                   [&](const ast::Para& p) { paragraph_block(p.content, style); },
                   [&](const ast::LineBlock& l) { line_block(l.lines, style); },
                   [&](const ast::CodeBlock& c) {
                     code_block(c.text);
                     first_paragraph = true;
                   },
                   [&](const ast::RawBlock& r) {
                     // Raw text goes in unescaped, since it is already ODF markup. A block of
                     // another format writes nothing but still makes the next flowing paragraph a
                     // first one.
                     if (is_opendocument(r.format())) body += r.text();
                     first_paragraph = true;
                   },
                   [&](const ast::BlockQuote& q) {
                     // Set before the quote for flowing paragraphs inside it, and again after it
                     // for the paragraph that follows.
                     first_paragraph = true;
                     render_blocks(q.content);
                     first_paragraph = true;
                   },
                   [&](const ast::OrderedList& l) {
                     ordered_list(l.list_attrs, l.items);
                     first_paragraph = true;
                   },
                   [&](const ast::BulletList& l) {
                     bullet_list(l.items);
                     first_paragraph = true;
                   },
                   [&](const ast::DefinitionList& l) {
                     definition_list(l.items);
                     first_paragraph = true;
                   },
                   [&](const ast::Header& h) {
                     header(h);
                     first_paragraph = true;
                   },
                   [&](const ast::HorizontalRule&) {
                     body += "<text:p text:style-name=\"Horizontal_20_Line\" />";
                     first_paragraph = true;
                   },
                   [&](const ast::TableBlock& t) {
                     table(*t.table);
                     first_paragraph = true;
                   },
                   [&](const ast::Figure& f) {
                     figure(*f.caption, f.content);
                     first_paragraph = true;
                   },
                   [&](const ast::Div& d) { div(d, style); },
               },
               block.v);
  });
}

}  // namespace brenk_writers::odt
